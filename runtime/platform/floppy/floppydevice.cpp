#include "runtime/platform/floppy/floppydevice.h"

#include <fcntl.h>
#include <linux/fd.h>
#include <linux/fdreg.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/disklayout.h"
#include "base/littleendian.h"

namespace zel {
namespace {

constexpr unsigned kFloppyMajor = 2;
constexpr unsigned kFormatBits = 0x7C;  // of a minor: a fixed format; 0 for /dev/fd0
constexpr uint8_t kSizeCode512 = 2;
constexpr uint8_t kStepRateHeadUnload = 0xDF;  // the driver's spec1 for 5 1/4-inch drives
constexpr size_t kAlignBytes = 4096;           // direct I/O wants aligned buffers
constexpr uint8_t kSenseDriveStatus = 0x04;
constexpr uint8_t kStatus3WriteProtected = 0x40;

// The media each drive kind takes, its own first. The gaps are those of the
// driver's standard formats for the rate.
constexpr FloppyGeometry kDrive1200K[] = {
    {15, 2, 80, false, 0, 0x1B, 0x54}, {9, 2, 40, true, 1, 0x23, 0x50}, {8, 2, 40, true, 1, 0x23, 0x50},
    {9, 1, 40, true, 1, 0x23, 0x50},   {8, 1, 40, true, 1, 0x23, 0x50},
};
constexpr FloppyGeometry kDrive360K[] = {
    {9, 2, 40, false, 2, 0x2A, 0x50},
    {8, 2, 40, false, 2, 0x2A, 0x50},
    {9, 1, 40, false, 2, 0x2A, 0x50},
    {8, 1, 40, false, 2, 0x2A, 0x50},
};

// What the controller's status registers mean, the first bit set deciding.
struct RegisterMeaning {
  uint8_t reg;  // 1: ST1, 2: ST2
  uint8_t mask;
  DisketteStatus status;
};
constexpr RegisterMeaning kRegisterMeanings[] = {
    {1, 0x02, DisketteStatus::WriteProtected},  // not writable
    {1, 0x20, DisketteStatus::CrcError},        // data error in an ID or data field
    {2, 0x20, DisketteStatus::CrcError},        // data error in the data field
    {2, 0x10, DisketteStatus::SectorNotFound},  // wrong cylinder
    {2, 0x02, DisketteStatus::SectorNotFound},  // bad cylinder
    {1, 0x04, DisketteStatus::SectorNotFound},  // no data: no such sector
    {1, 0x01, DisketteStatus::SectorNotFound},  // missing address mark
    {1, 0x80, DisketteStatus::SectorNotFound},  // end of cylinder
    {2, 0x01, DisketteStatus::SectorNotFound},  // missing data address mark
};

struct ErrnoMeaning {
  int error;
  DisketteStatus status;
};
constexpr ErrnoMeaning kErrnoMeanings[] = {
    {EROFS, DisketteStatus::WriteProtected}, {EACCES, DisketteStatus::WriteProtected},
    {EPERM, DisketteStatus::WriteProtected}, {ENXIO, DisketteStatus::NotReady},
    {ENODEV, DisketteStatus::NotReady},      {ENOENT, DisketteStatus::NotReady},
    {ENOMEDIUM, DisketteStatus::NotReady},   {EBUSY, DisketteStatus::NotReady},
    {ETIMEDOUT, DisketteStatus::NotReady},   {EINVAL, DisketteStatus::BadCommand},
    {ENOSPC, DisketteStatus::SectorNotFound}};

struct StatusToDos {
  DisketteStatus status;
  DosError read;
  DosError write;
};
constexpr StatusToDos kStatusToDos[] = {
    {DisketteStatus::WriteProtected, DosError::WriteProtected, DosError::WriteProtected},
    {DisketteStatus::NotReady, DosError::DriveNotReady, DosError::DriveNotReady},
    {DisketteStatus::CrcError, DosError::CrcError, DosError::CrcError},
    {DisketteStatus::SectorNotFound, DosError::SectorNotFound, DosError::SectorNotFound},
    {DisketteStatus::SeekFailed, DosError::SeekError, DosError::SeekError},
};

// A buffer that direct I/O takes.
struct AlignedBuffer {
  explicit AlignedBuffer(size_t sizeBytes)
      : data(static_cast<uint8_t*>(std::aligned_alloc(kAlignBytes, std::max(kAlignBytes, roundUp(sizeBytes))))) {}
  ~AlignedBuffer() { std::free(data); }
  AlignedBuffer(const AlignedBuffer&) = delete;
  AlignedBuffer& operator=(const AlignedBuffer&) = delete;
  static size_t roundUp(size_t n) { return (n + kAlignBytes - 1) / kAlignBytes * kAlignBytes; }
  uint8_t* data;
};

floppy_struct driverGeometry(const FloppyGeometry& g) {
  floppy_struct params{};
  params.size = g.sectors();
  params.sect = g.sectorsPerTrack;
  params.head = g.heads;
  params.track = g.cylinders;
  params.stretch = g.doubleStep ? FD_STRETCH : 0;
  params.gap = g.gap;
  params.rate = g.rate;
  params.spec1 = kStepRateHeadUnload;
  params.fmt_gap = g.formatGap;
  return params;
}

FloppyGeometry geometryOfDriver(const floppy_struct& params) {
  return FloppyGeometry{static_cast<uint8_t>(params.sect),
                        static_cast<uint8_t>(params.head),
                        static_cast<uint8_t>(params.track),
                        (params.stretch & FD_STRETCH) != 0,
                        static_cast<uint8_t>(params.rate & 3),
                        params.gap,
                        params.fmt_gap};
}

bool isFloppyDevice(const struct stat& info) { return S_ISBLK(info.st_mode) && major(info.st_rdev) == kFloppyMajor; }

// The fields a track format lays down for the plain diskette of its shape:
// every sector 1 to n once, of this cylinder and head, 512 bytes.
bool plainFields(const TrackFormat& format) {
  uint32_t seen = 0;
  for (const SectorId& id : format.ids) {
    bool here = id.cylinder == format.cylinder && id.head == format.head && id.sizeCode == kSizeCode512;
    if (!here || id.sector < 1 || id.sector > format.ids.size() || id.sector > 31) return false;
    seen |= 1u << id.sector;
  }
  return seen == ((1u << (format.ids.size() + 1)) - 2);
}

}  // namespace

std::span<const FloppyGeometry> floppyGeometriesOf(DisketteDriveType drive) {
  if (drive == DisketteDriveType::Drive360K) return kDrive360K;
  return kDrive1200K;
}

std::optional<FloppyGeometry> floppyGeometryFor(uint8_t sectorsPerTrack, uint8_t heads, uint8_t cylinders,
                                                DisketteDriveType drive) {
  for (const FloppyGeometry& g : floppyGeometriesOf(drive))
    if (g.sectorsPerTrack == sectorsPerTrack && g.heads == heads && g.cylinders == cylinders) return g;
  return std::nullopt;
}

std::optional<FloppyGeometry> floppyGeometryOfBootSector(std::span<const uint8_t> boot, DisketteDriveType drive) {
  if (boot.size() < kSectorBytes) return std::nullopt;
  const uint8_t* b = boot.data();
  if (load16(b + bpb::kBytesPerSector) != kSectorBytes) return std::nullopt;
  uint16_t sectorsPerTrack = load16(b + bpb::kSectorsPerTrack);
  uint16_t heads = load16(b + bpb::kHeads);
  uint16_t total = load16(b + bpb::kTotalSectors16);
  if (sectorsPerTrack == 0 || sectorsPerTrack > 255 || heads == 0 || heads > 2) return std::nullopt;
  if (total % (sectorsPerTrack * heads) != 0 || total / (sectorsPerTrack * heads) > 255) return std::nullopt;
  return floppyGeometryFor(static_cast<uint8_t>(sectorsPerTrack), static_cast<uint8_t>(heads),
                           static_cast<uint8_t>(total / (sectorsPerTrack * heads)), drive);
}

DisketteStatus disketteStatusOfRegisters(uint8_t st0, uint8_t st1, uint8_t st2) {
  if ((st0 & 0xC0) == 0x00) return DisketteStatus::Ok;
  if ((st0 & 0xC0) == 0xC0 || (st0 & 0x08) != 0) return DisketteStatus::NotReady;  // drive not ready
  if ((st0 & 0xC0) == 0x80) return DisketteStatus::BadCommand;                     // invalid command
  for (const RegisterMeaning& m : kRegisterMeanings)
    if (((m.reg == 1 ? st1 : st2) & m.mask) != 0) return m.status;
  if ((st0 & 0x10) != 0) return DisketteStatus::SeekFailed;  // equipment check: track 0 never found
  return DisketteStatus::SectorNotFound;
}

DosError dosErrorOfDisketteStatus(DisketteStatus status, bool writing) {
  for (const StatusToDos& m : kStatusToDos)
    if (m.status == status) return writing ? m.write : m.read;
  return writing ? DosError::WriteFault : DosError::GeneralFailure;
}

DisketteStatus disketteStatusOfErrno(int error) {
  for (const ErrnoMeaning& m : kErrnoMeanings)
    if (m.error == error) return m.status;
  return DisketteStatus::SectorNotFound;
}

bool isFloppyDevicePath(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) return isFloppyDevice(info);
  constexpr std::string_view kPrefix = "/dev/fd";
  if (path.size() <= kPrefix.size() || path.compare(0, kPrefix.size(), kPrefix) != 0) return false;
  return std::all_of(path.begin() + kPrefix.size(), path.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// FloppyDevice ------------------------------------------------------------------

FloppyDevice::FloppyDevice(std::string devicePath, bool writeProtected, DisketteDriveType drive)
    : devicePath_(std::move(devicePath)),
      drive_(drive),
      protectRequested_(writeProtected),
      writeProtected_(writeProtected) {}

FloppyDevice::~FloppyDevice() {
  if (fd_ >= 0) ::close(fd_);
}

std::unique_ptr<FloppyDevice> FloppyDevice::open(const std::string& devicePath, bool writeProtected,
                                                 DisketteDriveType drive) {
  std::unique_ptr<FloppyDevice> device(new FloppyDevice(devicePath, writeProtected, drive));
  device->revalidate();
  return device;
}

// Opened without waiting for a diskette (an empty drive opens too), then
// blocking for transfers; direct I/O where the device takes it. Read and
// write even for a write-protected diskette: the driver sets geometries and
// takes raw commands only on a descriptor open for writing, and this medium
// itself refuses the writes. Read-only where the user may not write it.
bool FloppyDevice::openDevice() {
  if (fd_ >= 0) return true;
  for (int direct : {O_DIRECT, 0}) {
    for (int access : {O_RDWR, O_RDONLY}) {
      fd_ = ::open(devicePath_.c_str(), access | direct | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
      if (fd_ < 0) continue;
      if (access == O_RDONLY) protectRequested_ = true;
      break;
    }
    if (fd_ >= 0) break;
  }
  if (fd_ < 0) return false;
  struct stat info {};
  if (::fstat(fd_, &info) != 0 || !isFloppyDevice(info)) {
    ::close(fd_);
    fd_ = -1;
    return false;
  }
  int flags = ::fcntl(fd_, F_GETFL);
  if (flags >= 0) ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
  return true;
}

uint8_t FloppyDevice::unit() const {
  struct stat info {};
  if (fd_ < 0 || ::fstat(fd_, &info) != 0) return 0;
  return static_cast<uint8_t>(minor(info.st_rdev) & 3);
}

int FloppyDevice::generation() const {
  floppy_drive_struct state{};
  if (fd_ < 0 || ::ioctl(fd_, FDGETDRVSTAT, &state) != 0) return -1;
  return state.generation;
}

// A node of a fixed format (/dev/fd0h1200: format bits in its minor) keeps
// the driver's geometry, which only root could change and then for every
// drive; so does a descriptor the driver lets set none (read-only). Either
// takes a diskette of that shape alone.
bool FloppyDevice::setGeometry(const FloppyGeometry& geometry) {
  struct stat info {};
  if (::fstat(fd_, &info) != 0) return false;
  if ((minor(info.st_rdev) & kFormatBits) == 0) {
    floppy_struct params = driverGeometry(geometry);
    if (::ioctl(fd_, FDSETPRM, &params) == 0) {
      geometry_ = geometry;
      return true;
    }
    if (errno != EPERM && errno != EACCES) return false;
  }
  return takeDriverGeometry(geometry);
}

// The geometry the driver has, or detects at a first read, when it has the
// shape of `wanted`.
bool FloppyDevice::takeDriverGeometry(const FloppyGeometry& wanted) {
  floppy_struct params{};
  if (::ioctl(fd_, FDGETPRM, &params) != 0) {
    AlignedBuffer boot(kSectorBytes);
    if (::pread(fd_, boot.data, kSectorBytes, 0) != ssize_t(kSectorBytes) || ::ioctl(fd_, FDGETPRM, &params) != 0)
      return false;
  }
  FloppyGeometry driver = geometryOfDriver(params);
  bool fits = driver.sectorsPerTrack == wanted.sectorsPerTrack && driver.heads == wanted.heads &&
              driver.cylinders == wanted.cylinders;
  if (!fits) errno = EINVAL;
  if (fits) geometry_ = driver;
  return fits;
}

// The drive's geometries, the one the driver has now first: a diskette that
// stays in the drive from one program to the next is read at once, with no
// failed try at another rate.
std::vector<FloppyGeometry> FloppyDevice::geometriesToTry() const {
  std::span<const FloppyGeometry> all = floppyGeometriesOf(drive_);
  std::vector<FloppyGeometry> order(all.begin(), all.end());
  floppy_struct params{};
  if (::ioctl(fd_, FDGETPRM, &params) != 0) return order;
  auto now = std::find(order.begin(), order.end(), geometryOfDriver(params));
  if (now != order.end()) std::rotate(order.begin(), now, now + 1);
  return order;
}

// Write protection from the drive's sense line, and the geometry from the
// boot sector as the first geometry that reads it says; a diskette whose
// boot sector says nothing the drive takes keeps the first that reads it.
void FloppyDevice::lookAtDiskette() {
  geometry_.reset();
  writeProtected_ = true;
  if (!openDevice()) return;
  floppy_drive_struct state{};
  bool polled = ::ioctl(fd_, FDPOLLDRVSTAT, &state) == 0;
  floppy_raw_cmd sense{};
  sense.flags = FD_RAW_NEED_DISK;
  sense.cmd_count = 2;
  sense.cmd[0] = kSenseDriveStatus;
  sense.cmd[1] = unit();
  bool sensed = ::ioctl(fd_, FDRAWCMD, &sense) == 0 && sense.reply_count >= 1;
  bool diskProtected =
      sensed ? (sense.reply[0] & kStatus3WriteProtected) != 0 : polled && (state.flags & FD_DISK_WRITABLE) == 0;
  writeProtected_ = protectRequested_ || diskProtected;
  std::optional<FloppyGeometry> readable;
  for (const FloppyGeometry& g : geometriesToTry()) {
    AlignedBuffer boot(kSectorBytes);
    if (!setGeometry(g) || ::pread(fd_, boot.data, kSectorBytes, 0) != ssize_t(kSectorBytes)) continue;
    std::optional<FloppyGeometry> described = floppyGeometryOfBootSector({boot.data, kSectorBytes}, drive_);
    readable = described ? described : g;
    break;
  }
  geometry_.reset();
  if (readable && !setGeometry(*readable)) geometry_.reset();  // what read it before, but not now: unknown
  generation_ = generation();
}

void FloppyDevice::revalidate() {
  if (fd_ >= 0 && generation_ >= 0 && generation() == generation_) {
    floppy_drive_struct state{};
    bool polled = ::ioctl(fd_, FDPOLLDRVSTAT, &state) == 0;
    if (polled && state.generation == generation_) return;
  }
  lookAtDiskette();
}

bool FloppyDevice::changedBehind() const { return fd_ >= 0 && generation_ >= 0 && generation() != generation_; }

DosStatus FloppyDevice::flush() {
  if (fd_ >= 0 && ::fsync(fd_) != 0) return {DosError::WriteFault};
  return {};
}

bool FloppyDevice::transfer(bool writing, uint64_t first, uint8_t* data, size_t sizeBytes) {
  AlignedBuffer bounce(sizeBytes);
  if (writing) std::memcpy(bounce.data, data, sizeBytes);
  auto offset = static_cast<off_t>(first * kSectorBytes);
  for (size_t done = 0; done < sizeBytes;) {
    ssize_t n = writing ? ::pwrite(fd_, bounce.data + done, sizeBytes - done, offset + off_t(done))
                        : ::pread(fd_, bounce.data + done, sizeBytes - done, offset + off_t(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  if (!writing) std::memcpy(data, bounce.data, sizeBytes);
  return true;
}

DosStatus FloppyDevice::readSectors(uint64_t first, std::span<uint8_t> buffer) {
  if (buffer.size() % kSectorBytes != 0) return {DosError::GeneralFailure};
  if (fd_ < 0) return {DosError::DriveNotReady};
  if (first + buffer.size() / kSectorBytes > sectorCount()) return {DosError::SectorNotFound};
  if (transfer(false, first, buffer.data(), buffer.size())) return {};
  return {dosErrorOfDisketteStatus(whyTransferFailed(first, buffer.size(), false), false)};
}

DosStatus FloppyDevice::writeSectors(uint64_t first, std::span<const uint8_t> data) {
  if (data.size() % kSectorBytes != 0) return {DosError::GeneralFailure};
  if (fd_ < 0) return {DosError::DriveNotReady};
  if (writeProtected_) return {DosError::WriteProtected};
  if (first + data.size() / kSectorBytes > sectorCount()) return {DosError::SectorNotFound};
  if (transfer(true, first, const_cast<uint8_t*>(data.data()), data.size())) return {};
  return {dosErrorOfDisketteStatus(whyTransferFailed(first, data.size(), true), true)};
}

// A failed transfer, read again sector by sector as raw commands until one
// fails: its status registers say why. Nothing failing then is a fault the
// driver alone saw.
DisketteStatus FloppyDevice::whyTransferFailed(uint64_t first, size_t sizeBytes, bool writing) {
  int error = errno;
  if (error != EIO) return disketteStatusOfErrno(error);
  AlignedBuffer sector(kSectorBytes);
  for (uint64_t s = first; s < first + sizeBytes / kSectorBytes; ++s)
    if (DisketteStatus status = rawReadSector(s, sector.data); status != DisketteStatus::Ok) return status;
  return writing ? DisketteStatus::NotReady : DisketteStatus::CrcError;
}

DisketteStatus FloppyDevice::rawReadSector(uint64_t sector, uint8_t* data) {
  const FloppyGeometry& g = *geometry_;
  uint64_t track = sector / g.sectorsPerTrack;
  auto cylinder = static_cast<uint8_t>(track / g.heads);
  auto head = static_cast<uint8_t>(track % g.heads);
  floppy_raw_cmd raw{};
  raw.flags = FD_RAW_READ | FD_RAW_INTR | FD_RAW_SPIN | FD_RAW_NEED_DISK | FD_RAW_NEED_SEEK;
  raw.data = data;
  raw.length = kSectorBytes;
  raw.rate = g.rate;
  raw.track = cylinder << (g.doubleStep ? 1 : 0);
  raw.cmd_count = 9;
  raw.cmd[0] = FD_READ;
  raw.cmd[1] = static_cast<uint8_t>(head << 2 | unit());
  raw.cmd[2] = cylinder;
  raw.cmd[3] = head;
  raw.cmd[4] = static_cast<uint8_t>(sector % g.sectorsPerTrack + 1);
  raw.cmd[5] = kSizeCode512;
  raw.cmd[6] = raw.cmd[4];
  raw.cmd[7] = g.gap;
  raw.cmd[8] = 0xFF;
  if (::ioctl(fd_, FDRAWCMD, &raw) != 0) return disketteStatusOfErrno(errno == EIO ? ETIMEDOUT : errno);
  if (raw.reply_count < 3) return DisketteStatus::NotReady;
  return disketteStatusOfRegisters(raw.reply[0], raw.reply[1], raw.reply[2]);
}

DisketteStatus FloppyDevice::formatTrack(const TrackFormat& format) {
  if (fd_ < 0) return DisketteStatus::NotReady;  // no drive answers
  if (writeProtected_) return DisketteStatus::WriteProtected;
  if (format.ids.empty() || format.heads == 0 || format.heads > 2) return DisketteStatus::BadCommand;
  auto count = static_cast<uint8_t>(std::min<size_t>(format.ids.size(), 255));
  bool sameShape = geometry_ && geometry_->sectorsPerTrack == count && geometry_->heads == format.heads &&
                   geometry_->cylinders == format.cylinders;
  if (!geometry_ || (format.cylinder == 0 && !sameShape)) {
    std::optional<FloppyGeometry> g = floppyGeometryFor(count, format.heads, format.cylinders, drive_);
    if (!g) return DisketteStatus::BadCommand;
    if (!setGeometry(*g)) return disketteStatusOfErrno(errno);
  }
  if (format.cylinder >= geometry_->cylinders) return DisketteStatus::SeekFailed;
  if (format.head >= geometry_->heads) return DisketteStatus::BadCommand;
  DisketteStatus status = rawFormat(format);
  if (status == DisketteStatus::BadCommand && plainFields(format)) status = driverFormat(format);
  generation_ = generation();
  return status;
}

// FORMAT TRACK as the controller takes it: the address fields, four bytes
// each, are the command's data.
DisketteStatus FloppyDevice::rawFormat(const TrackFormat& format) {
  const FloppyGeometry& g = *geometry_;
  std::vector<uint8_t> fields;
  for (const SectorId& id : format.ids) fields.insert(fields.end(), {id.cylinder, id.head, id.sector, id.sizeCode});
  floppy_raw_cmd raw{};
  raw.flags = FD_RAW_WRITE | FD_RAW_INTR | FD_RAW_SPIN | FD_RAW_NEED_DISK | FD_RAW_NEED_SEEK;
  raw.data = fields.data();
  raw.length = static_cast<long>(fields.size());
  raw.rate = g.rate;
  raw.track = format.cylinder << (g.doubleStep ? 1 : 0);
  raw.cmd_count = 6;
  raw.cmd[0] = FD_FORMAT;
  raw.cmd[1] = static_cast<uint8_t>(format.head << 2 | unit());
  raw.cmd[2] = kSizeCode512;
  raw.cmd[3] = static_cast<uint8_t>(format.ids.size());
  raw.cmd[4] = g.formatGap;
  raw.cmd[5] = format.fillByte;
  if (::ioctl(fd_, FDRAWCMD, &raw) != 0) {
    int error = errno;
    return error == EIO                         ? DisketteStatus::NotReady
           : error == EINVAL || error == ENOTTY ? DisketteStatus::BadCommand
                                                : disketteStatusOfErrno(error);
  }
  if (raw.reply_count < 3) return DisketteStatus::NotReady;
  return disketteStatusOfRegisters(raw.reply[0], raw.reply[1], raw.reply[2]);
}

// The driver's own track format, which lays down the plain fields.
DisketteStatus FloppyDevice::driverFormat(const TrackFormat& format) {
  format_descr track{};
  track.head = format.head;
  track.track = format.cylinder;
  bool formatted = ::ioctl(fd_, FDFMTBEG, nullptr) == 0 && ::ioctl(fd_, FDFMTTRK, &track) == 0;
  int error = errno;
  if (::ioctl(fd_, FDFMTEND, nullptr) != 0 && formatted) error = errno, formatted = false;
  return formatted ? DisketteStatus::Ok : disketteStatusOfErrno(error == EIO ? ETIMEDOUT : error);
}

}  // namespace zel
