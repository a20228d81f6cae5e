#include "runtime/platform/hostio/useroutput.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <filesystem>

namespace zel {
namespace {

using Step = FileWriteResult::Step;

constexpr int kMostLinks = 40;  // as the kernel follows at most

std::string parentOf(const std::string& path) {
  std::filesystem::path parent = std::filesystem::path(path).parent_path();
  return parent.empty() ? std::string(".") : parent.string();
}

// The name a write through `path` makes or replaces: `path` with the links
// at its end followed. Empty, with `error` set, for a loop of links.
std::string followLinks(std::string path, int& error) {
  for (int hop = 0; hop < kMostLinks; ++hop) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    std::string text(size_t(info.st_size > 0 ? info.st_size : 256) + 1, '\0');
    ssize_t length = ::readlink(path.c_str(), text.data(), text.size());
    if (length < 0 || size_t(length) >= text.size()) {
      error = length < 0 ? errno : ENAMETOOLONG;
      return "";
    }
    text.resize(size_t(length));
    path = text.starts_with('/') ? text : parentOf(path) + "/" + text;
  }
  error = ELOOP;
  return "";
}

bool sameFile(const std::string& one, const std::string& other) {
  struct stat first {};
  struct stat second {};
  return !other.empty() && ::stat(one.c_str(), &first) == 0 && ::stat(other.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

mode_t newFileMode() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

int64_t nowMs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1'000'000;
}

}  // namespace

UserOutput::UserOutput(const std::string& path, OutputOptions options) : path_(path), options_(std::move(options)) {
  if (sameFile(path_, options_.input)) {
    result_ = {Step::SameAsInput, 0};
    return;
  }
  struct stat info {};
  bool exists = ::stat(path_.c_str(), &info) == 0;
  if (exists && S_ISDIR(info.st_mode)) {
    result_ = {Step::Create, EISDIR};
    return;
  }
  if (exists && !S_ISREG(info.st_mode)) {
    openDevice();
    return;
  }
  int error = 0;
  std::string target = followLinks(path_, error);
  if (target.empty()) {
    result_ = {Step::Create, error};
    return;
  }
  mode_ = exists ? info.st_mode & 07777 : newFileMode();
  openTemporary(target);
}

UserOutput::~UserOutput() {
  if (fd_ >= 0) ::close(fd_);
  if (folderFd_ >= 0 && !temporary_.empty()) ::unlinkat(folderFd_, temporary_.c_str(), 0);
  if (folderFd_ >= 0) ::close(folderFd_);
}

// Written into as `>` would: from the start, never replaced.
void UserOutput::openDevice() {
  fd_ = ::open(path_.c_str(), O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC);
  if (fd_ < 0) result_ = {Step::OpenTarget, errno};
}

void UserOutput::openTemporary(const std::string& target) {
  std::filesystem::path name = std::filesystem::path(target).filename();
  if (name.empty() || name == "." || name == "..") {
    result_ = {Step::Create, EISDIR};
    return;
  }
  targetName_ = name.string();
  folderFd_ = ::open(parentOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd_ < 0) {
    result_ = {Step::OpenFolder, errno};
    return;
  }
  fd_ = createTemporaryBeside(folderFd_, targetName_, temporary_);
  if (fd_ < 0) {
    result_ = {Step::Create, errno};
    temporary_.clear();
  }
}

bool UserOutput::write(std::span<const uint8_t> bytes) {
  while (ok() && !bytes.empty()) {
    ssize_t written = ::write(fd_, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) result_ = {Step::Write, written == 0 ? ENOSPC : errno};
    if (written > 0) bytes = bytes.subspan(size_t(written));
  }
  return ok();
}

const FileWriteResult& UserOutput::finish() {
  if (fd_ < 0) return result_;
  bool replacing = !temporary_.empty();
  if (ok() && replacing && (::fchmod(fd_, mode_) != 0 || ::fsync(fd_) != 0)) result_ = {Step::Write, errno};
  if (::close(fd_) != 0 && ok()) result_ = {replacing ? Step::Write : Step::OpenTarget, errno};
  fd_ = -1;
  if (!ok() || !replacing) return result_;
  if (renameInFolder(folderFd_, temporary_, targetName_, options_.keepExisting) != 0) {
    result_ = {Step::Replace, errno};
    return result_;
  }
  temporary_.clear();
  if (::fsync(folderFd_) != 0 && errno != EINVAL) result_ = {Step::SyncFolder, errno};
  return result_;
}

void UserOutput::finishFromSignalHandler() const {
  if (fd_ < 0 || temporary_.empty() || !ok()) return;
  // The process ends right after: there is no one to tell of a failure.
  (void)!::fchmod(fd_, mode_);
  (void)!::fsync(fd_);
  (void)!::renameat(folderFd_, temporary_.c_str(), folderFd_, targetName_.c_str());
}

std::string UserOutput::message() const { return result_.message(path_); }

FileWriteResult writeUserFile(const std::string& path, std::string_view contents, OutputOptions options) {
  UserOutput output(path, std::move(options));
  output.write(contents);
  return output.finish();
}

int AppendFile::open(const std::string& path) {
  close();
  struct stat info {};
  bool special = ::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode);
  if (special && S_ISDIR(info.st_mode)) return EISDIR;
  int flags = O_WRONLY | O_APPEND | O_NOCTTY | O_CLOEXEC | (special ? O_NONBLOCK : O_CREAT);
  fd_ = ::open(path.c_str(), flags, newFileMode());
  if (fd_ < 0) return errno;
  regular_ = !special;
  return 0;
}

namespace {

// SIGPIPE blocked while a FIFO is written, and one that a reader's end
// raised taken back: EPIPE is the failure, not the end of the program.
class PipeSignalHeld {
 public:
  explicit PipeSignalHeld(bool hold) : held_(hold) {
    sigemptyset(&pipeSignal_);
    sigaddset(&pipeSignal_, SIGPIPE);
    if (held_) pthread_sigmask(SIG_BLOCK, &pipeSignal_, &before_);
  }
  ~PipeSignalHeld() {
    if (!held_) return;
    timespec none{};
    while (sigtimedwait(&pipeSignal_, nullptr, &none) == SIGPIPE) {
    }
    pthread_sigmask(SIG_SETMASK, &before_, nullptr);
  }
  PipeSignalHeld(const PipeSignalHeld&) = delete;
  PipeSignalHeld& operator=(const PipeSignalHeld&) = delete;

 private:
  bool held_;
  sigset_t pipeSignal_, before_;
};

}  // namespace

int writeIntoDescriptor(int fd, std::string_view bytes) {
  PipeSignalHeld held(true);
  while (!bytes.empty()) {
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return written == 0 ? ENOSPC : errno;
    bytes.remove_prefix(size_t(written));
  }
  return 0;
}

int AppendFile::append(std::span<const uint8_t> bytes, int deadlineMs) {
  if (fd_ < 0) return EBADF;
  PipeSignalHeld held(!regular_);
  off_t before = regular_ ? ::lseek(fd_, 0, SEEK_END) : 0;
  int64_t deadline = nowMs() + deadlineMs;
  int error = 0;
  while (!bytes.empty() && error == 0) {
    ssize_t written = ::write(fd_, bytes.data(), bytes.size());
    if (written > 0) {
      bytes = bytes.subspan(size_t(written));
      deadline = nowMs() + deadlineMs;
    } else if (written < 0 && errno == EAGAIN) {
      pollfd ready{fd_, POLLOUT, 0};
      int64_t left = deadline - nowMs();
      if (left <= 0 || ::poll(&ready, 1, int(left)) == 0) error = ETIMEDOUT;
    } else if (written == 0 || errno != EINTR) {
      error = written == 0 ? ENOSPC : errno;
    }
  }
  // What a failed append wrote of itself goes again; a file that cannot be
  // cut back is told of by the failure of the append already.
  if (error != 0 && regular_ && before >= 0) static_cast<void>(::ftruncate(fd_, before));
  return error;
}

int AppendFile::close() {
  if (fd_ < 0) return 0;
  int error = ::close(fd_) != 0 ? errno : 0;
  fd_ = -1;
  return error;
}

}  // namespace zel
