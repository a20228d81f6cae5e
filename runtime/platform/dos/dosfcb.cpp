// The FCB directory functions: search first (11h), delete (13h), create
// (16h) and rename (17h), on the current directory of the FCB's drive.
//
// An extended FCB (FFh, five zero bytes, an attribute byte, then the normal
// FCB) searches with its attribute as find first does: 08h alone means the
// volume label in the root; a normal FCB sees normal files only. Names are
// taken as the program wrote them, `?` matching any character. Every
// failure, a write-protected or empty drive included, gives FFh.
#include <cstring>

#include "base/disklayout.h"
#include "base/littleendian.h"
#include "runtime/platform/dos/dos.h"
#include "runtime/platform/dos/dossearch.h"

namespace zel {
namespace {

using fcb::kExtendedAttribute;
using fcb::kExtendedFlag;
using fcb::kExtendedHeaderBytes;
using fcb::kFailure;
using fcb::kSuccess;

// A search result: the drive byte, then a 32-byte directory entry.
namespace entry = dirent;

FcbName nameAt(const uint8_t* at) {
  FcbName name;
  std::memcpy(name.data(), at, name.size());
  return name;
}

VolumePath childOf(VolumePath dir, const FcbName& name) {
  dir.push_back(name);
  return dir;
}

bool isLabelOnly(uint8_t attributes) { return searchClass(attributes) == attr::kVolumeLabel; }

// The directory entry image after the drive byte of a search result.
void storeEntry(uint8_t* at, const DirEntry& found) {
  std::memset(at, 0, entry::kEntryBytes);
  std::memcpy(at, found.name.data(), found.name.size());
  at[entry::kAttributes] = found.attributes;
  store16(at + entry::kTime, found.time);
  store16(at + entry::kDate, found.date);
  store32(at + entry::kSize, found.sizeBytes);
}

// The fields DOS fills in an FCB it has opened on a new, empty file.
void storeOpened(uint8_t* normal, const DirEntry& made) {
  store16(normal + fcb::kCurrentBlock, 0);
  store16(normal + fcb::kRecordSize, fcb::kDefaultRecordBytes);
  store32(normal + fcb::kFileSize, 0);
  store16(normal + fcb::kDate, made.date);
  store16(normal + fcb::kTime, made.time);
  normal[fcb::kCurrentRecord] = 0;
}

}  // namespace

struct Dos::FcbTarget {
  uint8_t attributes = 0;  // the search attribute; 0 for a normal FCB
  bool extended = false;
  uint8_t drive = 0;  // 0 = A
  FcbName name{};
  VolumePath directory;       // the drive's current directory
  uint8_t* normal = nullptr;  // the normal FCB part
};

DosResult<Dos::FcbTarget> Dos::fcbTarget(std::span<uint8_t> control) {
  FcbTarget target;
  if (control.size() < fcb::kNormalBytes) return DosFailure{DosError::InvalidData};
  target.extended = control[0] == kExtendedFlag;
  if (target.extended && control.size() < fcb::kExtendedBytes) return DosFailure{DosError::InvalidData};
  target.attributes = target.extended ? control[kExtendedAttribute] : 0;
  target.normal = control.data() + (target.extended ? kExtendedHeaderBytes : 0);
  auto drive = driveOfNumber(target.normal[fcb::kDrive]);
  if (!drive.ok()) return DosFailure{drive.error};
  target.drive = drive.value;
  target.name = nameAt(target.normal + fcb::kName);
  const char here[] = {static_cast<char>('A' + target.drive), ':', '.', 0};
  auto current = resolve(here);
  if (!current.ok()) return DosFailure{current.error};
  target.directory = std::move(current.value.path);
  return {DosError::None, std::move(target)};
}

uint8_t Dos::fcbSearchFirst(std::span<uint8_t> control) {
  auto target = fcbTarget(control);
  if (!target.ok()) return kFailure;
  auto volume = volumeOf(target.value.drive);
  if (!volume.ok()) return kFailure;
  auto found = searchDirectory(*volume.value, target.value.directory, target.value.name, target.value.attributes);
  if (!found.ok() || found.value.empty()) return kFailure;
  const DirEntry& first = found.value.front();
  size_t resultBytes = (target.value.extended ? kExtendedHeaderBytes : 0) + 1 + entry::kEntryBytes;
  if (transferArea_.size() < resultBytes) return kFailure;
  uint8_t* result = transferArea_.data();
  if (target.value.extended) {
    std::memset(result, 0, kExtendedHeaderBytes);
    result[0] = kExtendedFlag;
    result[kExtendedAttribute] = first.attributes;
    result += kExtendedHeaderBytes;
  }
  result[fcb::kDrive] = static_cast<uint8_t>(target.value.drive + 1);
  storeEntry(result + 1, first);
  return kSuccess;
}

uint8_t Dos::fcbDeleteLabel(Volume& volume, const FcbTarget& target) {
  auto label = volume.label();
  if (!label.ok() || !matchesPattern(target.name, label.value.name)) return kFailure;
  return volume.removeLabel().ok() ? kSuccess : kFailure;
}

// Deletes every matching file it may; read-only files, directories and the
// label stay.
uint8_t Dos::fcbDelete(std::span<uint8_t> control) {
  auto target = fcbTarget(control);
  if (!target.ok()) return kFailure;
  auto volume = volumeOf(target.value.drive);
  if (!volume.ok()) return kFailure;
  if (isLabelOnly(target.value.attributes)) return fcbDeleteLabel(*volume.value, target.value);
  auto found = searchDirectory(*volume.value, target.value.directory, target.value.name, target.value.attributes);
  if (!found.ok()) return kFailure;
  int deleted = 0;
  for (const DirEntry& entry : found.value) {
    if (entry.attributes & (attr::kDirectory | attr::kVolumeLabel | attr::kReadOnly)) continue;
    if (volume.value->remove(childOf(target.value.directory, entry.name)).ok()) ++deleted;
  }
  return deleted > 0 ? kSuccess : kFailure;
}

// A label goes to the root with the archive bit (28h), as DOS writes it,
// and only when the volume has none; a file is created or truncated and
// left closed, its FCB filled as DOS leaves an opened one.
uint8_t Dos::fcbCreate(std::span<uint8_t> control) {
  auto target = fcbTarget(control);
  if (!target.ok() || hasWildcards(target.value.name) || isDeviceName(target.value.name)) return kFailure;
  auto volume = volumeOf(target.value.drive);
  if (!volume.ok()) return kFailure;
  Volume& on = *volume.value;
  if (target.value.extended && (target.value.attributes & attr::kVolumeLabel)) {
    if (on.label().error != DosError::FileNotFound) return kFailure;
    return on.setLabel(target.value.name, attr::kArchive).ok() ? kSuccess : kFailure;
  }
  uint8_t attributes = target.value.attributes & (attr::kReadOnly | attr::kHidden | attr::kSystem | attr::kArchive);
  VolumePath path = childOf(target.value.directory, target.value.name);
  if (heldOpen(on, path)) return kFailure;
  auto created = on.create(path, attributes);
  if (!created.ok()) return kFailure;
  DirEntry made = created.value->entry();
  if (!created.value->close().ok()) return kFailure;
  storeOpened(target.value.normal, made);
  return kSuccess;
}

uint8_t Dos::fcbRenameLabel(Volume& volume, const FcbTarget& target) {
  auto label = volume.label();
  if (!label.ok() || !matchesPattern(target.name, label.value.name)) return kFailure;
  FcbName renamed = applyRenamePattern(label.value.name, nameAt(target.normal + fcb::kNewName));
  return volume.setLabel(renamed, label.value.attributes).ok() ? kSuccess : kFailure;
}

// Renames every match in turn; the first failure (the new name taken, a
// device name) stops with FFh.
uint8_t Dos::fcbRename(std::span<uint8_t> control) {
  auto target = fcbTarget(control);
  if (!target.ok()) return kFailure;
  auto volume = volumeOf(target.value.drive);
  if (!volume.ok()) return kFailure;
  if (isLabelOnly(target.value.attributes)) return fcbRenameLabel(*volume.value, target.value);
  auto found = searchDirectory(*volume.value, target.value.directory, target.value.name, target.value.attributes);
  if (!found.ok()) return kFailure;
  FcbName pattern = nameAt(target.value.normal + fcb::kNewName);
  int renamed = 0;
  for (const DirEntry& entry : found.value) {
    if (entry.attributes & attr::kVolumeLabel || entry.name[0] == '.') continue;
    FcbName to = applyRenamePattern(entry.name, pattern);
    if (isDeviceName(to)) return kFailure;
    const VolumePath& dir = target.value.directory;
    if (!volume.value->rename(childOf(dir, entry.name), childOf(dir, to)).ok()) return kFailure;
    ++renamed;
  }
  return renamed > 0 ? kSuccess : kFailure;
}

}  // namespace zel
