#include "runtime/platform/hostio/atomicfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>

namespace zel {
namespace {

using Step = FileWriteResult::Step;

constexpr int kCreateAttempts = 64;
constexpr size_t kKeptNameBytes = 200;  // of the target's name in the temporary's: within NAME_MAX (255)

// A descriptor closed at the end of its scope.
class ScopedFd {
 public:
  explicit ScopedFd(int fd) : fd_(fd) {}
  ~ScopedFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  ScopedFd(const ScopedFd&) = delete;
  ScopedFd& operator=(const ScopedFd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

uint64_t randomBits() {
  uint64_t bits = 0;
  if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) == ssize_t(sizeof bits)) return bits;
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return uint64_t(now.tv_nsec) * 0x9E3779B97F4A7C15u ^ uint64_t(now.tv_sec) << 20 ^ uint64_t(::getpid());
}

// ".NAME.0123456789abcdef": hidden, beside the target, not to be guessed.
std::string temporaryName(const std::string& name) {
  char suffix[24];
  std::snprintf(suffix, sizeof suffix, ".%016llx", static_cast<unsigned long long>(randomBits()));
  return "." + name.substr(0, kKeptNameBytes) + suffix;
}

}  // namespace

int createTemporaryBeside(int folder, const std::string& name, std::string& temporary) {
  for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
    temporary = temporaryName(name);
    int fd = ::openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

namespace {

bool writeAll(int fd, std::string_view contents) {
  while (!contents.empty()) {
    ssize_t count = ::write(fd, contents.data(), contents.size());
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) {
      if (count == 0) errno = ENOSPC;
      return false;
    }
    contents.remove_prefix(size_t(count));
  }
  return true;
}

// Writes, syncs (when asked) and closes `fd`; 0, or the errno of the first failure.
int fillAndClose(int fd, std::string_view contents, const FileWriteOptions& options) {
  bool done = ::fchmod(fd, options.mode) == 0 && writeAll(fd, contents);
  if (done) testhook::fileWriteStep();  // written whole, not yet synced or closed
  done = done && (!options.sync || ::fsync(fd) == 0);
  int error = done ? 0 : errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  return error;
}

// Renames `from` to `to` in `folder` unless `to` exists; where the file
// system has no RENAME_NOREPLACE, a hard link does the same.
int renameNoReplace(int folder, const std::string& from, const std::string& to) {
  if (::renameat2(folder, from.c_str(), folder, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
  if (::linkat(folder, from.c_str(), folder, to.c_str(), 0) != 0) return -1;
  ::unlinkat(folder, from.c_str(), 0);
  return 0;
}

}  // namespace

int renameInFolder(int folder, const std::string& from, const std::string& to, bool keepExisting) {
  if (keepExisting) return renameNoReplace(folder, from, to);
  return ::renameat(folder, from.c_str(), folder, to.c_str());
}

std::string FileWriteResult::message(const std::string& path) const {
  std::string reason = std::strerror(error);
  // A folder where the file would go is neither written nor replaced.
  if (error == EISDIR && (failed == Step::Create || failed == Step::Replace))
    return "cannot write " + path + ": it is a folder; name a file";
  // Only a file that was there is left as it was.
  struct stat status {};
  bool there = ::lstat(path.c_str(), &status) == 0;
  std::string kept = there ? " (it is left as it was)" : "";
  switch (failed) {
    case Step::None:
      return path + " is written";
    case Step::OpenFolder:
      return "cannot write " + path + ": its folder: " + reason;
    case Step::Create:
      if (!there) return "cannot write " + path + ": " + reason;
      return "cannot write " + path + ": no new file can be made beside it to take its place: " + reason + kept;
    case Step::Write:
      return "cannot write " + path + ": " + reason + kept;
    case Step::Replace:
      if (error == EEXIST) return path + " exists already";
      return "cannot put " + path + " in place: " + reason + " (it is left as it was)";
    case Step::SyncFolder:
      return path + " is written, but its folder could not be synced: " + reason;
    case Step::OpenTarget:
      return "cannot write into " + path + ": " + reason;
    case Step::SameAsInput:
      return path + " is the file being read; name another output";
  }
  return "cannot write " + path;
}

FileWriteResult writeFileAtomically(const std::string& path, std::string_view contents, FileWriteOptions options) {
  std::filesystem::path target(path);
  std::string name = target.filename().string();
  if (name.empty() || name == "." || name == "..") return {Step::Create, EISDIR};
  std::string folderPath = target.has_parent_path() ? target.parent_path().string() : std::string(".");
  ScopedFd folder(::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() < 0) return {Step::OpenFolder, errno};
  std::string temporary;
  int fd = createTemporaryBeside(folder.get(), name, temporary);
  if (fd < 0) return {Step::Create, errno};
  testhook::fileWriteStep();  // the temporary file made, empty
  if (int error = fillAndClose(fd, contents, options)) {
    ::unlinkat(folder.get(), temporary.c_str(), 0);
    return {Step::Write, error};
  }
  testhook::fileWriteStep();  // the temporary file whole and closed, not in place
  int renamed = renameInFolder(folder.get(), temporary, name, options.keepExisting);
  if (renamed != 0) {
    int error = errno;
    ::unlinkat(folder.get(), temporary.c_str(), 0);
    return {Step::Replace, error};
  }
  testhook::fileWriteStep();  // the new file in place, its folder not synced
  // A file system that cannot sync a folder (EINVAL) has nothing to sync.
  if (options.sync && ::fsync(folder.get()) != 0 && errno != EINVAL) return {Step::SyncFolder, errno};
  return {};
}

void removeLeftoverTemporaries(const std::string& path) {
  std::filesystem::path target(path);
  std::string prefix = "." + target.filename().string().substr(0, kKeptNameBytes) + ".";
  std::string folder = target.parent_path().empty() ? std::string(".") : target.parent_path().string();
  DIR* listing = ::opendir(folder.c_str());
  if (!listing) return;
  while (const struct ::dirent* entry = ::readdir(listing)) {
    std::string_view name(entry->d_name);
    bool ours = name.size() == prefix.size() + 16 && name.substr(0, prefix.size()) == prefix &&
                name.substr(prefix.size()).find_first_not_of("0123456789abcdef") == std::string_view::npos;
    if (ours) ::unlinkat(::dirfd(listing), entry->d_name, 0);
  }
  ::closedir(listing);
}

// Test hook -------------------------------------------------------------------

namespace testhook {
namespace {

// Steps left before the kill; 0: the hook is off.
uint64_t& fileStepsLeft() {
  static uint64_t left = [] {
    const char* text = std::getenv("ZELUT_KILL_AT_FILE_STEP");
    return text ? std::strtoull(text, nullptr, 10) : 0;
  }();
  return left;
}

}  // namespace

void fileWriteStep() {
  if (uint64_t& left = fileStepsLeft(); left != 0 && --left == 0) ::raise(SIGKILL);
}

}  // namespace testhook

}  // namespace zel
