#include "runtime/platform/volume/host/shortnames.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <unordered_set>

#include "runtime/platform/volume/devicenames.h"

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

namespace {

constexpr size_t kMaxIndexedDigits = 6;  // the longest number whose "~N" leaves a base character

std::string_view trimmed(std::string_view text) {
  size_t end = text.find_last_not_of(' ');
  return text.substr(0, end == std::string_view::npos ? 0 : end + 1);
}

// The key of the names PREFIX~N.EXT for one prefix and extension.
std::string numberedKey(std::string_view prefix, std::string_view extension) {
  std::string key(1, static_cast<char>(prefix.size()));
  key += prefix;
  key += extension;
  return key;
}

// The short names taken in one directory, indexed so that the lowest free
// BASE~N of a long name is found in O(log n) rather than by trying 1, 2, ...
//
// Every name mangledName() makes with a number of d <= 6 digits reads
// PREFIX~N.EXT, PREFIX the first 7 - d characters of the base. Such a text
// splits one way only (at the last '~'; N has no leading zero), so BASE~N
// is taken exactly when N is among the taken numbers of (PREFIX, EXT). Every
// taken name of that form, whatever gave it (an exact 8.3 name, a
// remembered or a fresh assignment), is entered there; the numbers are kept
// as runs of consecutive numbers, so the first free one from a start is one
// lookup.
class TakenNames {
 public:
  // False when `name` was taken already.
  bool take(const FcbName& name) {
    if (!names_.insert(name).second) return false;
    std::string_view base = trimmed(std::string_view(name.data(), kBaseLength));
    std::string_view extension = trimmed(std::string_view(name.data() + kBaseLength, kExtensionLength));
    size_t tilde = base.rfind('~');
    if (tilde == std::string_view::npos) return true;
    std::string_view digits = base.substr(tilde + 1);
    if (digits.empty() || digits.size() > kMaxIndexedDigits || digits[0] == '0' ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return true;
    unsigned number = 0;
    for (char digit : digits) number = number * 10 + static_cast<unsigned>(digit - '0');
    numbers_[numberedKey(base.substr(0, tilde), extension)].add(number);
    return true;
  }

  // The lowest N whose mangledName(parts, N) is not taken, as that name.
  FcbName lowestFree(const MangleParts& parts) const {
    unsigned low = 1;
    for (size_t digits = 1; digits <= kMaxIndexedDigits; ++digits, low *= 10) {
      std::string_view prefix = std::string_view(parts.base).substr(0, kBaseLength - 1 - digits);
      auto found = numbers_.find(numberedKey(prefix, parts.extension));
      unsigned number = found == numbers_.end() ? low : found->second.firstFreeFrom(low);
      if (number < low * 10) return mangledName(parts, number);
    }
    // Seven digits and more no longer fit beside a base character (see
    // mangledName): those names are tried one by one, as they always were.
    unsigned number = low;
    while (names_.count(mangledName(parts, number)) != 0) ++number;
    return mangledName(parts, number);
  }

 private:
  // Taken numbers as runs: first -> last, none adjacent to another.
  class Runs {
   public:
    unsigned firstFreeFrom(unsigned number) const {
      auto after = runs_.upper_bound(number);
      if (after == runs_.begin()) return number;
      auto run = std::prev(after);
      return run->second >= number ? run->second + 1 : number;
    }
    // Precondition: `number` (> 0) is not taken.
    void add(unsigned number) {
      auto next = runs_.upper_bound(number);
      bool joinsNext = next != runs_.end() && next->first == number + 1;
      auto previous = next == runs_.begin() ? runs_.end() : std::prev(next);
      bool joinsPrevious = previous != runs_.end() && previous->second + 1 == number;
      if (joinsPrevious) {
        previous->second = joinsNext ? next->second : number;
      } else {
        runs_.emplace_hint(next, number, joinsNext ? next->second : number);
      }
      if (joinsNext) runs_.erase(next);
    }

   private:
    std::map<unsigned, unsigned> runs_;
  };

  std::unordered_set<FcbName, FcbNameHash> names_;
  std::unordered_map<std::string, Runs> numbers_;
};

// A valid 8.3 name that is no device's: DOS opens CON.TXT or aux as the
// device, so such a host file needs a stand-in.
bool holdsItsOwnName(std::string_view hostName) {
  return isValidShortName(hostName) && !isDeviceName(shortNameOf(hostName));
}

}  // namespace

std::vector<NamedEntry> assignShortNames(std::vector<NamedEntry> entries, const NameAssignments& remembered,
                                         NameAssignments& added) {
  std::sort(entries.begin(), entries.end(),
            [](const NamedEntry& a, const NamedEntry& b) { return a.hostName < b.hostName; });
  TakenNames taken;
  std::vector<NamedEntry*> unnamed;
  for (NamedEntry& entry : entries) {
    if (holdsItsOwnName(entry.hostName) && taken.take(shortNameOf(entry.hostName)))
      entry.shortName = shortNameOf(entry.hostName);
    else
      unnamed.push_back(&entry);
  }
  std::vector<NamedEntry*> fresh;
  for (NamedEntry* entry : unnamed) {
    auto found = remembered.find(entry->hostName);
    if (found != remembered.end() && !isDeviceName(found->second) && taken.take(found->second))
      entry->shortName = found->second;
    else
      fresh.push_back(entry);
  }
  for (NamedEntry* entry : fresh) {
    entry->shortName = taken.lowestFree(mangleParts(entry->hostName));
    taken.take(entry->shortName);
    added[entry->hostName] = entry->shortName;
  }
  return entries;
}

}  // namespace zel
