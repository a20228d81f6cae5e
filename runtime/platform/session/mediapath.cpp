#include "runtime/platform/session/mediapath.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>

#include "base/disklayout.h"
#include "base/littleendian.h"
#include "runtime/platform/session/pcconfig.h"

namespace zel {
namespace fs = std::filesystem;
namespace {

constexpr char kBoxFolder[] = "diskettes";
constexpr char kDriveCFolder[] = "c";

// Linux's floppy driver: its block devices are diskette drives.
constexpr unsigned kFloppyMajor = 2;

// The sizes of the raw images of the diskettes the drives take.
constexpr uint64_t kDisketteSizes[] = {163'840, 184'320, 327'680, 368'640, 737'280, 1'228'800, 1'474'560};

// Files and folders in the PC's directory that are its own, by name.
constexpr const char* kOwnFiles[] = {"config.toml", "state.toml",    "machine.lock",
                                     "config.lock", "entries.stamp", "lpt1.prn"};
constexpr const char* kOwnFolders[] = {"names", "screenshots"};

bool isBoxName(std::string_view given) {
  return !given.empty() && given.find('/') == std::string_view::npos && given != "." && given != "..";
}

bool inside(const fs::path& path, const fs::path& folder) {
  fs::path relative = path.lexically_relative(folder);
  return !relative.empty() && *relative.begin() != ".." && relative != ".";
}

// The first name of `path` within `folder` when `path` is inside it (empty
// when not). Plain paths without a last slash are compared as text.
std::string firstNameInside(const fs::path& path, const fs::path& folder) {
  const std::string &text = path.native(), &base = folder.native();
  if (isPlainAbsolutePath(text) && isPlainAbsolutePath(base) && text.back() != '/' && base.back() != '/') {
    if (text.size() <= base.size() + 1 || text.compare(0, base.size(), base) != 0 || text[base.size()] != '/')
      return std::string();
    size_t first = base.size() + 1;
    return text.substr(first, text.find('/', first) - first);
  }
  if (!inside(path, folder)) return std::string();
  return path.lexically_relative(folder).begin()->string();
}

// `name` in the folder `directory`, as fs::path's operator/ joins them.
std::string joined(const std::string& directory, const char* name) {
  if (directory.empty()) return name;
  return directory + (directory.back() == '/' ? "" : "/") + name;
}

bool sameFile(const std::string& one, const struct stat& other) {
  struct stat info {};
  return !one.empty() && ::stat(one.c_str(), &info) == 0 && info.st_dev == other.st_dev && info.st_ino == other.st_ino;
}

// `path` with every link and "." or ".." resolved, as far as it exists.
fs::path canonicalOf(const fs::path& path, RealPaths& realPaths) {
  if (std::optional<std::string> real = realPaths.of(path.string())) return *real;
  // A file not made yet in a folder that is there (a printer's file before
  // its first job): the folder's real path and the name.
  if (errno == ENOENT && path.is_absolute() && isBoxName(path.filename().native()))
    if (std::optional<std::string> folder = realPaths.of(path.parent_path().string()))
      return fs::path(*folder) / path.filename();
  std::error_code error;
  fs::path real = fs::weakly_canonical(path, error);
  return error ? path : real;
}

bool isSideFile(const fs::path& path) { return path.extension() == ".tracks" || path.extension() == ".bad"; }

// A boot sector of a FAT diskette: a jump, 512-byte sectors, a media byte.
bool carriesFatBootSector(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  uint8_t boot[kSectorBytes] = {};
  ssize_t n = ::pread(fd, boot, sizeof boot, 0);
  ::close(fd);
  if (n != ssize_t(sizeof boot)) return false;
  bool jump = boot[bpb::kJump] == 0xEB || boot[bpb::kJump] == 0xE9;
  return jump && load16(boot + bpb::kBytesPerSector) == kSectorBytes && boot[bpb::kMedia] >= 0xF0 &&
         boot[bpb::kSectorsPerCluster] != 0;
}

bool isBlockDevice(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISBLK(info.st_mode);
}

// An archive of a diskette: an ImageDisk image ("IMD ") or a TeleDisk one
// ("TD", or "td" when compressed); the drive reads it as its kind.
bool startsAsDisketteArchive(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  char start[4] = {};
  ssize_t n = ::pread(fd, start, sizeof start, 0);
  ::close(fd);
  bool imageDisk = n == 4 && std::memcmp(start, "IMD ", 4) == 0;
  bool teleDisk = n >= 2 && (std::memcmp(start, "TD", 2) == 0 || std::memcmp(start, "td", 2) == 0);
  return imageDisk || teleDisk;
}

std::string byteCount(uint64_t bytes) { return std::to_string(bytes) + " bytes"; }

}  // namespace

bool plainPathNames(std::string_view path) {
  for (size_t begin = 0; begin < path.size();) {
    size_t end = std::min(path.find('/', begin), path.size());
    std::string_view name = path.substr(begin, end - begin);
    if (name.empty() || name == "." || name == "..") return false;
    begin = end + 1;
  }
  return true;
}

bool isPlainAbsolutePath(std::string_view path) {
  return path.size() > 1 && path.front() == '/' && plainPathNames(path.substr(1));
}

std::string resolveMediaPath(const PcFiles& pc, std::string_view given, MediaBase base) {
  return resolveMediaPath(PcOwnFiles(pc), given, base);
}

std::string resolveMediaPath(const PcOwnFiles& own, std::string_view given, MediaBase base) {
  std::string text(given);
  if (text.empty()) throw PcError("no image named");
  fs::path box = fs::path(own.files().directory) / kBoxFolder;
  fs::path path;
  if (isBoxName(text)) {
    path = box / text;
  } else if (fs::path(text).is_absolute()) {
    path = fs::path(text).lexically_normal();
  } else if (base == MediaBase::DisketteBox) {
    path = (box / text).lexically_normal();
    if (!inside(path, box))
      throw PcError(text + " climbs out of the diskette box; name an image in it or give a full path");
  } else {
    std::error_code error;
    path = fs::absolute(text, error).lexically_normal();
    if (error) throw PcError("cannot find " + text + ": " + error.message());
  }
  refusePcOwnFile(own, path.string(), text);
  // A hard disk is never a diskette, even taken by force: its writes would
  // land on the disk.
  if (std::optional<std::string> why = whyNotADiskette(path.string()); why && isBlockDevice(path.string()))
    throw PcError(*why);
  if (!fitsHostPath(path.string()))
    throw PcError("the path of " + text + " is longer than the PC takes: at most " +
                  std::to_string(kHostPathBytes - 1) + " bytes");
  return path.string();
}

PcOwnFiles::PcOwnFiles(const PcFiles& pc) : files_(pc), printerFile_(pc.printerFile) {
  directory_ = canonicalOf(pc.directory, realPaths_);
  if (!pc.pdfFolder.empty()) pdfFolder_ = canonicalOf(pc.pdfFolder, realPaths_);
}

std::string PcOwnFiles::ownFileOf(const std::string& path) const {
  for (const auto& [lookedAt, own] : lookedAt_)
    if (lookedAt == path) return own;
  std::string own = lookUp(path);
  lookedAt_.emplace_back(path, own);
  return own;
}

std::string PcOwnFiles::lookUp(const std::string& path) const {
  fs::path real = canonicalOf(path, realPaths_);
  if (std::string first = firstNameInside(real, directory_); !first.empty())
    if (first != kBoxFolder && first != kDriveCFolder) return real.string();
  if (!pdfFolder_.empty() && inside(real, pdfFolder_)) return real.string();
  struct stat info {};
  if (::stat(real.c_str(), &info) != 0) {
    // Not made yet: of the own files, only the printer's before its first job.
    if (!printerFile_.empty() && real == realPrinterFile()) return printerFile_;
    return std::string();
  }
  // Elsewhere, an own file is reached through a link: the printer's file
  // through a symbolic one, a file of more than one name through a hard
  // one, a folder through a bind mount.
  bool folder = S_ISDIR(info.st_mode);
  for (OwnKind kind : {OwnKind::Printer, folder ? OwnKind::Folders : OwnKind::Files}) {
    if (kind == OwnKind::Files && info.st_nlink < 2) break;
    for (const Named& own : named(kind))
      if (own.device == info.st_dev && own.inode == info.st_ino) return own.path;
  }
  return std::string();
}

const fs::path& PcOwnFiles::realPrinterFile() const {
  if (!realPrinterFile_) realPrinterFile_ = canonicalOf(printerFile_, realPaths_);
  return *realPrinterFile_;
}

const std::vector<PcOwnFiles::Named>& PcOwnFiles::named(OwnKind kind) const {
  std::optional<std::vector<Named>>& named = named_[size_t(kind)];
  if (named) return *named;
  named.emplace();
  auto add = [&](const std::string& own) {
    if (struct stat info{}; ::stat(own.c_str(), &info) == 0) named->push_back({info.st_dev, info.st_ino, own});
  };
  if (kind == OwnKind::Printer && !printerFile_.empty()) add(printerFile_);
  if (kind == OwnKind::Folders)
    for (const char* name : kOwnFolders) add(joined(files_.directory, name));
  if (kind == OwnKind::Files)
    for (const char* name : kOwnFiles) add(joined(files_.directory, name));
  return *named;
}

void refusePcOwnFile(const PcFiles& pc, const std::string& path, std::string_view given) {
  refusePcOwnFile(PcOwnFiles(pc), path, given);
}

void refusePcOwnFile(const PcOwnFiles& pc, const std::string& path, std::string_view given) {
  std::string text(given);
  if (isSideFile(path)) throw PcError(text + " is the side file of an image, never a medium");
  std::string own = pc.ownFileOf(path);
  if (own.empty()) return;
  bool named = fs::path(own) == fs::path(path).lexically_normal();
  throw PcError(text + (named ? " is" : " is " + own + ",") + " one of the PC's own files, never a medium");
}

PcFiles pcFilesOf(const PcConfig& config) {
  return PcFiles{config.directory, config.printerFile,
                 config.printerKind == PrinterKind::Pdf ? config.printerPdfFolder : std::string()};
}

PcFiles pcFilesOf(const MachineState& machine) {
  return PcFiles{machine.pcDirectory, machine.printerFile,
                 machine.printerKind == PrinterKind::Pdf ? std::string(machine.printerPdfFolder) : std::string()};
}

std::optional<std::string> whyNotADiskette(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;  // a new diskette: formatting makes it
  if (S_ISBLK(info.st_mode) && major(info.st_rdev) == kFloppyMajor) return std::nullopt;  // a diskette drive
  if (S_ISBLK(info.st_mode))
    return path +
           " is a block device but no diskette drive (those of Linux's floppy driver, /dev/fd0 and "
           "/dev/fd1, are)";
  if (S_ISDIR(info.st_mode)) return path + " is a folder, not a diskette image";
  if (!S_ISREG(info.st_mode)) return path + " is not a file, not a diskette image";
  uint64_t size = uint64_t(info.st_size);
  if (size == 0 || std::find(std::begin(kDisketteSizes), std::end(kDisketteSizes), size) != std::end(kDisketteSizes))
    return std::nullopt;
  std::error_code error;
  if (fs::exists(path + ".tracks", error)) return std::nullopt;  // being formatted
  if (carriesFatBootSector(path) || startsAsDisketteArchive(path)) return std::nullopt;
  return path + " is no diskette image: its " + byteCount(size) +
         " are no diskette's size, it carries no FAT boot sector and it is no ImageDisk or TeleDisk file (--force "
         "takes it all the same)";
}

std::string missingDisketteHint(const std::string& path) {
  constexpr std::string_view kDrives = "/dev/fd";
  bool drive = path.size() > kDrives.size() && path.compare(0, kDrives.size(), kDrives) == 0 &&
               std::all_of(path.begin() + kDrives.size(), path.end(), [](char c) { return c >= '0' && c <= '9'; });
  return drive ? " (no such floppy drive: modprobe floppy loads the driver)" : " (zelut disk new makes a new diskette)";
}

int driveAlsoHolding(const DriveMediaPaths& drives, int drive, const std::string& path, bool writeProtected) {
  struct stat info {};
  bool exists = ::stat(path.c_str(), &info) == 0;
  if (exists && !S_ISREG(info.st_mode) && !S_ISBLK(info.st_mode)) return -1;  // folders may alias
  for (int other = 0; other < kDriveCount; ++other) {
    const DriveMediumPath& medium = drives[other];
    if (other == drive || medium.path.empty() || (writeProtected && medium.writeProtected)) continue;
    bool same = exists ? sameFile(medium.path, info)
                       : fs::path(medium.path).lexically_normal() == fs::path(path).lexically_normal();
    if (same) return other;
  }
  return -1;
}

void refuseImageInTwoDrives(const DriveMediaPaths& drives, int drive, const std::string& path, bool writeProtected) {
  int other = driveAlsoHolding(drives, drive, path, writeProtected);
  if (other >= 0)
    throw PcError(path + " is in drive " + std::string(1, char('A' + other)) +
                  ": already; one image cannot be in two drives at once unless both are write-protected");
}

}  // namespace zel
