#include "runtime/platform/dos/host/shortnames.h"

#include <algorithm>
#include <set>

namespace zel {

namespace {

constexpr size_t kBaseLength = 8;
constexpr size_t kExtensionLength = 3;
constexpr size_t kMangledBaseLength = 6;
constexpr std::string_view kSpecialCharacters = "!#$%&'()-@^_`{}~";

bool isShortNameCharacter(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  if (u >= 0x80) return false;
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return kSpecialCharacters.find(c) != std::string_view::npos;
}

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool isPart(std::string_view part, size_t maxLength) {
  return !part.empty() && part.size() <= maxLength && std::all_of(part.begin(), part.end(), isShortNameCharacter);
}

// Upper-cased, spaces and dots dropped, other disallowed characters as
// '_' (one for each UTF-8 character), at most `maxLength` characters.
std::string mangledPart(std::string_view text, size_t maxLength) {
  std::string out;
  for (char c : text) {
    if (out.size() == maxLength) break;
    unsigned char u = static_cast<unsigned char>(c);
    if (c == ' ' || c == '.' || (u & 0xC0) == 0x80) continue;  // UTF-8 continuation bytes
    out += isShortNameCharacter(c) ? upper(c) : '_';
  }
  return out;
}

FcbName fcbFromParts(std::string_view base, std::string_view extension) {
  FcbName name;
  name.fill(' ');
  std::copy(base.begin(), base.end(), name.begin());
  std::copy(extension.begin(), extension.end(), name.begin() + kBaseLength);
  return name;
}

}  // namespace

bool isValidShortName(std::string_view hostName) {
  size_t dot = hostName.find('.');
  if (dot == std::string_view::npos) return isPart(hostName, kBaseLength);
  return isPart(hostName.substr(0, dot), kBaseLength) && isPart(hostName.substr(dot + 1), kExtensionLength);
}

FcbName shortNameOf(std::string_view hostName) {
  size_t dot = hostName.find('.');
  std::string base(hostName.substr(0, dot));
  std::string extension(dot == std::string_view::npos ? std::string_view{} : hostName.substr(dot + 1));
  std::transform(base.begin(), base.end(), base.begin(), upper);
  std::transform(extension.begin(), extension.end(), extension.begin(), upper);
  return fcbFromParts(base, extension);
}

std::string displayName(const FcbName& name) {
  std::string base(name.begin(), name.begin() + kBaseLength);
  std::string extension(name.begin() + kBaseLength, name.end());
  base.erase(base.find_last_not_of(' ') + 1);
  extension.erase(extension.find_last_not_of(' ') + 1);
  return extension.empty() ? base : base + '.' + extension;
}

std::optional<FcbName> parseDisplayName(std::string_view text) {
  if (!isValidShortName(text)) return std::nullopt;
  return shortNameOf(text);
}

MangleParts mangleParts(std::string_view hostName) {
  size_t first = hostName.find_first_not_of('.');
  std::string_view rest = first == std::string_view::npos ? std::string_view{} : hostName.substr(first);
  size_t dot = rest.rfind('.');
  std::string_view base = dot == std::string_view::npos ? rest : rest.substr(0, dot);
  std::string_view extension = dot == std::string_view::npos ? std::string_view{} : rest.substr(dot + 1);
  MangleParts parts{mangledPart(base, kMangledBaseLength), mangledPart(extension, kExtensionLength)};
  if (parts.base.empty()) parts.base.assign(1, '_');
  return parts;
}

FcbName mangledName(const MangleParts& parts, unsigned number) {
  std::string tail(1, '~');  // built by appends: GCC 12 warns falsely on "~" + string
  tail += std::to_string(number);
  std::string base = parts.base.substr(0, kBaseLength - std::min(tail.size(), kBaseLength - 1)) + tail;
  return fcbFromParts(base, parts.extension);
}

std::vector<NamedEntry> assignShortNames(std::vector<NamedEntry> entries, const NameAssignments& remembered,
                                         NameAssignments& added) {
  std::sort(entries.begin(), entries.end(),
            [](const NamedEntry& a, const NamedEntry& b) { return a.hostName < b.hostName; });
  std::set<FcbName> taken;
  std::vector<NamedEntry*> unnamed;
  for (NamedEntry& entry : entries) {
    if (isValidShortName(entry.hostName) && taken.insert(shortNameOf(entry.hostName)).second)
      entry.shortName = shortNameOf(entry.hostName);
    else
      unnamed.push_back(&entry);
  }
  std::vector<NamedEntry*> fresh;
  for (NamedEntry* entry : unnamed) {
    auto found = remembered.find(entry->hostName);
    if (found != remembered.end() && taken.insert(found->second).second)
      entry->shortName = found->second;
    else
      fresh.push_back(entry);
  }
  for (NamedEntry* entry : fresh) {
    MangleParts parts = mangleParts(entry->hostName);
    unsigned number = 1;
    while (!taken.insert(mangledName(parts, number)).second) ++number;
    entry->shortName = mangledName(parts, number);
    added[entry->hostName] = entry->shortName;
  }
  return entries;
}

}  // namespace zel
