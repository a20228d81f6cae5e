// DOS handle services (3Ch-42h, 57h) and the path services (39h, 3Bh, 41h,
// 47h).
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "runtime/platform/dos/dos.h"
#include "runtime/platform/dos/dossearch.h"
#include "runtime/platform/hostio/realpaths.h"
#include "runtime/platform/machine/clock.h"
#include "runtime/platform/pc.h"

namespace zel {
namespace {

constexpr uint16_t kStandardOutput = 1, kStandardError = 2;
// The attributes a file can be created with (3Ch).
constexpr uint8_t kFileAttributes = attr::kReadOnly | attr::kHidden | attr::kSystem | attr::kArchive;

uint16_t clampCount(size_t count) { return static_cast<uint16_t>(std::min<size_t>(count, 0xFFFF)); }

constexpr uint8_t kOutOfPaperStatus = 0x28;

constexpr uint8_t kEndOfFileKey = 0x1A;  // Ctrl-Z
constexpr size_t kConsoleLineBytes = 128;

struct OpenableDevice {
  std::string_view name;
  CharacterDevice device;
};
// The devices this PC has something behind; the other device names (see
// devicenames.h) stay refused.
constexpr OpenableDevice kOpenableDevices[] = {
    {"PRN", CharacterDevice::Printer},
    {"LPT1", CharacterDevice::Printer},
    {"NUL", CharacterDevice::Null},
    {"CON", CharacterDevice::Console},
};

// The device the last component names, whatever its extension.
CharacterDevice deviceOf(const VolumePath& path) {
  std::string_view name = path.empty() ? std::string_view{} : deviceNameOf(path.back());
  for (const OpenableDevice& known : kOpenableDevices)
    if (!name.empty() && known.name == name) return known.device;
  return CharacterDevice::None;
}

// True when drives `a` and `b` hold the same image file.
bool sameImage(const DriveMedia& a, const DriveMedia& b) {
  if (a.path.empty() || b.path.empty() || a.kind == DriveKind::HostDirectory || b.kind == DriveKind::HostDirectory)
    return false;
  std::error_code error;
  return std::filesystem::equivalent(a.path, b.path, error) && !error;
}

// The host folder of a host-directory drive with links resolved; empty for
// other drives.
std::filesystem::path hostRootOf(const DriveMedia& media, RealPaths& realPaths) {
  if (media.kind != DriveKind::HostDirectory || media.path.empty()) return {};
  std::optional<std::string> root = realPaths.of(media.path);
  return root ? std::filesystem::path(*root) : std::filesystem::path();
}

// True when `inner` is `outer` or a folder beneath it.
bool isWithin(const std::filesystem::path& inner, const std::filesystem::path& outer) {
  auto mismatch = std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end());
  return mismatch.first == outer.end();
}

}  // namespace

DosResult<ResolvedPath> Dos::resolve(const char* name, bool wildcards) {
  const MachineState& machine = pc_.machine();
  auto currentDirectory = [this, &machine](uint8_t drive) -> std::string_view {
    drives_.checkMedia(drive);
    return drive < kDriveCount ? machine.drives[drive].currentDirectory : "";
  };
  return resolveDosPath(name, machine.currentDrive, currentDirectory, wildcards);
}

// A device name (CON, NUL, LPT1.TXT, ...) never reaches a file: as the last
// component it is refused with AccessDenied, inside the path PathNotFound.
DosResult<ResolvedPath> Dos::resolveFile(const char* name, bool wildcards) {
  auto resolved = resolve(name, wildcards);
  if (!resolved.ok()) return resolved;
  const VolumePath& path = resolved.value.path;
  for (size_t index = 0; index < path.size(); ++index) {
    if (!isDeviceName(path[index])) continue;
    bool last = index + 1 == path.size();
    return DosFailure{last ? DosError::AccessDenied : DosError::PathNotFound};
  }
  return resolved;
}

// A file's drive is checked for other media first, as every access does:
// a file open on a diskette that left the drive, or on an image changed
// behind the PC, then fails with InvalidDiskChange.
Dos::OpenFile* Dos::openFileOf(uint16_t handle) {
  if (handle < kFirstFileHandle || handle >= kHandleCount || !handles_[handle].inUse()) return nullptr;
  OpenFile& open = handles_[handle];
  if (open.file) drives_.checkMedia(open.drive);
  return &open;
}

DosResult<uint16_t> Dos::freeHandle() const {
  for (uint16_t handle = kFirstFileHandle; handle < kHandleCount; ++handle)
    if (!handles_[handle].inUse()) return {DosError::None, handle};
  return DosFailure{DosError::TooManyOpenFiles};
}

std::optional<DosResult<uint16_t>> Dos::openDevice(const ResolvedPath& resolved, OpenAccess access) {
  CharacterDevice device = deviceOf(resolved.path);
  if (device == CharacterDevice::None) return std::nullopt;
  auto handle = freeHandle();
  if (!handle.ok()) return handle;
  DosDateTime now = dosNow(pc_.machine());
  handles_[handle.value] = {nullptr, nullptr, access, device, 0, packDosTime(now), packDosDate(now), {}};
  return handle;
}

DosResult<uint16_t> Dos::writePrinter(std::span<const uint8_t> data) {
  Printer& printer = pc_.printer();
  uint8_t status = printer.status(0);
  if (status != kPrinterReady)
    return DosFailure{status == kOutOfPaperStatus ? DosError::OutOfPaper : DosError::WriteFault};
  for (uint8_t byte : data) static_cast<void>(printer.output(byte));  // ready: every byte is taken
  return {DosError::None, static_cast<uint16_t>(data.size())};
}

// CON reads what the user types, a line at a time as 0Ah edits it, with
// CR LF at its end (the LF echoed); the rest of a line waits for the next
// read. Ctrl-Z at the start of a line is the end of the file.
DosResult<uint16_t> Dos::readDevice(OpenFile& open, std::span<uint8_t> buffer) {
  if (open.device != CharacterDevice::Console || buffer.empty()) return {DosError::None, 0};
  if (open.consoleLine.empty()) {
    std::array<uint8_t, kConsoleLineBytes + 2> line{static_cast<uint8_t>(kConsoleLineBytes)};
    bufferedInput(line);
    displayOutput('\n');
    if (line[1] > 0 && line[2] == kEndOfFileKey) return {DosError::None, 0};
    open.consoleLine.assign(reinterpret_cast<const char*>(line.data() + 2), line[1]);
    open.consoleLine += "\r\n";
  }
  size_t count = std::min(open.consoleLine.size(), buffer.size());
  std::memcpy(buffer.data(), open.consoleLine.data(), count);
  open.consoleLine.erase(0, count);
  return {DosError::None, static_cast<uint16_t>(count)};
}

DosResult<uint16_t> Dos::writeDevice(OpenFile& open, std::span<const uint8_t> data) {
  if (open.device == CharacterDevice::Printer) return writePrinter(data);
  if (open.device == CharacterDevice::Console)
    for (uint8_t character : data) displayOutput(character);
  return {DosError::None, static_cast<uint16_t>(data.size())};
}

void Dos::printerOutput(uint8_t character) { static_cast<void>(pc_.printer().output(character)); }

void Dos::printerOutput(std::span<const uint8_t> characters) { static_cast<void>(pc_.printer().output(characters)); }

bool Dos::heldOpen(Volume& volume, const VolumePath& path) const {
  std::optional<StoredFileId> identity = volume.identityOf(path);
  if (!identity) return false;
  return std::any_of(handles_.begin(), handles_.end(),
                     [&](const OpenFile& open) { return open.file && open.file->identity() == identity; });
}

DosResult<uint16_t> Dos::adopt(std::shared_ptr<Volume> volume, std::unique_ptr<VolumeFile> file, OpenAccess access,
                               uint8_t drive) {
  auto handle = freeHandle();
  if (handle.ok())
    handles_[handle.value] = {std::move(volume), std::move(file), access, CharacterDevice::None, drive, 0, 0, {}};
  return handle;
}

DosResult<uint16_t> Dos::openFile(const char* name, OpenMode mode) {
  uint8_t access = static_cast<uint8_t>(mode) & 0x07;
  if (access > 2) return DosFailure{DosError::InvalidAccess};
  if (auto device = resolve(name); device.ok())
    if (auto opened = openDevice(device.value, static_cast<OpenAccess>(access))) return *opened;
  auto resolved = resolveFile(name);
  if (!resolved.ok()) return DosFailure{resolved.error};
  if (resolved.value.path.empty()) return DosFailure{DosError::AccessDenied};
  if (!freeHandle().ok()) return DosFailure{DosError::TooManyOpenFiles};
  auto volume = volumeOf(resolved.value.drive);
  if (!volume.ok()) return DosFailure{volume.error};
  auto opened = volume.value->open(resolved.value.path, static_cast<OpenAccess>(access));
  if (!opened.ok()) return DosFailure{asReadError(opened.error)};
  return adopt(volume.value, std::move(opened.value), static_cast<OpenAccess>(access), resolved.value.drive);
}

DosResult<uint16_t> Dos::createFile(const char* name, uint8_t attributes) {
  if (attributes & (attr::kDirectory | attr::kVolumeLabel)) return DosFailure{DosError::AccessDenied};
  if (auto device = resolve(name); device.ok())
    if (auto opened = openDevice(device.value, OpenAccess::ReadWrite)) return *opened;
  auto resolved = resolveFile(name);
  if (!resolved.ok()) return DosFailure{resolved.error};
  if (resolved.value.path.empty()) return DosFailure{DosError::AccessDenied};
  if (!freeHandle().ok()) return DosFailure{DosError::TooManyOpenFiles};
  auto volume = volumeOf(resolved.value.drive);
  if (!volume.ok()) return DosFailure{volume.error};
  if (heldOpen(*volume.value, resolved.value.path)) return DosFailure{DosError::AccessDenied};
  auto created = volume.value->create(resolved.value.path, attributes & kFileAttributes);
  if (!created.ok()) return DosFailure{asWriteError(created.error)};
  return adopt(volume.value, std::move(created.value), OpenAccess::ReadWrite, resolved.value.drive);
}

DosStatus Dos::closeFile(uint16_t handle) {
  OpenFile* open = openFileOf(handle);
  if (!open) return {DosError::InvalidHandle};
  if (open->device != CharacterDevice::None) {
    *open = OpenFile{};
    return {};
  }
  DosStatus status = open->file->close();
  *open = OpenFile{};
  return {asWriteError(status.error)};
}

DosResult<uint16_t> Dos::readFile(uint16_t handle, std::span<uint8_t> buffer) {
  OpenFile* open = openFileOf(handle);
  if (!open) return DosFailure{DosError::InvalidHandle};
  if (open->access == OpenAccess::Write) return DosFailure{DosError::AccessDenied};
  if (open->device != CharacterDevice::None) return readDevice(*open, buffer.first(clampCount(buffer.size())));
  auto read = open->file->read(buffer.first(clampCount(buffer.size())));
  if (!read.ok()) return DosFailure{asReadError(read.error)};
  return {DosError::None, static_cast<uint16_t>(read.value)};
}

DosResult<uint16_t> Dos::writeFile(uint16_t handle, std::span<const uint8_t> data) {
  data = data.first(clampCount(data.size()));
  if (handle == kStandardOutput || handle == kStandardError) {
    for (uint8_t character : data) displayOutput(character);
    return {DosError::None, static_cast<uint16_t>(data.size())};
  }
  OpenFile* open = openFileOf(handle);
  if (!open) return DosFailure{DosError::InvalidHandle};
  if (open->access == OpenAccess::Read) return DosFailure{DosError::AccessDenied};
  if (open->device != CharacterDevice::None) return writeDevice(*open, data);
  auto written = open->file->write(data);
  if (!written.ok()) return DosFailure{asWriteError(written.error)};
  return {DosError::None, static_cast<uint16_t>(written.value)};
}

// Positions wrap at 4 GB as DOS's 32-bit arithmetic does; a position before
// the start is thus a huge one, at which reads find the end of the file.
DosResult<uint32_t> Dos::seekFile(uint16_t handle, SeekMethod method, int32_t offset) {
  OpenFile* open = openFileOf(handle);
  if (!open) return DosFailure{DosError::InvalidHandle};
  if (method > SeekMethod::FromEnd) return DosFailure{DosError::InvalidFunction};
  if (open->device != CharacterDevice::None) return {DosError::None, 0};
  const uint32_t bases[] = {0, open->file->position(), open->file->sizeBytes()};
  auto seeked = open->file->seek(bases[static_cast<uint8_t>(method)] + static_cast<uint32_t>(offset));
  if (!seeked.ok()) seeked.error = asReadError(seeked.error);
  return seeked;
}

DosStatus Dos::fileDateTime(uint16_t handle, DateTimeFunction function, uint16_t& time, uint16_t& date) {
  OpenFile* open = openFileOf(handle);
  if (!open) return {DosError::InvalidHandle};
  if (function > DateTimeFunction::Set) return {DosError::InvalidFunction};
  if (open->device != CharacterDevice::None) {
    if (function == DateTimeFunction::Set) {
      open->time = time;
      open->date = date;
    } else {
      time = open->time;
      date = open->date;
    }
    return {};
  }
  if (function == DateTimeFunction::Set) return {asWriteError(open->file->setDateTime(time, date).error)};
  DirEntry entry = open->file->entry();
  time = entry.time;
  date = entry.date;
  return {};
}

// A device (80h) is never at an end of input (40h); a file is its drive's.
DosResult<uint16_t> Dos::deviceInformation(uint16_t handle) {
  constexpr uint16_t kNotAtEnd = 0x0040;
  OpenFile* open = openFileOf(handle);
  if (!open) return DosFailure{DosError::InvalidHandle};
  return {DosError::None, open->device != CharacterDevice::None ? static_cast<uint16_t>(kDeviceHandle | kNotAtEnd)
                                                                : uint16_t{open->drive}};
}

DosStatus Dos::deleteFile(const char* path) {
  auto resolved = resolveFile(path);
  if (!resolved.ok()) return {resolved.error};
  if (resolved.value.path.empty()) return {DosError::AccessDenied};
  auto volume = volumeOf(resolved.value.drive);
  if (!volume.ok()) return {volume.error};
  return {asWriteError(volume.value->remove(resolved.value.path).error)};
}

DosStatus Dos::makeDirectory(const char* path) {
  auto resolved = resolveFile(path);
  if (!resolved.ok()) return {resolved.error == DosError::FileNotFound ? DosError::PathNotFound : resolved.error};
  if (resolved.value.path.empty()) return {DosError::AccessDenied};
  auto volume = volumeOf(resolved.value.drive);
  if (!volume.ok()) return {volume.error};
  return {asWriteError(volume.value->makeDirectory(resolved.value.path).error)};
}

DosStatus Dos::changeDirectory(const char* path) {
  auto resolved = resolveFile(path);
  if (!resolved.ok()) return {resolved.error == DosError::InvalidDrive ? resolved.error : DosError::PathNotFound};
  auto volume = volumeOf(resolved.value.drive);
  if (!volume.ok()) return {volume.error};
  if (!resolved.value.path.empty()) {
    auto entry = volume.value->stat(resolved.value.path);
    if (!entry.ok()) return {entry.error == DosError::FileNotFound ? DosError::PathNotFound : asReadError(entry.error)};
    if (!(entry.value.attributes & attr::kDirectory)) return {DosError::PathNotFound};
  }
  std::string text = directoryText(resolved.value.path);
  if (text.size() >= kDosPathBytes) return {DosError::PathNotFound};
  char* current = pc_.machine().drives[resolved.value.drive].currentDirectory;
  std::memset(current, 0, kDosPathBytes);
  std::memcpy(current, text.data(), text.size());
  return {};
}

// A drive on the same image as an earlier drive is named by the earlier
// one; a host folder by the drive whose folder holds it highest up (the
// lowest such drive among equals), through that drive's DOS names of the
// folders between.
DosResult<ResolvedPath> Dos::canonicalPath(ResolvedPath resolved) {
  const MachineState& machine = pc_.machine();
  DriveMedia media = readDriveMedia(machine, resolved.drive);
  if (media.kind != DriveKind::HostDirectory) {
    for (uint8_t earlier = 0; earlier < resolved.drive; ++earlier) {
      if (!sameImage(readDriveMedia(machine, earlier), media)) continue;
      resolved.drive = earlier;
      break;
    }
    return {DosError::None, resolved};
  }
  std::array<std::filesystem::path, kDriveCount> roots;  // each drive's folder looked up once
  RealPaths realPaths;
  for (uint8_t drive = 0; drive < kDriveCount; ++drive)
    roots[drive] = hostRootOf(drive == resolved.drive ? media : readDriveMedia(machine, drive), realPaths);
  const std::filesystem::path& root = roots[resolved.drive];
  if (root.empty()) return {DosError::None, resolved};
  uint8_t best = resolved.drive;
  std::filesystem::path bestRoot = root;
  for (uint8_t drive = 0; drive < kDriveCount; ++drive) {
    const std::filesystem::path& other = roots[drive];
    if (other.empty() || !isWithin(root, other)) continue;
    size_t depth = std::distance(other.begin(), other.end()),
           bestDepth = std::distance(bestRoot.begin(), bestRoot.end());
    if (depth < bestDepth || (depth == bestDepth && drive < best)) {
      best = drive;
      bestRoot = other;
    }
  }
  if (best == resolved.drive) return {DosError::None, resolved};
  auto volume = volumeOf(best);
  if (!volume.ok()) return {DosError::None, resolved};
  std::string between = root.lexically_relative(bestRoot).generic_string();
  auto prefix = volume.value->dosPathOfHostFolder(between == "." ? "" : between);
  if (!prefix.ok()) return {DosError::None, resolved};
  prefix.value.insert(prefix.value.end(), resolved.path.begin(), resolved.path.end());
  return {DosError::None, ResolvedPath{best, prefix.value}};
}

DosStatus Dos::trueName(const char* name, std::span<char, kTrueNameBytes> canonical) {
  auto resolved = resolve(name);
  if (!resolved.ok()) return {resolved.error};
  auto named = canonicalPath(resolved.value);
  if (!named.ok()) return {named.error};
  std::string text =
      std::string(1, static_cast<char>('A' + named.value.drive)) + ":\\" + directoryText(named.value.path);
  if (text.size() >= size_t{kTrueNameBytes}) return {DosError::PathNotFound};
  std::memcpy(canonical.data(), text.c_str(), text.size() + 1);
  return {};
}

DosStatus Dos::currentDirectory(uint8_t drive, std::span<char, kCurrentDirectoryBytes> path) {
  auto number = driveOfNumber(drive);
  if (!number.ok()) return {number.error};
  drives_.checkMedia(number.value);
  const char* current = pc_.machine().drives[number.value].currentDirectory;
  size_t length = strnlen(current, std::min<size_t>(kDosPathBytes, path.size()) - 1);
  std::memcpy(path.data(), current, length);
  path[length] = 0;
  return {};
}

}  // namespace zel
