#pragma once
// A PC is a directory: its configuration (config.toml), its persisted
// settings (state.toml), a diskette box (diskettes/) and the folder that is
// drive C by default (c/). This is where a machine boots from.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>

#include "runtime/platform/internals.h"
#include "runtime/platform/keyboard/keyscript.h"
#include "runtime/platform/machine/machine.h"

namespace zel {

struct DriveConfig {
  DriveKind kind = DriveKind::Absent;
  std::string path;  // absolute host path; empty: nothing in the drive
  bool writeProtected = false;
};

// How the PC draws its screen as a picture ([screenshot] in config.toml).
// Square: 720x400, a pixel of the picture for each pixel of the VGA's text
// mode. FourByThree: 720x540, the shape the screen had on a 4:3 monitor.
enum class PictureAspect { Square, FourByThree };

// console-data's VGA font, the Linux console's default.
inline constexpr char kDefaultScreenFont[] = "/usr/share/consolefonts/default8x16.psf.gz";

struct PictureSettings {
  std::string fontPath = kDefaultScreenFont;  // a PSF console font, absolute
  PictureAspect aspect = PictureAspect::Square;
};

// "square" or "4:3"; nothing for any other name.
std::optional<PictureAspect> pictureAspectNamed(const std::string& name);

struct PcConfig {
  std::string directory;
  std::array<DriveConfig, kDriveCount> drives{};
  // The diskette drives A: and B:: "360K" or "1.2M" in [diskette_drives].
  std::array<DisketteDriveType, kDisketteDrives> disketteDrives{DisketteDriveType::Drive1200K,
                                                                DisketteDriveType::Drive1200K};
  uint32_t freeMemoryBytes = 0;
  int escDelayMs = 25;
  bool upperCaseNewNames = true;
  bool consoleColourSequences = false;  // [console] colour_sequences
  std::string printerFile;              // LPT1 output: absolute host path
  PrinterKind printerKind = PrinterKind::File;
  std::string printerCommand;             // PrinterKind::Command: program and arguments, split on blanks
  uint8_t printerStatus = kPrinterReady;  // PrinterKind::Simulated: what INT 17h reports
  std::string printerQueue;               // PrinterKind::Queue: a CUPS queue; empty: the system's default
  std::string printerPdfFolder;           // PrinterKind::Pdf: absolute host path of the folder
  PaperSize printerPaper = PaperSize::A4;
  int printerColumns = 80;
  uint32_t printerDeadlineMs = 5000;  // a print command's or service's time to take bytes or answer
  // Write protection of diskette images, by absolute path: it is the
  // diskette's, and goes with it into any drive.
  std::map<std::string, bool> protectedImages;
  PictureSettings picture;  // [screenshot] font and aspect
};

class PcError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An exclusive lock on the PC's configuration: flock on "config.lock" in
// the PC's directory, from construction (which waits for it) to
// destruction. Whoever reads config.toml to change it and write it back
// holds it across the read and the write, so that concurrent changes never
// lose one another. Throws PcError when the lock cannot be taken.
class PcConfigLock {
 public:
  explicit PcConfigLock(const std::string& directory);
  ~PcConfigLock();
  PcConfigLock(const PcConfigLock&) = delete;
  PcConfigLock& operator=(const PcConfigLock&) = delete;

 private:
  int fd_ = -1;
};

// Replaces the PC's config.toml by `text`, whole: a reader sees the old file
// or the new one. The caller holds the PcConfigLock; the temporary files of
// writers killed before are removed. Throws PcError saying what failed; the
// old file is then as it was.
void writePcConfig(const std::string& directory, const std::string& text);

// ZELUT_PC, else $XDG_DATA_HOME/zelut/pc, else ~/.local/share/zelut/pc.
std::string defaultPcDirectory();

// Reads the PC in `directory`, making it with the default setup on first
// use. Throws PcError when it cannot be read or made.
PcConfig loadPc(const std::string& directory);

// The picture settings of the PC in `directory`, which exists (a PC that
// the drive bay's screenshot runs on). Throws PcError as loadPc does for a
// config.toml that cannot be read or a setting that is refused.
PictureSettings readPictureSettings(const std::string& directory);

class PcOwnFiles;

// Parses "X=PATH[:ro]" into `config` (A and B: an image, named as
// resolveMediaPath takes it from the command line; C to F: a directory or
// an image, a path). Throws PcError on a malformed text, a path that does
// not exist or is one of the PC's own files, and for A: and B: a file that
// is no diskette unless `force`.
void applyDriveOption(PcConfig& config, const std::string& option, bool force = false);
// The same with the PC's own files looked up once for every option.
void applyDriveOption(PcConfig& config, const PcOwnFiles& own, const std::string& option, bool force);

// Throws PcError when a drive of `config` holds one of the PC's own files,
// or one image is in two of its drives (unless write-protected in both).
void refuseSharedImages(const PcConfig& config);
void refuseSharedImages(const PcConfig& config, const PcOwnFiles& own);

// True when the image at `imagePath` (absolute) is write-protected.
bool imageWriteProtected(const PcConfig& config, const std::string& imagePath);

// The same, read afresh from the config of the PC in `pcDirectory`; false
// when it cannot be read.
bool protectedInPc(const std::string& pcDirectory, const std::string& imagePath);

// Records a change of diskette in config.toml (the caller holds the
// PcConfigLock), changing only the keys concerned (the user's comments and order stay):
// [drives] for an insert (of `imagePath`) or an eject, the protection of
// `imagePath` (the image in the drive) for a change of write protection.
// Paths inside the PC are kept relative to it. Throws PcError when the file
// cannot be read or written (it is then as it was).
void recordMediaChange(const PcConfig& config, const MediaAction& action, const std::string& imagePath);

// A fresh machine state for `config`, with the settings the PC kept.
void bootMachine(MachineState& machine, const PcConfig& config);

// Keeps the settings that outlast a program (the parameter table's
// sectors-per-track byte, DOS verify) for the next boot, in state.toml;
// writes nothing when they are as kept (a PC that cannot be written runs
// on). Throws PcError when they cannot be written; the old file is then as
// it was.
void saveSettings(const MachineState& machine, const PcConfig& config);

}  // namespace zel
