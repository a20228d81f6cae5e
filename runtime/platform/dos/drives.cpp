#include "runtime/platform/dos/drives.h"

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string_view>

#include "runtime/platform/floppy/diskettedrives.h"
#include "runtime/platform/floppy/diskettemedium.h"
#include "runtime/platform/machine/clock.h"
#include "runtime/platform/volume/fat/blockdevice.h"
#include "runtime/platform/volume/fat/fatvolume.h"
#include "runtime/platform/volume/host/hostvolume.h"

namespace zel {
namespace {

using VolumeResult = DosResult<std::unique_ptr<Volume>>;
using DeviceResult = DosResult<std::unique_ptr<BlockDevice>>;

// A volume's view of the diskette in a drive, which the BIOS uses too. It
// stays the view of that one diskette: once other media went into the drive
// every transfer fails (DriveNotReady when the drive is empty,
// InvalidDiskChange otherwise), so that nothing meant for the diskette that
// left the drive reaches it later, nor the one that took its place.
class DisketteDevice final : public BlockDevice {
 public:
  DisketteDevice(DisketteDrives& diskettes, uint8_t drive, uint32_t mediaChanges)
      : diskettes_(diskettes), drive_(drive), mediaChanges_(mediaChanges) {}
  uint64_t sectorCount() const override {
    auto medium = current();
    return medium.ok() ? medium.value->sectorCount() : 0;
  }
  DosStatus readSectors(uint64_t first, std::span<uint8_t> buffer) override {
    auto medium = current();
    return medium.ok() ? medium.value->readSectors(first, buffer) : medium.failure();
  }
  DosStatus writeSectors(uint64_t first, std::span<const uint8_t> data) override {
    auto medium = current();
    DosStatus written = medium.ok() ? medium.value->writeSectors(first, data) : medium.failure();
    if (written.error == DosError::WriteProtected) diskettes_.holds().tellRefusal(drive_);
    return written;
  }
  bool writeProtected() const override {
    auto medium = current();
    bool refused = medium.ok() && medium.value->writeProtected();  // a changed diskette fails the write itself
    if (refused) diskettes_.holds().tellRefusal(drive_);           // asked only before a write
    return refused;
  }
  DosStatus flush() override {
    auto medium = current();
    return medium.ok() ? medium.value->flush() : medium.failure();
  }
  void revalidate() override {
    if (auto medium = current(); medium.ok()) medium.value->revalidate();
  }
  bool changedBehind() const override {
    auto medium = current();
    return medium.ok() && medium.value->changedBehind();
  }

 private:
  DosResult<std::shared_ptr<DisketteMedium>> current() const { return diskettes_.mediumIfStill(drive_, mediaChanges_); }

  DisketteDrives& diskettes_;
  uint8_t drive_;
  uint32_t mediaChanges_;
};

// A hard-disk image's device, bound to the media it was opened on as a
// diskette volume is: once the drive's media-change count moved (its image
// changed behind the PC), every transfer fails with InvalidDiskChange.
class ImageDriveDevice final : public BlockDevice {
 public:
  ImageDriveDevice(std::unique_ptr<BlockDevice> base, const MachineState& machine, MediaHolds& holds, uint8_t drive,
                   uint32_t mediaChanges)
      : base_(std::move(base)), machine_(machine), holds_(holds), drive_(drive), mediaChanges_(mediaChanges) {}
  uint64_t sectorCount() const override { return base_->sectorCount(); }
  DosStatus readSectors(uint64_t first, std::span<uint8_t> buffer) override {
    return still() ? base_->readSectors(first, buffer) : DosStatus{DosError::InvalidDiskChange};
  }
  DosStatus writeSectors(uint64_t first, std::span<const uint8_t> data) override {
    DosStatus written = still() ? base_->writeSectors(first, data) : DosStatus{DosError::InvalidDiskChange};
    if (written.error == DosError::WriteProtected) holds_.tellRefusal(drive_);
    return written;
  }
  bool writeProtected() const override {
    bool refused = base_->writeProtected();
    if (refused) holds_.tellRefusal(drive_);  // asked only before a write
    return refused;
  }
  DosStatus flush() override { return still() ? base_->flush() : DosStatus{DosError::InvalidDiskChange}; }
  void revalidate() override { base_->revalidate(); }
  bool changedBehind() const override { return base_->changedBehind(); }

 private:
  bool still() const { return readMediaChanges(machine_, drive_) == mediaChanges_; }

  std::unique_ptr<BlockDevice> base_;
  const MachineState& machine_;
  MediaHolds& holds_;
  uint8_t drive_;
  uint32_t mediaChanges_;
};

// The DOS clock in directory-entry form, for the dates of written files.
DosClock clockOf(const MachineState& machine) {
  return [&machine] {
    DosDateTime now = dosNow(machine);
    return std::pair<uint16_t, uint16_t>{packDosTime(now), packDosDate(now)};
  };
}

}  // namespace

Drives::Drives(MachineState& machine, DisketteDrives& diskettes) : machine_(machine), diskettes_(diskettes) {
  for (int drive = 0; drive < kDriveCount; ++drive)
    mounted_[drive].mediaChanges = readDriveMedia(machine, drive).mediaChanges;
}

Drives::~Drives() { flushAll().ignore(); }  // the program's end flushed already; this is the last try

bool Drives::exists(uint8_t drive) const {
  return drive < kDriveCount && machine_.drives[drive].kind != DriveKind::Absent;
}

DeviceResult Drives::openDevice(uint8_t drive, const DriveMedia& media, bool raw) const {
  if (media.kind == DriveKind::Diskette) {
    uint32_t mediaChanges = 0;
    if (!diskettes_.medium(drive, &mediaChanges)) return DosFailure{DosError::DriveNotReady};
    return {DosError::None, std::make_unique<DisketteDevice>(diskettes_, drive, mediaChanges)};
  }
  MediaHolds& holds = diskettes_.holds();
  auto disk = openHardDiskImage(media.path, media.writeProtected || !holds.mayWrite(drive));
  if (disk.ok())
    return {DosError::None,
            std::make_unique<ImageDriveDevice>(std::move(disk.value), machine_, holds, drive, media.mediaChanges)};
  if (!raw || disk.error != DosError::UnknownMedia) return disk;
  // Neither a volume nor a partitioned disk: its sectors are still there.
  auto whole = ImageFileDevice::open(media.path, media.writeProtected || !holds.mayWrite(drive));
  if (!whole.ok()) return DosFailure{whole.error};
  return {DosError::None, std::move(whole.value)};
}

namespace {

// Where the long-name assignments of a host folder are kept, so that every
// program of the PC sees the same 8.3 names: in the PC's names/ folder, one
// file per host folder.
std::string nameMapFileOf(const MachineState& machine, const DriveMedia& media) {
  if (machine.pcDirectory[0] == 0) return {};
  std::filesystem::path folder = std::filesystem::path(machine.pcDirectory) / "names";
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return {};
  char name[32];
  std::snprintf(name, sizeof name, "%016zx.map", std::hash<std::string_view>{}(media.path));
  return (folder / name).string();
}

}  // namespace

VolumeResult Drives::mount(uint8_t drive, const DriveMedia& media, BlockDevice*& device) {
  if (media.kind == DriveKind::HostDirectory) {
    HostVolumeOptions options;
    options.readOnly = media.writeProtected;
    options.upperCaseNewNames = machine_.upperCaseNewNames != 0;
    options.nameMapFile = nameMapFileOf(machine_, media);
    options.clock = clockOf(machine_);
    auto opened = HostVolume::open(media.path, options);
    if (!opened.ok()) return DosFailure{DosError::DriveNotReady};
    return {DosError::None, std::move(opened.value)};
  }
  auto opened = openDevice(drive, media, false);
  if (!opened.ok()) return DosFailure{opened.error};
  device = opened.value.get();
  auto volume = FatVolume::mount(std::move(opened.value), clockOf(machine_));
  if (!volume.ok()) return DosFailure{volume.error};
  return {DosError::None, std::move(volume.value)};
}

void Drives::noticeChangesBehind(uint8_t drive, bool always) {
  Mounted& mounted = mounted_[drive];
  if (!mounted.looks.due(always)) return;
  if (drive < kDisketteDrives) {
    diskettes_.noticeChangesBehind(drive);
  } else if (mounted.device && mounted.device->changedBehind()) {
    countMediaChange(machine_, drive, mounted.mediaChanges);
  }
}

void Drives::checkMedia(uint8_t drive, bool always) {
  if (drive >= kDriveCount) return;
  noticeChangesBehind(drive, always);
  diskettes_.holds().update();
  uint32_t mediaChanges = readMediaChanges(machine_, drive);
  Mounted& mounted = mounted_[drive];
  if (mounted.mediaChanges == mediaChanges) return;
  drop(drive);
  machine_.drives[drive].currentDirectory[0] = 0;
  mounted.mediaChanges = mediaChanges;
}

DosResult<std::shared_ptr<Volume>> Drives::volume(uint8_t drive) {
  using Result = DosResult<std::shared_ptr<Volume>>;
  if (!exists(drive)) return DosFailure{DosError::InvalidDrive};
  checkMedia(drive);
  Mounted& mounted = mounted_[drive];
  if (!mounted.volume) {
    DriveMedia media = readDriveMedia(machine_, drive);
    if (media.path.empty()) return DosFailure{DosError::DriveNotReady};
    BlockDevice* device = nullptr;
    auto result = mount(drive, media, device);
    if (!result.ok()) return DosFailure{result.error};
    mounted.volume = std::move(result.value);
    mounted.device = device;
  }
  return Result{DosError::None, mounted.volume};
}

// Nothing cached is written over an image changed behind the PC: such a
// drive's volume is dropped first, its cached changes failing as those
// meant for a diskette taken out.
DosStatus Drives::flushAll() {
  DosStatus first;
  for (uint8_t drive = 0; drive < kDriveCount; ++drive) {
    checkMedia(drive, true);
    Mounted& mounted = mounted_[drive];
    if (!mounted.volume) continue;
    DosStatus flushed = mounted.volume->flush();
    if (first.ok()) first = flushed;
  }
  DosStatus diskettes = diskettes_.flushAll(true);  // each diskette's image was looked at above
  return first.ok() ? diskettes : first;
}

void Drives::invalidateAll() {
  for (Mounted& mounted : mounted_)
    if (mounted.volume) mounted.volume->invalidate();
  diskettes_.revalidateAll();
}

void Drives::drop(uint8_t drive) {
  if (drive >= kDriveCount || !mounted_[drive].volume) return;
  // After a media change the flush fails as an invalid disk change: what
  // was meant for the diskette that left never reaches another.
  mounted_[drive].volume->flush().ignore();
  mounted_[drive].volume.reset();
  mounted_[drive].device = nullptr;
}

// The medium of a drive whose volume did not mount, for absolute sectors.
DeviceResult Drives::rawDevice(uint8_t drive, DosError mountError) const {
  DriveMedia media = readDriveMedia(machine_, drive);
  if (mountError == DosError::InvalidDrive || mountError == DosError::DriveNotReady ||
      media.kind == DriveKind::HostDirectory)
    return DosFailure{mountError};
  return openDevice(drive, media, true);
}

DosStatus Drives::readSectors(uint8_t drive, uint32_t firstSector, std::span<uint8_t> buffer) {
  auto mounted = volume(drive);
  if (mounted.ok()) return mounted.value->readSectors(firstSector, buffer);
  auto device = rawDevice(drive, mounted.error);
  if (!device.ok()) return {device.error};
  return device.value->readSectors(firstSector, buffer);
}

DosStatus Drives::writeSectors(uint8_t drive, uint32_t firstSector, std::span<const uint8_t> data) {
  // A diskette with no volume mounted (as after the write before) takes the
  // sectors on its own device: no cache is there to keep in step, and a
  // mount would read the boot sector again before every cylinder of a copy.
  if (exists(drive)) {
    checkMedia(drive);
    DriveMedia media = readDriveMedia(machine_, drive);
    if (!mounted_[drive].volume && media.kind == DriveKind::Diskette) {
      auto device = openDevice(drive, media, true);
      if (!device.ok()) return {device.error};
      DosStatus written = device.value->writeSectors(firstSector, data);
      return written.ok() ? device.value->flush() : written;
    }
  }
  auto mounted = volume(drive);
  if (mounted.ok()) {
    DosStatus written = mounted.value->writeSectors(firstSector, data);
    drop(drive);
    return written;
  }
  auto device = rawDevice(drive, mounted.error);
  if (!device.ok()) return {device.error};
  DosStatus written = device.value->writeSectors(firstSector, data);
  return written.ok() ? device.value->flush() : written;
}

}  // namespace zel
