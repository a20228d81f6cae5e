#include "runtime/platform/volume/host/hostfile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "runtime/platform/volume/host/dosattrib.h"
#include "runtime/platform/volume/host/dostime.h"

namespace zel {

namespace {

constexpr uint8_t kStoredAttributes = attr::kHidden | attr::kSystem | attr::kArchive;

DosError errorOfWrite(int errorNumber) {
  if (errorNumber == EBADF) return DosError::AccessDenied;
  if (errorNumber == EROFS) return DosError::WriteProtected;
  return DosError::WriteFault;
}

}  // namespace

uint8_t defaultHostAttributes(std::string_view hostName, bool isDirectory) {
  uint8_t attributes = isDirectory ? 0 : attr::kArchive;
  if (!hostName.empty() && hostName[0] == '.') attributes |= attr::kHidden;
  return attributes;
}

uint8_t hostAttributes(std::optional<uint32_t> stored, const struct stat& info, std::string_view hostName) {
  bool isDirectory = S_ISDIR(info.st_mode);
  uint8_t attributes =
      stored ? static_cast<uint8_t>(*stored & kStoredAttributes) : defaultHostAttributes(hostName, isDirectory);
  if (isDirectory) attributes |= attr::kDirectory;
  if (!isDirectory && (info.st_mode & S_IWUSR) == 0) attributes |= attr::kReadOnly;
  return attributes;
}

DirEntry hostDirEntry(int fd, const FcbName& name, std::string_view hostName) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    DirEntry entry;
    entry.name = name;
    return entry;
  }
  return hostDirEntry(readDosAttrib(fd), info, name, hostName);
}

DirEntry hostDirEntry(std::optional<uint32_t> stored, const struct stat& info, const FcbName& name,
                      std::string_view hostName) {
  DirEntry entry;
  entry.name = name;
  entry.attributes = hostAttributes(stored, info, hostName);
  PackedDateTime stamp = dosDateTimeOf(info.st_mtim.tv_sec);
  entry.time = stamp.time;
  entry.date = stamp.date;
  if (!S_ISDIR(info.st_mode))
    entry.sizeBytes = static_cast<uint32_t>(std::min<uint64_t>(static_cast<uint64_t>(info.st_size), kMaxDosFileBytes));
  return entry;
}

int storeHostAttributes(int fd, std::string_view hostName, bool isDirectory, uint8_t attributes) {
  uint8_t wanted = attributes & kStoredAttributes;
  std::optional<uint32_t> stored = readDosAttrib(fd);
  if (!stored && wanted == defaultHostAttributes(hostName, isDirectory)) return 0;
  uint32_t value = wanted | (attributes & attr::kReadOnly) | (isDirectory ? attr::kDirectory : 0);
  if (stored && *stored == value) return 0;
  int failure = writeDosAttrib(fd, value);
  return failure == ENOTSUP ? 0 : failure;
}

void dateByClock(int fd, const DosClock& clock) {
  if (!clock) return;
  auto [time, date] = clock();
  timespec times[2] = {{0, UTIME_OMIT}, {secondsOf(PackedDateTime{time, date}), 0}};
  ::futimens(fd, times);  // a file system without mtimes keeps its own
}

HostFile::HostFile(UniqueFd fd, OpenAccess access, const FcbName& name, std::string hostName, DosClock clock)
    : fd_(std::move(fd)), access_(access), name_(name), hostName_(std::move(hostName)), clock_(std::move(clock)) {}

HostFile::~HostFile() {
  if (fd_.valid() && dateDue_) dateChange();
}

DosResult<uint32_t> HostFile::read(std::span<uint8_t> buffer) {
  if (!fd_.valid()) return DosFailure{DosError::InvalidHandle};
  if (access_ == OpenAccess::Write) return DosFailure{DosError::AccessDenied};
  size_t done = 0;
  while (done < buffer.size()) {
    ssize_t count = ::pread(fd_.get(), buffer.data() + done, buffer.size() - done,
                            static_cast<off_t>(positionBytes_) + static_cast<off_t>(done));
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return DosFailure{DosError::ReadFault};
    if (count == 0) break;
    done += static_cast<size_t>(count);
  }
  positionBytes_ += static_cast<uint32_t>(done);
  return {DosError::None, static_cast<uint32_t>(done)};
}

DosResult<uint32_t> HostFile::write(std::span<const uint8_t> data) {
  if (!fd_.valid()) return DosFailure{DosError::InvalidHandle};
  if (access_ == OpenAccess::Read) return DosFailure{DosError::AccessDenied};
  markArchive();
  writtenSinceDate_ = true;
  if (data.empty()) {
    auto truncated = truncateHere();
    if (truncated.ok()) dateDue_ = true;
    return truncated;
  }
  size_t room = static_cast<size_t>(std::min<uint64_t>(data.size(), kMaxDosFileBytes - positionBytes_));
  size_t done = 0;
  while (done < room) {
    ssize_t count = ::pwrite(fd_.get(), data.data() + done, room - done,
                             static_cast<off_t>(positionBytes_) + static_cast<off_t>(done));
    if (count < 0 && errno == EINTR) continue;
    if (count < 0 && (errno == ENOSPC || errno == EFBIG || errno == EDQUOT)) break;  // disk full: fewer bytes
    if (count < 0) return DosFailure{errorOfWrite(errno)};
    done += static_cast<size_t>(count);
  }
  positionBytes_ += static_cast<uint32_t>(done);
  if (done > 0) dateDue_ = true;
  return {DosError::None, static_cast<uint32_t>(done)};
}

void HostFile::dateChange() const {
  dateDue_ = false;
  if (!setSeconds_) {
    dateByClock(fd_.get(), clock_);
    return;
  }
  timespec times[2] = {{0, UTIME_OMIT}, {*setSeconds_, 0}};
  ::futimens(fd_.get(), times);
}

DosResult<uint32_t> HostFile::truncateHere() {
  if (::ftruncate(fd_.get(), static_cast<off_t>(positionBytes_)) != 0) return DosFailure{errorOfWrite(errno)};
  return {DosError::None, 0};
}

void HostFile::markArchive() {
  if (archiveMarked_) return;
  std::optional<uint32_t> stored = readDosAttrib(fd_.get());
  // A bit that could not be set is tried again at the next write: a changed
  // file never reads as backed up.
  archiveMarked_ =
      !stored || (*stored & attr::kArchive) != 0 || writeDosAttrib(fd_.get(), *stored | attr::kArchive) == 0;
}

DosResult<uint32_t> HostFile::seek(uint32_t positionBytes) {
  if (!fd_.valid()) return DosFailure{DosError::InvalidHandle};
  positionBytes_ = positionBytes;
  return {DosError::None, positionBytes_};
}

uint32_t HostFile::sizeBytes() const {
  struct stat info {};
  if (!fd_.valid() || ::fstat(fd_.get(), &info) != 0) return 0;
  return static_cast<uint32_t>(std::min<uint64_t>(static_cast<uint64_t>(info.st_size), kMaxDosFileBytes));
}

DirEntry HostFile::entry() const {
  if (!fd_.valid()) return DirEntry{name_};
  if (dateDue_) dateChange();
  return hostDirEntry(fd_.get(), name_, hostName_);
}

std::optional<StoredFileId> HostFile::identity() const {
  struct stat info {};
  if (!fd_.valid() || ::fstat(fd_.get(), &info) != 0) return std::nullopt;
  return StoredFileId{info.st_dev, info.st_ino};
}

DosStatus HostFile::setDateTime(uint16_t time, uint16_t date) {
  if (!fd_.valid()) return DosStatus{DosError::InvalidHandle};
  setSeconds_ = secondsOf(PackedDateTime{time, date});
  writtenSinceDate_ = false;
  dateDue_ = false;
  timespec times[2] = {{0, UTIME_OMIT}, {*setSeconds_, 0}};
  if (::futimens(fd_.get(), times) != 0) return DosStatus{DosError::AccessDenied};
  return {};
}

DosStatus HostFile::close() {
  if (!fd_.valid()) return DosStatus{DosError::InvalidHandle};
  if (dateDue_ || (setSeconds_ && writtenSinceDate_)) dateChange();
  fd_.reset();
  return {};
}

}  // namespace zel
