#pragma once
// Which file a medium named by the user is, and whether it may be one.
//
// A name in the diskette box is a plain file name (no "/", not "." or
// ".."): the diskette of that name in the PC's diskettes/ folder. Anything
// else is a path: absolute, or relative to a base that depends on where it
// was given (the current directory on the command line; the diskette box in
// a key script, which then may not climb out of it). The PC's own files
// (config, state, locks, the entries' stamp, names/, screenshots/, the
// printer's files) and the side files of images (*.tracks, *.bad) are never
// media, whatever path or link leads to them.
#include <sys/types.h>

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/machinestate.h"
#include "runtime/platform/hostio/realpaths.h"
#include "runtime/platform/internals.h"

namespace zel {

// The PC whose media are looked for.
struct PcFiles {
  std::string directory;    // absolute
  std::string printerFile;  // absolute; empty: none known
  std::string pdfFolder;    // absolute; empty: none known
};

struct PcConfig;
PcFiles pcFilesOf(const PcConfig& config);
PcFiles pcFilesOf(const MachineState& machine);

enum class MediaBase : uint8_t { CurrentDirectory, DisketteBox };

// The absolute path of the medium `given` names. Throws PcError saying why
// when it names nothing that can be a medium (a block device other than a
// floppy drive among them, whatever force).
std::string resolveMediaPath(const PcFiles& pc, std::string_view given, MediaBase base);
// True when every name between the slashes of `path` is a name: none
// empty (but after a last slash), none "." or "..".
bool plainPathNames(std::string_view path);
// An absolute path other than "/" that lexically_normal leaves as it is
// (a last slash aside): a slash, then plain names.
bool isPlainAbsolutePath(std::string_view path);

class PcOwnFiles;
// The same, for one of several paths checked against the PC's own files
// looked up once.
std::string resolveMediaPath(const PcOwnFiles& own, std::string_view given, MediaBase base);

// The PC's own files as they are when it is made: where its folders are,
// with every link resolved, and which files its own names are (looked up
// at the first path that could be a link to one), so that a hard link to
// one is known too. For looking at several paths in a row: each path is
// looked at once.
class PcOwnFiles {
 public:
  explicit PcOwnFiles(const PcFiles& pc);
  // The PC's own file that `path` is, through any link; empty when none.
  std::string ownFileOf(const std::string& path) const;
  const PcFiles& files() const { return files_; }

 private:
  struct Named {
    dev_t device;
    ino_t inode;
    std::string path;
  };
  std::string lookUp(const std::string& path) const;
  const std::filesystem::path& realPrinterFile() const;
  // Those of a kind that exist, looked up at the first need.
  enum class OwnKind : uint8_t { Printer, Folders, Files };
  const std::vector<Named>& named(OwnKind kind) const;

  PcFiles files_;
  std::filesystem::path directory_, pdfFolder_;
  std::string printerFile_;
  mutable std::optional<std::filesystem::path> realPrinterFile_;
  mutable std::array<std::optional<std::vector<Named>>, 3> named_;
  mutable std::vector<std::pair<std::string, std::string>> lookedAt_;  // each path, and its own file
  mutable RealPaths realPaths_;
};

// Throws PcError when `path` (absolute) is, or leads to, one of the PC's
// own files or an image's side file; `given` is how the user named it.
void refusePcOwnFile(const PcFiles& pc, const std::string& path, std::string_view given);
void refusePcOwnFile(const PcOwnFiles& pc, const std::string& path, std::string_view given);

// Why the file at `path` cannot be a diskette; nullopt when it can: it does
// not exist yet or is empty (a new diskette), has the size of a diskette
// the drives take (160, 180, 320, 360 or 720 KB, 1.2 or 1.44 MB), carries a
// FAT boot sector, is an ImageDisk or TeleDisk archive (by its first bytes),
// is being formatted (its track map lies beside it) or is a diskette drive
// of the host (a block device of Linux's floppy driver; any other block
// device is refused).
std::optional<std::string> whyNotADiskette(const std::string& path);

// What to do about a diskette `path` that does not exist, in parentheses:
// load the floppy driver for a /dev/fdN, make the image otherwise.
std::string missingDisketteHint(const std::string& path);

// What is in each drive, A: to F:: an absolute path (empty: nothing) and
// whether it is write-protected there.
struct DriveMediumPath {
  std::string path;
  bool writeProtected = false;
};
using DriveMediaPaths = std::array<DriveMediumPath, kDriveCount>;

// Throws PcError when the image `path` (a file) is in another drive than
// `drive` (0 = A) already, by the file's identity, and one of the two may
// write it: one image in two drives is two writers that know nothing of
// each other. An image write-protected in both is only read.
void refuseImageInTwoDrives(const DriveMediaPaths& drives, int drive, const std::string& path, bool writeProtected);
// The other drive that holds it so (0 = A); -1 when none does.
int driveAlsoHolding(const DriveMediaPaths& drives, int drive, const std::string& path, bool writeProtected);

}  // namespace zel
