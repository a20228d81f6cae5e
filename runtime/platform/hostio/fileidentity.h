#pragma once
// What a host file is at one moment: which file (device and inode), its
// size, and when its bytes and its inode last changed (nanoseconds). Two
// readings differ when anyone wrote, cut, replaced or touched the file in
// between. The kernel stamps a change with its clock tick unless the file's
// times were read since the last change (as a reading here does), so a
// change made right after a reading always shows; on file systems with
// coarse times of their own (FAT, some network file systems) two changes
// within one tick can look alike.
#include <sys/stat.h>

#include <ctime>
#include <string>

#include "runtime/platform/internals.h"

namespace zel {

struct FileIdentity {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t sizeBytes = 0;
  timespec modified{};
  timespec changed{};

  static FileIdentity of(const struct stat& st) {
    return {true, st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
  }
  // The file `path` names now; not existing when it names none.
  static FileIdentity ofPath(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? of(st) : FileIdentity{};
  }
  // The file open on `fd`.
  static FileIdentity ofDescriptor(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? of(st) : FileIdentity{};
  }
  bool sameFile(const FileIdentity& other) const {
    return exists == other.exists && device == other.device && inode == other.inode;
  }
  bool operator==(const FileIdentity& other) const {
    return sameFile(other) && sizeBytes == other.sizeBytes && modified.tv_sec == other.modified.tv_sec &&
           modified.tv_nsec == other.modified.tv_nsec && changed.tv_sec == other.changed.tv_sec &&
           changed.tv_nsec == other.changed.tv_nsec;
  }
};

// What a device last saw of its file, and whether it wrote the file since.
// Its own writes are told from another process's by time: a change stamped
// no later than the end of the device's last write is its own. A reading
// after each write would tell them apart exactly, but it makes the kernel
// stamp every later write finely, which doubles the cost of a write; the
// price here is that another process's change in the clock tick after the
// device's last write (a few milliseconds, while the PC writes) can pass
// for the device's own.
class FileWatch {
 public:
  // The file as seen now, with no write of the device's own since.
  void saw(const FileIdentity& now) {
    seen_ = now;
    wrote_ = false;
  }
  // After each write of the device's own (a clock read, no system call).
  void wrote() {
    clock_gettime(CLOCK_REALTIME, &lastWrite_);
    wrote_ = true;
  }
  // True when the file as it is `now` differs from what the device saw in a
  // way its own writes since do not explain; otherwise `now` is what it saw.
  bool changedBehind(const FileIdentity& now) {
    if (now == seen_) return false;
    bool own = wrote_ && now.sameFile(seen_) && notAfter(now.modified, lastWrite_) && notAfter(now.changed, lastWrite_);
    if (own) saw(now);
    return !own;
  }
  const FileIdentity& seen() const { return seen_; }

 private:
  static bool notAfter(const timespec& a, const timespec& b) {
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec <= b.tv_nsec);
  }
  FileIdentity seen_;
  bool wrote_ = false;
  timespec lastWrite_{};
};

}  // namespace zel
