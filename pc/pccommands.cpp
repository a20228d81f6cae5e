#include "pc/pccommands.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>
#include <vector>

#include "pc/diskcommands.h"
#include "runtime/platform/floppy/archivediskette.h"
#include "runtime/platform/floppy/imdfile.h"
#include "runtime/platform/floppy/rawarchive.h"
#include "runtime/platform/hostio/atomicfile.h"
#include "runtime/platform/media/mediahold.h"
#include "runtime/platform/printer.h"
#include "runtime/platform/screenshot.h"
#include "runtime/platform/scriptkeys.h"
#include "runtime/platform/session/defaultpc.h"
#include "runtime/platform/session/mediapath.h"
#include "runtime/platform/session/pcconfig.h"
#include "runtime/platform/session/runningpc.h"

extern char** environ;

namespace zel {
namespace fs = std::filesystem;
namespace {

constexpr int kFailure = 1;
constexpr uint8_t kUnformattedFill = 0xF6;

class CommandError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

std::string pcDirectoryOr(const std::string& directory) { return directory.empty() ? defaultPcDirectory() : directory; }

// Runs `command`, turning its errors into a message on stderr and status 1.
template <typename Command>
int guarded(const char* name, Command command) {
  try {
    return command();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "zelut %s: %s\n", name, error.what());
    return kFailure;
  }
}

// 'A' or 'B' from "A:", "a:", "B"; throws for anything else.
char disketteDrive(const std::string& text) {
  std::string drive = text;
  if (drive.size() == 2 && drive[1] == ':') drive.resize(1);
  char letter = drive.size() == 1 ? char(std::toupper(static_cast<unsigned char>(drive[0]))) : 0;
  if (letter != 'A' && letter != 'B') throw CommandError("'" + text + "' is not a diskette drive: use A: or B:");
  return letter;
}

std::string describeKind(DriveKind kind) {
  static const char* const kNames[] = {"-", "diskette", "folder", "disk image"};
  return kNames[static_cast<int>(kind)];
}

std::string hexBytes(const uint8_t* bytes, size_t count) {
  std::string text;
  char digits[4];
  for (size_t index = 0; index < count; ++index) {
    std::snprintf(digits, sizeof digits, "%02X", bytes[index]);
    if (index) text += ' ';
    text += digits;
  }
  return text;
}

void printDrives(const MachineState& machine) {
  for (int drive = 0; drive < kDriveCount; ++drive) {
    const DriveSlot& slot = machine.drives[drive];
    std::string media = slot.kind == DriveKind::Absent ? "" : slot.mediaPath[0] ? slot.mediaPath : "(empty)";
    std::string line = std::string(1, char('A' + drive)) + ":  " + describeKind(slot.kind);
    if (!media.empty()) line += std::string(line.size() < 12 ? 14 - line.size() : 2, ' ') + media;
    if (slot.writeProtected) line += "  (write-protected)";
    std::error_code error;
    bool missing = slot.mediaPath[0] && !fs::exists(slot.mediaPath, error);
    bool diskette = slot.kind == DriveKind::Diskette;
    // A missing diskette image is a new diskette, never formatted.
    if (missing) line += diskette ? "  (no such file yet: a new diskette)" : "  (missing)";
    if (diskette && slot.mediaPath[0] && !missing) line += "\n              " + describeDiskette(slot.mediaPath);
    std::printf("%s\n", line.c_str());
  }
}

std::string describePdfPrinter(const MachineState& machine) {
  return std::string("LPT1: PDF, a new file for each print run in ") + machine.printerPdfFolder + "  (" +
         (machine.printerPaper == PaperSize::Letter ? "letter" : "A4") + ", " +
         std::to_string(int(machine.printerColumns)) + " columns";
}

// The printer as the machine has it (the drive bay may have taken it
// offline), and the last failure of a print command.
void printPrinter(const MachineState& machine, const PcConfig& config) {
  std::string kept = "bytes kept in " + config.printerFile + ")";
  std::string line = "LPT1: file " + config.printerFile;
  if (machine.printerKind == PrinterKind::Command) line = "LPT1: command " + config.printerCommand + "  (" + kept;
  if (machine.printerKind == PrinterKind::Queue)
    line = std::string("LPT1: print queue ") +
           (machine.printerQueue[0] ? machine.printerQueue : "(the system's default)") + "  (" + kept;
  if (machine.printerKind == PrinterKind::Pdf) line = describePdfPrinter(machine) + "; " + kept;
  char code[4];
  uint8_t status = machine.printerOffline ? kPrinterOffline : machine.printerSimulatedStatus;
  std::snprintf(code, sizeof code, "%02X", unsigned(status));
  if (machine.printerKind == PrinterKind::Simulated)
    line = std::string("LPT1: simulated status ") + code + "h (nothing printed)";
  if (machine.printerOffline) line += std::string("  offline in the drive bay (status ") + code + "h)";
  std::printf("%s\n", line.c_str());
  std::string failure = lastPrinterFailure(config.directory);
  if (!failure.empty()) std::printf("LPT1 last failure: %s\n", failure.c_str());
}

void printMachine(const MachineState& machine, const PcConfig& config) {
  printDrives(machine);
  printPrinter(machine, config);
  std::printf("free memory: %u bytes\n", unsigned(machine.freeParagraphs) * 16);
  std::printf("parameter table: %s\n", hexBytes(machine.diskBaseTable, sizeof machine.diskBaseTable).c_str());
  std::printf("verify: %s\n", machine.verify ? "on" : "off");
}

// An image given as a path, or by its name in the diskette box: one that
// exists, is no file of the PC's own, and is a diskette unless `force`.
fs::path findImage(const PcConfig& config, const std::string& given, bool force) {
  std::string path = resolveMediaPath(pcFilesOf(config), given, MediaBase::CurrentDirectory);
  std::error_code error;
  if (!fs::exists(path, error)) throw CommandError("no diskette image " + given + missingDisketteHint(path));
  if (!force)
    if (std::optional<std::string> why = whyNotADiskette(path)) throw CommandError(*why);
  return path;
}

// Makes the change in the running PC, if there is one.
void reachRunningPc(const PcConfig& config, const MediaAction& action) {
  std::optional<RunningPc> running = runningPc(config.directory);
  if (!running) return;
  if (auto machine = attachRunningPc(config.directory)) {
    applyMediaAction(machine->state(), action);
    std::printf("the running PC (pid %d) sees it at its next disk access\n", running->pid);
    return;
  }
  std::printf("%s, out of reach: it sees the change when it starts again\n",
              describeRunningPc(config.directory, *running).c_str());
}

// What is in each drive now: in the running PC, else as the config says.
DriveMediaPaths mediaInDrives(const PcConfig& config) {
  DriveMediaPaths paths;
  auto running = attachRunningPc(config.directory);
  for (int drive = 0; drive < kDriveCount; ++drive) {
    const DriveConfig& configured = config.drives[drive];
    DriveMedia media = running ? readDriveMedia(running->state(), drive)
                               : DriveMedia{configured.kind, configured.writeProtected, 0, configured.path};
    paths[drive] = {media.path, media.writeProtected};
  }
  return paths;
}

// config.toml first, then the running PC, which then finds the image's
// protection recorded; both under the lock, so that the running PC sees
// changes in the order config.toml got them.
void changeMedia(const PcConfig& config, const MediaAction& action) {
  PcConfigLock lock(config.directory);
  DriveMediaPaths drives = mediaInDrives(config);
  if (action.kind == MediaAction::Kind::Insert)
    refuseImageInTwoDrives(drives, action.drive - 'A', action.path, imageWriteProtected(config, action.path));
  bool protect = action.kind == MediaAction::Kind::ProtectOn || action.kind == MediaAction::Kind::ProtectOff;
  recordMediaChange(config, action, protect ? drives[action.drive - 'A'].path : action.path);
  reachRunningPc(config, action);
}

// The PC in `pcDirectory` (or the default one), which must exist: looking
// never makes a PC.
PcConfig existingPc(const std::string& pcDirectory) {
  fs::path directory = fs::absolute(pcDirectoryOr(pcDirectory)).lexically_normal();
  if (!fs::exists(directory / "config.toml")) throw CommandError(noPcWords(directory.string()));
  return loadPc(directory.string());
}

}  // namespace

int initCommand(const std::string& pcDirectory) {
  return guarded("init", [&] {
    PcConfig config = loadPc(pcDirectoryOr(pcDirectory));
    writeMenuFiles((fs::path(config.directory) / "c").string());
    std::printf("PC ready in %s\n", config.directory.c_str());
    return 0;
  });
}

int statusCommand(const std::string& pcDirectory) {
  return guarded("status", [&] {
    PcConfig config = existingPc(pcDirectory);
    std::printf("PC: %s\n", config.directory.c_str());
    std::optional<RunningPc> running = runningPc(config.directory);
    auto machine = running ? attachRunningPc(config.directory) : nullptr;
    if (running) {
      std::string who = running->pid > 0 ? "pid " + std::to_string(running->pid) : std::string("pid unknown");
      if (!running->program.empty()) who += ", " + running->program;
      std::printf("running: yes (%s)%s\n", who.c_str(), machine ? "" : "; its machine is out of reach");
    }
    if (machine) {
      printMachine(machine->state(), config);
      return 0;
    }
    if (!running) std::printf("running: no\n");
    auto booted = std::make_unique<MachineState>();
    bootMachine(*booted, config);
    printMachine(*booted, config);
    return 0;
  });
}

int resetCommand(const std::string& pcDirectory) {
  return guarded("reset", [&] {
    PcConfig config = loadPc(pcDirectoryOr(pcDirectory));
    if (std::optional<RunningPc> running = runningPc(config.directory))
      throw CommandError(describeRunningPc(config.directory, *running) + "; end it first");
    fs::remove(fs::path(config.directory) / "state.toml");
    std::printf("the parameter table and verify are back to their defaults\n");
    return 0;
  });
}

int diskNewCommand(const std::string& path, std::optional<int> sizeKb) {
  return guarded("disk new", [&] {
    if (sizeKb && *sizeKb != 360 && *sizeKb != 1200) throw CommandError("--size must be 360 or 1200");
    if (fs::exists(path)) throw CommandError(path + " exists already");
    std::optional<ArchiveKind> kind = archiveKindOf(path);
    if (kind == ArchiveKind::TeleDisk)
      throw CommandError(path + ": TeleDisk images are only read; make an .IMD or a raw image");
    std::string blank = sizeKb ? std::string(size_t(*sizeKb) * 1024, char(kUnformattedFill)) : std::string();
    if (kind && sizeKb) {
      DisketteArchive archive =
          *sizeKb == 360 ? blankArchive(9, 2, 40, kUnformattedFill) : blankArchive(15, 2, 80, kUnformattedFill);
      std::vector<uint8_t> file = writeImageDisk(archive);
      blank.assign(file.begin(), file.end());
    }
    FileWriteResult made = writeFileAtomically(path, blank, {.keepExisting = true});
    if (!made.ok()) throw CommandError(made.message(path));
    return 0;
  });
}

int insertCommand(const std::string& pcDirectory, const std::string& drive, const std::string& imagePath, bool force) {
  return guarded("insert", [&] {
    char letter = disketteDrive(drive);
    PcConfig config = loadPc(pcDirectoryOr(pcDirectory));
    fs::path image = findImage(config, imagePath, force);
    if (!fitsHostPath(image.string()))
      throw CommandError("the path of " + imagePath + " is longer than the PC takes (" +
                         std::to_string(kHostPathBytes - 1) + " bytes)");
    if (std::string holder = describeMediaHolder(image.string(), config.directory); !holder.empty())
      throw CommandError(image.string() + " is " + holder);
    MediaAction action{MediaAction::Kind::Insert, letter, image.string()};
    changeMedia(config, action);
    return 0;
  });
}

int ejectCommand(const std::string& pcDirectory, const std::string& drive) {
  return guarded("eject", [&] {
    char letter = disketteDrive(drive);
    changeMedia(loadPc(pcDirectoryOr(pcDirectory)), MediaAction{MediaAction::Kind::Eject, letter, ""});
    return 0;
  });
}

int protectCommand(const std::string& pcDirectory, const std::string& drive, bool on) {
  return guarded("protect", [&] {
    auto kind = on ? MediaAction::Kind::ProtectOn : MediaAction::Kind::ProtectOff;
    char letter = disketteDrive(drive);
    changeMedia(loadPc(pcDirectoryOr(pcDirectory)), MediaAction{kind, letter, ""});
    return 0;
  });
}

int screenshotCommand(const std::string& pcDirectory, const std::string& file,
                      const std::optional<std::string>& aspect) {
  return guarded("screenshot", [&] {
    PcConfig config = existingPc(pcDirectory);
    auto running = attachRunningPc(config.directory);
    if (!running) throw CommandError("the PC in " + config.directory + " is not running");
    PictureSettings picture = config.picture;
    if (aspect) picture.aspect = pictureAspectNamed(*aspect).value_or(picture.aspect);
    std::string note = writeRunningScreenPng(running->state(), picture, file);
    if (!note.empty()) std::fprintf(stderr, "zelut screenshot: %s\n", note.c_str());
    return 0;
  });
}

}  // namespace zel

namespace zel {
namespace {

// The paper and columns of the PC's printer, when there is a PC.
void takePdfSettings(const PrintOptions& options, std::string& paper, int& columns) {
  paper = "A4";
  columns = 80;
  fs::path directory = fs::absolute(pcDirectoryOr(options.pcDirectory)).lexically_normal();
  if (!fs::exists(directory / "config.toml")) return;
  PcConfig config = loadPc(directory.string());
  paper = config.printerPaper == PaperSize::Letter ? "letter" : "A4";
  columns = config.printerColumns;
}

}  // namespace

std::string noPcWords(const std::string& directory) {
  std::error_code error;
  if (fs::exists(directory, error) && !fs::is_directory(directory, error))
    return directory + " is no folder, so it holds no PC (--pc names a PC's folder)";
  return "there is no PC in " + directory + " (zelut init makes one)";
}

int printCommand(const PrintOptions& options) {
  return guarded("print", [&] {
    if (!fs::is_regular_file(options.file)) throw CommandError("there is no printer file " + options.file);
    std::string paper;
    int columns = 80;
    takePdfSettings(options, paper, columns);
    std::string pdf = options.pdfPath;
    if (pdf.empty()) pdf = fs::path(options.file).replace_extension(".pdf").string();
    std::string helper = programDirectory() + "/zelut-lpt";
    std::vector<std::string> words = {
        helper,      "--input",    options.file, "--pdf", pdf, "--paper", paper, "--columns", std::to_string(columns),
        "--said-as", "zelut print"};
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    int error = posix_spawn(&child, helper.c_str(), nullptr, nullptr, argv.data(), environ);
    if (error != 0) throw CommandError("cannot start " + helper + ": " + std::strerror(error));
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
  });
}

}  // namespace zel
