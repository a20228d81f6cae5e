#include "runtime/platform/volume/host/hostvolume.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "runtime/platform/volume/host/dosattrib.h"
#include "runtime/platform/volume/host/hostfile.h"
#include "runtime/platform/volume/host/hostgeometry.h"

namespace zel {

namespace {

struct ErrnoError {
  int errorNumber;
  DosError error;
};

// How host failures read to DOS callers; anything else is AccessDenied.
constexpr ErrnoError kErrnoErrors[] = {
    {ENOENT, DosError::FileNotFound},     {ENOTDIR, DosError::PathNotFound},    {EROFS, DosError::WriteProtected},
    {EMFILE, DosError::TooManyOpenFiles}, {ENFILE, DosError::TooManyOpenFiles}, {EIO, DosError::GeneralFailure},
};

DosError dosErrorOf(int errorNumber) {
  for (const ErrnoError& known : kErrnoErrors)
    if (known.errorNumber == errorNumber) return known.error;
  return DosError::AccessDenied;
}

DosStatus statusOfErrno(int errorNumber) { return DosStatus{dosErrorOf(errorNumber)}; }

int openFlagsOf(OpenAccess access) {
  switch (access) {
    case OpenAccess::Read:
      return O_RDONLY;
    case OpenAccess::Write:
      return O_WRONLY;
    case OpenAccess::ReadWrite:
      break;
  }
  return O_RDWR;
}

bool ownerWritable(int fd) {
  struct stat info {};
  return ::fstat(fd, &info) == 0 && (info.st_mode & S_IWUSR) != 0;
}

// Reads the visible entries of an open directory: regular files and
// directories only (no symlinks, devices, FIFOs, sockets).
std::vector<NamedEntry> readEntries(int directoryFd) {
  std::vector<NamedEntry> entries;
  DIR* stream = ::fdopendir(directoryFd);
  if (stream == nullptr) {
    ::close(directoryFd);
    return entries;
  }
  while (const struct ::dirent* item = ::readdir(stream)) {
    std::string name = item->d_name;
    if (name == "." || name == "..") continue;
    unsigned char type = item->d_type;
    struct stat info {};
    if (type == DT_UNKNOWN && ::fstatat(::dirfd(stream), item->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0)
      type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISREG(info.st_mode) ? DT_REG : DT_UNKNOWN;
    if (type == DT_REG || type == DT_DIR) entries.push_back(NamedEntry{name, {}, type == DT_DIR});
  }
  ::closedir(stream);
  return entries;
}

// Sets the read-only bit (the owner's write permission) and the stored
// attributes; a file stays writable while the xattr is written, since user
// xattrs need write permission. Fails when the mode cannot be read or
// changed or the attributes cannot be stored; a file system without
// extended attributes keeps read-only alone.
DosStatus applyAttributes(int fd, std::string_view hostName, bool isDirectory, uint8_t attributes) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return statusOfErrno(errno);
  mode_t permissions = info.st_mode & 07777;
  if (!isDirectory && ::fchmod(fd, permissions | S_IWUSR) != 0) return statusOfErrno(errno);
  int storeFailure = storeHostAttributes(fd, hostName, isDirectory, attributes);
  bool readOnly = (attributes & attr::kReadOnly) != 0;
  if (!isDirectory && ::fchmod(fd, readOnly ? permissions & ~S_IWUSR : permissions | S_IWUSR) != 0)
    return statusOfErrno(errno);
  return storeFailure == 0 ? DosStatus{} : statusOfErrno(storeFailure);
}

// Removes the file `hostName` just made in `directory` (a create that
// failed after making it); a file that cannot be removed stays, empty.
void removeNewFile(int rootFd, const std::string& directory, const std::string& hostName) {
  HostOpen parent = openChecked(rootFd, directory, O_RDONLY, HostKind::Directory);
  if (parent.ok()) ::unlinkat(parent.fd.get(), hostName.c_str(), 0);
}

// Renames without replacing anything at the target (a hidden symlink,
// FIFO or device included).
DosStatus moveEntry(int sourceDirFd, const std::string& name, int targetDirFd, const std::string& newName) {
  if (::renameat2(sourceDirFd, name.c_str(), targetDirFd, newName.c_str(), RENAME_NOREPLACE) == 0) return {};
  if (errno != EINVAL && errno != ENOSYS)
    return DosStatus{errno == ENOENT ? DosError::FileNotFound : DosError::AccessDenied};
  struct stat info {};  // a file system without RENAME_NOREPLACE
  bool taken = ::fstatat(targetDirFd, newName.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
  if (taken || ::renameat(sourceDirFd, name.c_str(), targetDirFd, newName.c_str()) != 0)
    return DosStatus{DosError::AccessDenied};
  return {};
}

int64_t nanosecondsOf(const timespec& time) { return int64_t{time.tv_sec} * 1000000000 + time.tv_nsec; }

template <typename Scan>
bool sameSource(const Scan& a, const Scan& b) {
  return a.device == b.device && a.inode == b.inode && a.modifiedNs == b.modifiedNs && a.changedNs == b.changedNs &&
         a.mapRevision == b.mapRevision;
}

uint32_t serialNumberOf(int rootFd) {
  struct stat info {};
  if (::fstat(rootFd, &info) != 0) return 0;
  uint64_t mixed = (static_cast<uint64_t>(info.st_dev) * 0x9E3779B97F4A7C15ull) ^ info.st_ino;
  return static_cast<uint32_t>(mixed ^ (mixed >> 32));
}

// The directory entry of `entry` in the directory open as `directoryFd`;
// nullopt when it vanished, changed kind, or is neither file nor directory.
std::optional<DirEntry> describeAt(int directoryFd, const NamedEntry& entry) {
  struct stat info {};
  if (::fstatat(directoryFd, entry.hostName.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  if (S_ISDIR(info.st_mode) != entry.isDirectory || !(S_ISDIR(info.st_mode) || S_ISREG(info.st_mode)))
    return std::nullopt;
  return hostDirEntry(readDosAttribAt(directoryFd, entry.hostName), info, entry.shortName, entry.hostName);
}

}  // namespace

DosResult<std::unique_ptr<HostVolume>> HostVolume::open(const std::string& hostRoot, HostVolumeOptions options) {
  UniqueFd root(::open(hostRoot.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!root.valid()) return DosFailure{DosError::PathNotFound};
  return {DosError::None, std::unique_ptr<HostVolume>(new HostVolume(std::move(root), std::move(options)))};
}

HostVolume::HostVolume(UniqueFd root, HostVolumeOptions options)
    : root_(std::move(root)), options_(std::move(options)), names_(options_.nameMapFile) {}

// Whether the earlier scan of `directory` still holds, judged by one look at
// the directory's inode. The path was resolved through a confined open when
// it was scanned; what a look by path sees only decides whether to scan again.
bool HostVolume::scanStillHolds(const std::string& directory, const CachedScan& cached) {
  struct stat info {};
  const char* path = directory.empty() ? "." : directory.c_str();
  if (::fstatat(root_.get(), path, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(info.st_mode)) return false;
  CachedScan now{info.st_dev,       info.st_ino, nanosecondsOf(info.st_mtim), nanosecondsOf(info.st_ctim),
                 names_.revision(), {}};
  return sameSource(cached, now);
}

const NamedEntry* HostVolume::Scanned::find(const FcbName& shortName) const {
  auto found = byShortName.find(shortName);
  return found == byShortName.end() ? nullptr : &entries[found->second];
}

DosResult<HostVolume::Entries> HostVolume::scan(const std::string& directory) {
  if (auto cached = scans_.find(directory); cached != scans_.end() && scanStillHolds(directory, cached->second))
    return {DosError::None, cached->second.entries};
  HostOpen opened = openChecked(root_.get(), directory, O_RDONLY, HostKind::Directory);
  struct stat info {};
  if (!opened.ok() || ::fstat(opened.fd.get(), &info) != 0) return DosFailure{DosError::PathNotFound};
  const NameAssignments& remembered = names_.directory(directory);
  CachedScan current{info.st_dev,       info.st_ino, nanosecondsOf(info.st_mtim), nanosecondsOf(info.st_ctim),
                     names_.revision(), {}};
  auto cached = scans_.find(directory);
  if (cached != scans_.end() && sameSource(cached->second, current)) return {DosError::None, cached->second.entries};
  NameAssignments added;
  auto scanned = std::make_shared<Scanned>();
  scanned->entries = assignShortNames(readEntries(opened.fd.release()), remembered, added);
  scanned->byShortName.reserve(scanned->entries.size());
  for (size_t index = 0; index < scanned->entries.size(); ++index)
    scanned->byShortName.emplace(scanned->entries[index].shortName, index);
  current.entries = std::move(scanned);
  DosStatus recorded = names_.record(directory, added);
  current.mapRevision = names_.revision();
  // Names the map file has not taken are not kept as a scan: the next look
  // scans again and the map tries its append again, so that the other
  // processes of the PC come to see the same names.
  if (recorded.ok())
    scans_[directory] = current;
  else
    scans_.erase(directory);
  return {DosError::None, current.entries};
}

DosResult<std::string> HostVolume::resolveDirectory(const VolumePath& dir) {
  std::string path;
  for (const FcbName& part : dir) {
    DosResult<Entries> entries = scan(path);
    if (!entries.ok()) return DosFailure{DosError::PathNotFound};
    const NamedEntry* found = entries.value->find(part);
    if (found == nullptr || !found->isDirectory) return DosFailure{DosError::PathNotFound};
    path = joinHostPath(path, found->hostName);
  }
  return {DosError::None, path};
}

DosResult<VolumePath> HostVolume::dosPathOfHostFolder(const std::string& hostPath) {
  return dosPathOfHost(hostPath, false);
}

DosResult<VolumePath> HostVolume::dosPathOfHostEntry(const std::string& hostPath) {
  return dosPathOfHost(hostPath, true);
}

DosResult<std::string> HostVolume::hostPathOf(const VolumePath& path) {
  DosResult<Located> located = locateParent(path);
  if (!located.ok()) return DosFailure{located.error};
  const std::string& shown = located.value.entry.hostName;
  return {DosError::None, joinHostPath(located.value.directory, shown.empty() ? newHostName(path.back()) : shown)};
}

DosResult<VolumePath> HostVolume::dosPathOfHost(const std::string& hostPath, bool lastMayBeFile) {
  VolumePath dosPath;
  std::string path;
  size_t start = 0;
  while (start < hostPath.size()) {
    size_t end = std::min(hostPath.find('/', start), hostPath.size());
    std::string_view part = std::string_view(hostPath).substr(start, end - start);
    start = end + 1;
    if (part.empty()) continue;
    DosResult<Entries> entries = scan(path);
    if (!entries.ok()) return DosFailure{DosError::PathNotFound};
    bool last = start >= hostPath.size();
    const NamedEntry* found = nullptr;
    for (const NamedEntry& entry : entries.value->entries)
      if ((entry.isDirectory || (last && lastMayBeFile)) && entry.hostName == part) found = &entry;
    if (found == nullptr) return DosFailure{DosError::PathNotFound};
    dosPath.push_back(found->shortName);
    path = joinHostPath(path, found->hostName);
  }
  return {DosError::None, dosPath};
}

DosResult<HostVolume::Located> HostVolume::locateParent(const VolumePath& path) {
  if (path.empty()) return DosFailure{DosError::PathNotFound};
  DosResult<std::string> parent = resolveDirectory(VolumePath(path.begin(), path.end() - 1));
  if (!parent.ok()) return DosFailure{parent.error};
  DosResult<Entries> entries = scan(parent.value);
  if (!entries.ok()) return DosFailure{entries.error};
  Located located{parent.value, NamedEntry{"", path.back(), false}};
  if (const NamedEntry* found = entries.value->find(path.back())) located.entry = *found;
  return {DosError::None, located};
}

DosResult<HostVolume::Located> HostVolume::locate(const VolumePath& path) {
  DosResult<Located> located = locateParent(path);
  if (located.ok() && located.value.entry.hostName.empty()) return DosFailure{DosError::FileNotFound};
  return located;
}

// An entry's inode and stored attributes are read through its directory's
// descriptor: no entry is opened, so describing costs two calls a name.
// Entries that vanished or changed kind since the scan, and those that are
// neither files nor directories, are not found.
DosResult<DirEntry> HostVolume::describe(const std::string& directory, const NamedEntry& entry) {
  HostOpen opened = openBeneath(root_.get(), directory, O_PATH | O_DIRECTORY);
  if (!opened.ok()) return DosFailure{DosError::FileNotFound};
  std::optional<DirEntry> described = describeAt(opened.fd.get(), entry);
  if (!described) return DosFailure{DosError::FileNotFound};
  return {DosError::None, *described};
}

DosResult<std::vector<DirEntry>> HostVolume::listDirectory(const VolumePath& dir) {
  DosResult<std::string> path = resolveDirectory(dir);
  if (!path.ok()) return DosFailure{path.error};
  DosResult<Entries> entries = scan(path.value);
  if (!entries.ok()) return DosFailure{entries.error};
  HostOpen directory = openBeneath(root_.get(), path.value, O_PATH | O_DIRECTORY);
  if (!directory.ok()) return DosFailure{DosError::PathNotFound};
  std::vector<DirEntry> listing;
  for (const NamedEntry& entry : entries.value->entries) {
    std::optional<DirEntry> described = describeAt(directory.fd.get(), entry);
    if (described) listing.push_back(*described);
  }
  return {DosError::None, std::move(listing)};
}

DosResult<DirEntry> HostVolume::stat(const VolumePath& path) {
  DosResult<Located> located = locate(path);
  if (!located.ok()) return DosFailure{located.error};
  return describe(located.value.directory, located.value.entry);
}

DosResult<UniqueFd> HostVolume::openExisting(const Located& found, int accessFlags) {
  std::string path = joinHostPath(found.directory, found.entry.hostName);
  HostOpen opened = openChecked(root_.get(), path, accessFlags, HostKind::File);
  if (!opened.ok()) return DosFailure{dosErrorOf(opened.errorNumber)};
  if ((accessFlags & O_ACCMODE) != O_RDONLY && !ownerWritable(opened.fd.get()))
    return DosFailure{DosError::AccessDenied};
  return {DosError::None, std::move(opened.fd)};
}

DosResult<std::unique_ptr<VolumeFile>> HostVolume::open(const VolumePath& path, OpenAccess access) {
  if (access != OpenAccess::Read && !writable().ok()) return DosFailure{DosError::WriteProtected};
  DosResult<Located> located = locate(path);
  if (!located.ok()) return DosFailure{located.error};
  if (located.value.entry.isDirectory) return DosFailure{DosError::AccessDenied};
  DosResult<UniqueFd> opened = openExisting(located.value, openFlagsOf(access));
  if (!opened.ok()) return DosFailure{opened.error};
  // DOS sizes and positions are 32-bit: a larger file cannot be read whole.
  struct stat info {};
  if (::fstat(opened.value.get(), &info) == 0 && static_cast<uint64_t>(info.st_size) > kMaxDosFileBytes)
    return DosFailure{DosError::FileTooLarge};
  const NamedEntry& entry = located.value.entry;
  return {DosError::None,
          std::make_unique<HostFile>(std::move(opened.value), access, entry.shortName, entry.hostName, options_.clock)};
}

std::optional<StoredFileId> HostVolume::identityOf(const VolumePath& path) {
  DosResult<Located> located = locate(path);
  if (!located.ok() || located.value.entry.isDirectory) return std::nullopt;
  HostOpen directory = openBeneath(root_.get(), located.value.directory, O_PATH | O_DIRECTORY);
  struct stat info {};
  if (!directory.ok() ||
      ::fstatat(directory.fd.get(), located.value.entry.hostName.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISREG(info.st_mode))
    return std::nullopt;
  return StoredFileId{info.st_dev, info.st_ino};
}

DosResult<std::unique_ptr<VolumeFile>> HostVolume::create(const VolumePath& path, uint8_t attributes) {
  if (!writable().ok()) return DosFailure{DosError::WriteProtected};
  DosResult<Located> located = locateParent(path);
  if (!located.ok()) return DosFailure{located.error};
  const NamedEntry& entry = located.value.entry;
  if (entry.hostName.empty()) return createNew(located.value, path.back(), attributes);
  if (entry.isDirectory) return DosFailure{DosError::AccessDenied};
  DosResult<UniqueFd> opened = openExisting(located.value, O_RDWR);
  if (!opened.ok()) return DosFailure{opened.error};
  if (::ftruncate(opened.value.get(), 0) != 0) return DosFailure{dosErrorOf(errno)};
  if (DosStatus applied = applyAttributes(opened.value.get(), entry.hostName, false, attributes); !applied.ok())
    return applied.failure();
  dateByClock(opened.value.get(), options_.clock);
  return {DosError::None, std::make_unique<HostFile>(std::move(opened.value), OpenAccess::ReadWrite, entry.shortName,
                                                     entry.hostName, options_.clock)};
}

DosResult<std::unique_ptr<VolumeFile>> HostVolume::createNew(const Located& parent, const FcbName& name,
                                                             uint8_t attributes) {
  std::string hostName = newHostName(name);
  scans_.clear();
  HostOpen opened =
      openBeneath(root_.get(), joinHostPath(parent.directory, hostName), O_RDWR | O_CREAT | O_EXCL | O_NOCTTY, 0666);
  if (!opened.ok()) {
    DosError error = dosErrorOf(opened.errorNumber);
    return DosFailure{error == DosError::FileNotFound ? DosError::PathNotFound : error};
  }
  if (DosStatus applied = applyAttributes(opened.fd.get(), hostName, false, attributes); !applied.ok()) {
    removeNewFile(root_.get(), parent.directory, hostName);  // no file is left behind by a create that failed
    return applied.failure();
  }
  dateByClock(opened.fd.get(), options_.clock);
  return {DosError::None,
          std::make_unique<HostFile>(std::move(opened.fd), OpenAccess::ReadWrite, name, hostName, options_.clock)};
}

DosStatus HostVolume::remove(const VolumePath& path) {
  if (!writable().ok()) return writable();
  DosResult<Located> located = locate(path);
  if (!located.ok()) return DosStatus{located.error};
  if (located.value.entry.isDirectory) return DosStatus{DosError::AccessDenied};
  HostOpen directory = openChecked(root_.get(), located.value.directory, O_RDONLY, HostKind::Directory);
  if (!directory.ok()) return DosStatus{DosError::PathNotFound};
  const char* name = located.value.entry.hostName.c_str();
  struct stat info {};
  if (::fstatat(directory.fd.get(), name, &info, AT_SYMLINK_NOFOLLOW) != 0) return statusOfErrno(errno);
  if (!S_ISREG(info.st_mode) || (info.st_mode & S_IWUSR) == 0) return DosStatus{DosError::AccessDenied};
  scans_.clear();
  if (::unlinkat(directory.fd.get(), name, 0) != 0) return statusOfErrno(errno);
  return {};
}

DosStatus HostVolume::rename(const VolumePath& from, const VolumePath& to) {
  if (!writable().ok()) return writable();
  DosResult<Located> source = locate(from);
  if (!source.ok()) return DosStatus{source.error};
  DosResult<Located> target = locateParent(to);
  if (!target.ok()) return DosStatus{target.error};
  if (!target.value.entry.hostName.empty()) {
    bool same =
        target.value.directory == source.value.directory && target.value.entry.hostName == source.value.entry.hostName;
    return same ? DosStatus{} : DosStatus{DosError::AccessDenied};
  }
  HostOpen sourceDir = openChecked(root_.get(), source.value.directory, O_RDONLY, HostKind::Directory);
  HostOpen targetDir = openChecked(root_.get(), target.value.directory, O_RDONLY, HostKind::Directory);
  if (!sourceDir.ok() || !targetDir.ok()) return DosStatus{DosError::PathNotFound};
  scans_.clear();
  return moveEntry(sourceDir.fd.get(), source.value.entry.hostName, targetDir.fd.get(), newHostName(to.back()));
}

DosStatus HostVolume::makeDirectory(const VolumePath& path) {
  if (!writable().ok()) return writable();
  DosResult<Located> located = locateParent(path);
  if (!located.ok()) return DosStatus{located.error};
  if (!located.value.entry.hostName.empty()) return DosStatus{DosError::AccessDenied};
  HostOpen directory = openChecked(root_.get(), located.value.directory, O_RDONLY, HostKind::Directory);
  if (!directory.ok()) return DosStatus{DosError::PathNotFound};
  scans_.clear();
  std::string hostName = newHostName(path.back());
  if (::mkdirat(directory.fd.get(), hostName.c_str(), 0777) != 0)
    return DosStatus{errno == EROFS ? DosError::WriteProtected : DosError::AccessDenied};
  HostOpen made =
      openChecked(root_.get(), joinHostPath(located.value.directory, hostName), O_RDONLY, HostKind::Directory);
  if (made.ok()) dateByClock(made.fd.get(), options_.clock);
  return {};
}

DosStatus HostVolume::setAttributes(const VolumePath& path, uint8_t attributes) {
  if (!writable().ok()) return writable();
  DosResult<Located> located = locate(path);
  if (!located.ok()) return DosStatus{located.error};
  const NamedEntry& entry = located.value.entry;
  bool directoryBit = (attributes & attr::kDirectory) != 0;
  if ((attributes & attr::kVolumeLabel) != 0 || (directoryBit && !entry.isDirectory))
    return DosStatus{DosError::AccessDenied};
  HostOpen opened = openChecked(root_.get(), joinHostPath(located.value.directory, entry.hostName), O_RDONLY,
                                entry.isDirectory ? HostKind::Directory : HostKind::File);
  if (!opened.ok()) return statusOfErrno(opened.errorNumber);
  return applyAttributes(opened.fd.get(), entry.hostName, entry.isDirectory, attributes);
}

DosResult<DirEntry> HostVolume::label() { return DosFailure{DosError::FileNotFound}; }

DosStatus HostVolume::setLabel(const FcbName&, uint8_t) {
  return writable().ok() ? DosStatus{DosError::AccessDenied} : writable();
}

DosStatus HostVolume::removeLabel() { return writable().ok() ? DosStatus{DosError::AccessDenied} : writable(); }

DosResult<DiskFree> HostVolume::diskFree() {
  struct statvfs info {};
  if (::fstatvfs(root_.get(), &info) != 0) return DosFailure{DosError::GeneralFailure};
  uint64_t unitBytes = info.f_frsize != 0 ? info.f_frsize : info.f_bsize;
  // Used as df counts it, free what an unprivileged user may still write:
  // the blocks kept back for root are neither.
  uint64_t used = uint64_t{info.f_blocks} - std::min<uint64_t>(info.f_bfree, info.f_blocks);
  uint64_t available = uint64_t{info.f_bavail};
  return {DosError::None, clampDiskFree((used + available) * unitBytes, available * unitBytes)};
}

DosStatus HostVolume::readSectors(uint32_t firstSector, std::span<uint8_t> buffer) {
  DosResult<DiskFree> space = diskFree();
  if (!space.ok()) return DosStatus{space.error};
  uint64_t sectorCount = (buffer.size() + kHostBytesPerSector - 1) / kHostBytesPerSector;
  if (uint64_t{firstSector} + sectorCount > hostLayout(space.value).totalSectors)
    return DosStatus{DosError::SectorNotFound};
  std::fill(buffer.begin(), buffer.end(), uint8_t{0});
  if (firstSector == 0 && !buffer.empty()) {
    std::array<uint8_t, 512> boot = hostBootSector(space.value, serialNumberOf(root_.get()));
    std::copy_n(boot.begin(), std::min(buffer.size(), boot.size()), buffer.begin());
  }
  return {};
}

DosStatus HostVolume::writeSectors(uint32_t, std::span<const uint8_t>) { return DosStatus{DosError::WriteProtected}; }

DosStatus HostVolume::flush() { return {}; }

void HostVolume::invalidate() {
  scans_.clear();
  names_.reload();
}

std::string HostVolume::newHostName(const FcbName& name) const {
  std::string hostName = displayName(name);
  if (!options_.upperCaseNewNames)
    std::transform(hostName.begin(), hostName.end(), hostName.begin(),
                   [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
  return hostName;
}

DosStatus HostVolume::writable() const { return options_.readOnly ? DosStatus{DosError::WriteProtected} : DosStatus{}; }

}  // namespace zel
