#include "runtime/platform/media/mediahold.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "runtime/platform/hostio/fileidentity.h"
#include "runtime/platform/machine/machine.h"

namespace zel {
namespace {

// The image's bytes are locked below this offset; a holder's pid byte lies
// at this offset plus its pid, far past any file.
constexpr off_t kPidBase = off_t{1} << 62;
constexpr int kMostHoldersLooked = 64;

bool setLock(int fd, short type, off_t start, off_t length) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = start;
  lock.l_len = length;
  return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// The first lock from `start` on that stops a write lock of `fd`; l_type
// F_UNLCK when there is none.
struct flock conflictFrom(int fd, off_t start, off_t length) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = start;
  lock.l_len = length;
  if (::fcntl(fd, F_OFD_GETLK, &lock) != 0) lock.l_type = F_UNLCK;
  return lock;
}

// The PC directory that a machine record names, read through `path`
// (/proc/PID/fd/N).
std::string pcDirectoryInRecord(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  char magic[sizeof kMachineMagic] = {};
  uint32_t size = 0;
  char directory[kHostPathBytes] = {};
  bool read = ::pread(fd, magic, sizeof magic, 0) == ssize_t(sizeof magic) &&
              ::pread(fd, &size, sizeof size, offsetof(MachineState, sizeBytes)) == ssize_t(sizeof size) &&
              std::memcmp(magic, kMachineMagic, sizeof magic) == 0 && size == sizeof(MachineState) &&
              ::pread(fd, directory, sizeof directory, offsetof(MachineState, pcDirectory)) > 0;
  ::close(fd);
  return read ? std::string(directory, strnlen(directory, sizeof directory)) : std::string();
}

// What another process's open descriptors tell of it: the directory of
// the PC it runs (its open lock file in the PC's directory, else the one
// its machine record names) and whether it has the machine record `record`
// open. Nothing when they cannot be seen (another user's process).
struct ProcessLook {
  std::string pcDirectory;
  bool sharesRecord = false;
};

ProcessLook lookAt(int pid, const FileIdentity& record) {
  std::string folder = "/proc/" + std::to_string(pid) + "/fd";
  ProcessLook look;
  DIR* descriptors = ::opendir(folder.c_str());
  if (!descriptors) return look;
  std::string recordPath;
  while (dirent* entry = ::readdir(descriptors)) {
    if (entry->d_name[0] == '.') continue;
    std::string link = folder + "/" + entry->d_name;
    std::error_code error;
    std::filesystem::path target = std::filesystem::read_symlink(link, error);
    if (error) continue;
    if (target.filename() == "machine.lock") look.pcDirectory = target.parent_path().string();
    if (target.string().rfind("/memfd:zelut-machine", 0) != 0) continue;
    if (recordPath.empty()) recordPath = link;
    if (record.exists && FileIdentity::ofPath(link).sameFile(record)) look.sharesRecord = true;
  }
  ::closedir(descriptors);
  if (look.pcDirectory.empty() && !recordPath.empty()) look.pcDirectory = pcDirectoryInRecord(recordPath);
  return look;
}

// The first holder of `fd`'s file that is neither this process nor one on
// the machine record `ownRecord` (this PC's EXEC parents and children).
std::optional<MediaHolder> otherHolder(int fd, const FileIdentity& ownRecord) {
  if (conflictFrom(fd, 0, kPidBase).l_type == F_UNLCK) return std::nullopt;
  off_t from = kPidBase;
  for (int looked = 0; looked < kMostHoldersLooked; ++looked) {
    struct flock lock = conflictFrom(fd, from, 0);
    if (lock.l_type == F_UNLCK) return std::nullopt;
    int pid = static_cast<int>(lock.l_start - kPidBase);
    from = lock.l_start + 1;
    if (pid == ::getpid()) continue;
    ProcessLook look = lookAt(pid, ownRecord);
    if (!look.sharesRecord) return MediaHolder{pid, look.pcDirectory};
  }
  return std::nullopt;
}

}  // namespace

std::optional<MediaHolder> mediaHolderOf(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  std::optional<MediaHolder> holder = otherHolder(fd, FileIdentity{});
  ::close(fd);
  return holder;
}

namespace {

// The name a process runs under ("zelut" for a disk command, the program's
// name for a PC's program); empty when it cannot be read.
std::string processName(int pid) {
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

}  // namespace

std::string holderWords(const MediaHolder& holder) {
  std::string pid = std::to_string(holder.pid);
  if (!holder.pcDirectory.empty()) return "in use by the PC in " + holder.pcDirectory + ", pid " + pid;
  // No PC's machine: a zelut command at work on it (disk import, format), or
  // a PC whose folder cannot be told.
  std::string name = processName(holder.pid);
  return "in use by pid " + pid + (name.empty() ? std::string() : " (" + name + ")");
}

std::string describeMediaHolder(const std::string& path, const std::string& ownPcDirectory) {
  std::optional<MediaHolder> holder = mediaHolderOf(path);
  if (!holder) return {};
  std::error_code error;
  if (!ownPcDirectory.empty() && !holder->pcDirectory.empty() &&
      std::filesystem::equivalent(holder->pcDirectory, ownPcDirectory, error))
    return {};
  return holderWords(*holder);
}

// ImageLock --------------------------------------------------------------------

ImageLock::ImageLock(const std::string& path, bool write) {
  int fd = ::open(path.c_str(), (write ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    error_ = errno;
    return;
  }
  short type = write ? F_WRLCK : F_RDLCK;
  if (setLock(fd, type, 0, kPidBase) && setLock(fd, type, kPidBase + ::getpid(), 1)) {
    fd_ = fd;
    return;
  }
  std::optional<MediaHolder> holder = otherHolder(fd, FileIdentity{});
  heldBy_ = holder ? holderWords(*holder) : std::string("in use by another PC");
  ::close(fd);
}

ImageLock::~ImageLock() {
  if (fd_ >= 0) ::close(fd_);  // the description's locks go with it
}

// MediaHolds -------------------------------------------------------------------

bool holdAsWriter(int fd) {
  return setLock(fd, F_WRLCK, 0, kPidBase) && setLock(fd, F_WRLCK, kPidBase + ::getpid(), 1);
}

MediaHolds::MediaHolds(const MachineState& machine, int machineFd)
    : machine_(machine), record_(machineFd >= 0 ? FileIdentity::ofDescriptor(machineFd) : FileIdentity{}) {}

MediaHolds::~MediaHolds() {
  for (Hold& hold : holds_) release(hold);
}

void MediaHolds::release(Hold& hold) {
  if (hold.fd >= 0) ::close(hold.fd);  // the description's locks go with it
  hold = Hold{};
}

// A descriptor of its own for the lock, a write lock where the PC may
// write the image, a read lock where it will not (the diskette is
// write-protected, or the file read-only to the user), or the holder that
// stops it. A conflict with this PC's own holds alone (an
// EXEC parent's, which waits for this process) is no conflict: the image
// is this PC's already.
void MediaHolds::take(Hold& hold) {
  int fd = hold.readOnly ? -1 : ::open(hold.path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  short type = F_WRLCK;
  if (fd < 0 && (hold.readOnly || errno != ENOENT)) {
    fd = ::open(hold.path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    type = F_RDLCK;
  }
  hold.waiting = fd < 0 && errno == ENOENT;
  if (fd < 0) return;
  if (setLock(fd, type, 0, kPidBase) && setLock(fd, type, kPidBase + ::getpid(), 1)) {
    hold.fd = fd;
    return;
  }
  if (std::optional<MediaHolder> holder = otherHolder(fd, record_)) hold.heldBy = holderWords(*holder);
  ::close(fd);
}

// Every hold whose drive saw other media is let go before any is taken, so
// that an image moved from one drive to another is held again at once.
void MediaHolds::update() {
  bool moved[kDriveCount] = {};
  for (int drive = 0; drive < kDriveCount; ++drive) {
    Hold& hold = holds_[drive];
    moved[drive] = !hold.known || hold.mediaChanges != readMediaChanges(machine_, drive);
    if (moved[drive]) release(hold);
  }
  for (int drive = 0; drive < kDriveCount; ++drive) {
    Hold& hold = holds_[drive];
    if (!moved[drive]) {
      if (hold.waiting) take(hold);  // a new diskette's image made since
      continue;
    }
    DriveMedia media = readDriveMedia(machine_, drive);
    hold.known = true;
    hold.mediaChanges = media.mediaChanges;
    bool image = media.kind == DriveKind::Diskette || media.kind == DriveKind::DiskImage;
    if (!image || media.path.empty()) continue;
    hold.path = media.path;
    hold.readOnly = media.writeProtected;
    take(hold);
  }
}

bool MediaHolds::mayWrite(int drive) {
  update();
  return drive < 0 || drive >= kDriveCount || holds_[drive].heldBy.empty();
}

void MediaHolds::tellRefusal(int drive) {
  if (drive < 0 || drive >= kDriveCount) return;
  Hold& hold = holds_[drive];
  if (hold.heldBy.empty() || hold.readOnly || hold.told || !notice_) return;  // a protected diskette says so itself
  hold.told = true;
  std::string letter(1, static_cast<char>('A' + drive));
  std::string name = std::filesystem::path(hold.path).filename().string();
  notice_("Drive " + letter + ":", letter + ": " + name + " is " + hold.heldBy +
                                       ".\nThis PC can read it, but it writes nothing on it: writes fail as "
                                       "on a write-protected diskette.");
}

}  // namespace zel
