#include "runtime/platform/dos/dospath.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "runtime/platform/machine/machine.h"

namespace zel {
namespace {

// Characters DOS refuses in a file name, besides control characters.
constexpr std::string_view kIllegalCharacters = "\"+,/:;<=>[\\]| ";

// Upper-case forms of the code page 437 letters with diacritics, as the
// DOS country table for the United States gives them.
constexpr std::array<std::pair<uint8_t, uint8_t>, 13> kUpperCase437 = {{
    {0x81, 0x9A},
    {0x82, 0x90},
    {0x84, 0x8E},
    {0x86, 0x8F},
    {0x87, 0x80},
    {0x91, 0x92},
    {0x94, 0x99},
    {0xA4, 0xA5},
    {0x83, 0x41},
    {0x85, 0x41},
    {0xA0, 0x41},
    {0x88, 0x45},
    {0x8A, 0x45},
}};

// Whether each character may be in a file name, and each character upper
// case, as tables: a path's every character is looked up.
constexpr std::array<bool, 256> kIllegal = [] {
  std::array<bool, 256> table{};
  for (int character = 0; character < 0x20; ++character) table[character] = true;
  for (char character : kIllegalCharacters) table[static_cast<uint8_t>(character)] = true;
  return table;
}();

constexpr std::array<uint8_t, 256> kUpperCase = [] {
  std::array<uint8_t, 256> table{};
  for (int character = 0; character < 256; ++character) table[character] = static_cast<uint8_t>(character);
  for (int character = 'a'; character <= 'z'; ++character) table[character] = static_cast<uint8_t>(character - 0x20);
  for (auto pair = kUpperCase437.rbegin(); pair != kUpperCase437.rend(); ++pair) table[pair->first] = pair->second;
  return table;
}();

bool isIllegal(uint8_t character) { return kIllegal[character]; }

// Fills `field` from `part`, cutting it to the field's width; false on an
// illegal character.
bool fillField(std::string_view part, char* field, size_t width, bool wildcards) {
  std::memset(field, ' ', width);
  size_t position = 0;
  // Characters beyond the width are not stored but are still checked, so an illegal one refuses
  // even a name that would be cut before it.
  for (char byte : part) {
    auto character = static_cast<uint8_t>(byte);
    if (character == '*') {
      if (!wildcards) return false;
      std::fill(field + position, field + width, '?');
      return true;
    }
    if (character == '?' && !wildcards) return false;
    if (character != '?' && isIllegal(character)) return false;
    if (position < width) field[position++] = static_cast<char>(dosUpperCase(character));
  }
  return true;
}

bool isSeparator(char character) { return character == '\\' || character == '/'; }

// The components of `path` between its separators, in order: each with
// whether it is the last (an empty one where two separators meet, or after
// a last one). `apply` returns DosError::None to go on.
template <typename Apply>
DosError forEachComponent(std::string_view path, Apply&& apply) {
  size_t start = 0;
  for (size_t index = 0; index <= path.size(); ++index) {
    if (index < path.size() && !isSeparator(path[index])) continue;
    if (DosError error = apply(path.substr(start, index - start), index == path.size()); error != DosError::None)
      return error;
    start = index + 1;
  }
  return DosError::None;
}

size_t componentCount(std::string_view path) {
  return 1 + static_cast<size_t>(std::count_if(path.begin(), path.end(), isSeparator));
}

// Applies one component to `path`; false when it cannot stand there.
DosError applyComponent(std::string_view part, bool last, bool allowWildcard, VolumePath& path) {
  DosError failure = last ? DosError::FileNotFound : DosError::PathNotFound;
  if (part == ".") return DosError::None;
  if (part == "..") {
    // Going above the root is PathNotFound even in the last part, where other failures are
    // FileNotFound.
    if (path.empty()) return DosError::PathNotFound;
    path.pop_back();
    return DosError::None;
  }
  if (part.empty()) return failure;
  auto name = toFcbName(part, last && allowWildcard);
  if (!name) return failure;
  path.push_back(*name);
  return DosError::None;
}

}  // namespace

uint8_t dosUpperCase(uint8_t character) { return kUpperCase[character]; }

std::optional<FcbName> toFcbName(std::string_view name, bool wildcards) {
  FcbName fcb;
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  size_t dot = name.find('.');
  std::string_view base = name.substr(0, dot);
  std::string_view extension = dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
  // `.TXT` and `A.B.C` are refused here, while `README.` passes with a blank extension.
  if (base.empty() || extension.find('.') != std::string_view::npos) return std::nullopt;
  if (!fillField(base, fcb.data(), 8, wildcards) || !fillField(extension, fcb.data() + 8, 3, wildcards))
    return std::nullopt;
  return fcb;
}

std::string fromFcbName(const FcbName& name) {
  std::string text(name.data(), 8);
  text.erase(text.find_last_not_of(' ') + 1);
  std::string extension(name.data() + 8, 3);
  // For a blank extension the search gives npos, and npos + 1 wraps to 0, so everything is erased
  // and no dot is added below.
  extension.erase(extension.find_last_not_of(' ') + 1);
  if (!extension.empty()) text += "." + extension;
  return text;
}

bool hasWildcards(const FcbName& name) { return std::find(name.begin(), name.end(), '?') != name.end(); }

std::string directoryText(const VolumePath& path) {
  std::string text;
  for (const FcbName& component : path) {
    if (!text.empty()) text += '\\';
    text += fromFcbName(component);
  }
  return text;
}

DosResult<ResolvedPath> resolveDosPath(std::string_view dosPath, uint8_t currentDrive,
                                       const CurrentDirectoryOf& currentDirectory, bool allowWildcardLast) {
  ResolvedPath resolved;
  resolved.drive = currentDrive;
  if (dosPath.size() >= 2 && dosPath[1] == ':') {
    uint8_t letter = dosUpperCase(static_cast<uint8_t>(dosPath[0]));
    if (letter < 'A' || letter > 'Z') return DosFailure{DosError::PathNotFound};
    if (letter >= 'A' + kDriveCount) return DosFailure{DosError::InvalidDrive};
    resolved.drive = static_cast<uint8_t>(letter - 'A');
    dosPath.remove_prefix(2);
  }
  if (dosPath.empty()) return DosFailure{DosError::FileNotFound};
  bool rooted = isSeparator(dosPath.front());
  std::string_view current = rooted ? std::string_view{} : currentDirectory(resolved.drive);
  if (rooted) dosPath.remove_prefix(1);
  resolved.path.reserve((current.empty() ? 0 : componentCount(current)) + componentCount(dosPath));
  if (!current.empty()) {
    DosError error = forEachComponent(current, [&](std::string_view part, bool) {
      return part.empty() ? DosError::None : applyComponent(part, false, false, resolved.path);
    });
    if (error != DosError::None) return DosFailure{DosError::PathNotFound};
  }
  if (dosPath.empty()) return {DosError::None, std::move(resolved)};  // the root itself
  bool first = true;
  DosError error = forEachComponent(dosPath, [&](std::string_view part, bool last) {
    bool trailing = last && part.empty() && !first;  // a trailing backslash
    first = false;
    return trailing ? DosError::None : applyComponent(part, last, allowWildcardLast, resolved.path);
  });
  if (error != DosError::None) return DosFailure{error};
  return {DosError::None, std::move(resolved)};
}

}  // namespace zel
