/*
 * Filters a volume's directory listing by name pattern and attributes. A search first reduces its
 * attribute to a class; the label-only class asks the volume for its label, and other classes list
 * the directory, put matching dot entries in front and then keep what both the attribute and
 * pattern tests accept. The rename and error helpers stand apart from that path.
 */
#include "runtime/platform/dos/dossearch.h"

#include <algorithm>

namespace zel {
namespace {

FcbName dotName(size_t dots) {
  FcbName name;
  name.fill(' ');
  std::fill_n(name.begin(), dots, '.');
  return name;
}

// "." and ".." of a sub-directory, as the directory's own entry dates them.
DosStatus addDotEntries(Volume& volume, const VolumePath& dir, const FcbName& pattern, std::vector<DirEntry>& found) {
  auto self = volume.stat(dir);
  if (!self.ok()) return {self.error};
  for (size_t dots = 1; dots <= 2; ++dots) {
    // Copying the directory's own entry carries its date over; name, attributes and size are then
    // replaced.
    DirEntry entry = self.value;
    entry.name = dotName(dots);
    entry.attributes = attr::kDirectory;
    entry.sizeBytes = 0;
    if (matchesPattern(pattern, entry.name)) found.push_back(entry);
  }
  return {};
}

DosResult<std::vector<DirEntry>> searchLabel(Volume& volume, const FcbName& pattern) {
  DosResult<std::vector<DirEntry>> result;
  auto label = volume.label();
  if (label.ok() && matchesPattern(pattern, label.value.name)) result.value.push_back(label.value);
  // A volume without a label is an empty result, not an error; other failures are passed on.
  if (!label.ok() && label.error != DosError::FileNotFound) result.error = label.error;
  return result;
}

}  // namespace

bool matchesPattern(const FcbName& pattern, const FcbName& name) {
  for (size_t index = 0; index < pattern.size(); ++index)
    if (pattern[index] != '?' && pattern[index] != name[index]) return false;
  return true;
}

uint8_t searchClass(uint16_t attributes) {
  return static_cast<uint8_t>(attributes & ~(attr::kReadOnly | attr::kArchive) & 0xFF);
}

bool admits(uint8_t search, uint8_t entryAttributes) {
  if (entryAttributes & attr::kVolumeLabel) return (search & attr::kVolumeLabel) != 0;
  // Bits the entry has and the search lacks must come to none: a hidden directory needs both the
  // hidden and the directory bit.
  return (entryAttributes & kSpecialAttributes & ~search) == 0;
}

DosResult<std::vector<DirEntry>> searchDirectory(Volume& volume, const VolumePath& dir, const FcbName& pattern,
                                                 uint16_t attributes) {
  uint8_t search = searchClass(attributes);
  // Only the label bit alone leads here; combined with the directory bit it searches the
  // directory.
  if (search == attr::kVolumeLabel) return searchLabel(volume, pattern);
  auto listed = volume.listDirectory(dir);
  if (!listed.ok()) return listed;
  DosResult<std::vector<DirEntry>> result;
  if (!dir.empty() && (search & attr::kDirectory)) {
    DosStatus dots = addDotEntries(volume, dir, pattern, result.value);
    if (!dots.ok()) return DosFailure{dots.error};
  }
  for (const DirEntry& entry : listed.value)
    if (admits(search, entry.attributes) && matchesPattern(pattern, entry.name)) result.value.push_back(entry);
  return result;
}

FcbName applyRenamePattern(const FcbName& name, const FcbName& pattern) {
  FcbName renamed = pattern;
  for (size_t index = 0; index < renamed.size(); ++index)
    if (renamed[index] == '?') renamed[index] = name[index];
  return renamed;
}

DosError asReadError(DosError error) { return error == DosError::CrcError ? DosError::ReadFault : error; }

DosError asWriteError(DosError error) { return error == DosError::CrcError ? DosError::WriteFault : error; }

}  // namespace zel
