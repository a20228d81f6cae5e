// Find first and find next (4Eh, 4Fh).
//
// The transfer area's 21 reserved bytes hold, as DOS 3.3 keeps them, the
// drive (1 = A) at 0, the 11-character pattern at 1 and the search
// attribute at 12; bytes 13-16 name the search in the Dos object's table,
// which holds the entries matched at find first. Searches are forgotten when
// they end, at program end, and the oldest ones when too many are open.
#include <algorithm>
#include <cstring>

#include "base/disklayout.h"
#include "base/littleendian.h"
#include "runtime/platform/dos/dos.h"
#include "runtime/platform/dos/dossearch.h"

namespace zel {
namespace {

constexpr size_t kMaxSearches = 64;

// The entry as the programs read it; the name as "NAME.EXT", so that a
// label of more than 8 characters shows a dot after its eighth.
void storeFound(uint8_t* area, const DirEntry& entry) {
  area[find::kFoundAttributes] = entry.attributes;
  store16(area + find::kTime, entry.time);
  store16(area + find::kDate, entry.date);
  store32(area + find::kSize, entry.sizeBytes);
  std::string name = fromFcbName(entry.name);
  std::memset(area + find::kName, 0, find::kNameBytes);
  std::memcpy(area + find::kName, name.data(), std::min(name.size(), find::kNameBytes - 1));
}

}  // namespace

Dos::Search& Dos::newSearch() {
  if (searches_.size() >= kMaxSearches) searches_.erase(searches_.begin());
  searches_.push_back(Search{nextSearchId_++, {}, 0});
  return searches_.back();
}

Dos::Search* Dos::searchOf(const uint8_t* area) {
  uint32_t id = load32(area + find::kSearchId);
  auto found = std::find_if(searches_.begin(), searches_.end(), [id](const Search& s) { return s.id == id; });
  return found == searches_.end() ? nullptr : &*found;
}

DosStatus Dos::reportNext(Search& search) {
  if (search.next >= search.entries.size()) {
    uint32_t id = search.id;
    std::erase_if(searches_, [id](const Search& s) { return s.id == id; });
    return {DosError::NoMoreFiles};
  }
  storeFound(transferArea_.data(), search.entries[search.next++]);
  return {};
}

DosStatus Dos::findFirst(const char* pattern, uint16_t attributes) {
  if (transferArea_.size() < find::kAreaBytes) return {DosError::InvalidData};
  auto resolved = resolve(pattern, true);
  if (!resolved.ok()) return {resolved.error};
  VolumePath dir = resolved.value.path;
  if (dir.empty()) return {DosError::NoMoreFiles};  // a directory itself, without a name
  FcbName name = dir.back();
  dir.pop_back();
  auto volume = volumeOf(resolved.value.drive);
  if (!volume.ok()) return {volume.error};
  auto found = searchDirectory(*volume.value, dir, name, attributes);
  if (!found.ok()) return {asReadError(found.error)};
  Search& search = newSearch();
  search.entries = std::move(found.value);
  transferArea_[find::kDrive] = static_cast<uint8_t>(resolved.value.drive + 1);
  std::memcpy(transferArea_.data() + find::kPattern, name.data(), name.size());
  transferArea_[find::kAttributes] = static_cast<uint8_t>(attributes);
  store32(transferArea_.data() + find::kSearchId, search.id);
  return reportNext(search);
}

DosStatus Dos::findNext() {
  if (transferArea_.size() < find::kAreaBytes) return {DosError::InvalidData};
  Search* search = searchOf(transferArea_.data());
  if (!search) return {DosError::NoMoreFiles};
  return reportNext(*search);
}

}  // namespace zel
