#include "runtime/platform/session/pcconfig.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <toml++/toml.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <vector>

#include "runtime/platform/hostio/atomicfile.h"
#include "runtime/platform/hostio/fileidentity.h"
#include "runtime/platform/session/defaultpc.h"
#include "runtime/platform/session/mediapath.h"
#include "runtime/platform/session/plaintoml.h"
#include "runtime/platform/session/tomledit.h"

namespace zel {
namespace fs = std::filesystem;
namespace {

constexpr uint32_t kDefaultFreeMemoryBytes = 589'824;   // 640 KB less DOS and the launcher
constexpr uint32_t kConventionalMemoryBytes = 655'360;  // 640 KB: no more can be free
constexpr int kMaxEscDelayMs = 1000;                    // longer, and Esc would seem to hang
constexpr int kSectorsPerTrackByte = 4;
constexpr uint8_t kAtSectorsPerTrack = 0x0F;  // the AT BIOS's parameter table
constexpr char kConfigFile[] = "config.toml";
constexpr char kConfigLockFile[] = "config.lock";

// New diskettes in the box: files that exist and were never formatted.
constexpr const char* kBoxDiskettes[] = {"disk1.img", "disk2.img"};

std::string driveKey(int drive) { return std::string(1, static_cast<char>('A' + drive)); }

DriveKind kindOfPath(int drive, const std::string& path) {
  if (drive < 2) return DriveKind::Diskette;
  if (path.empty()) return DriveKind::Absent;
  std::error_code error;
  return fs::is_directory(path, error) ? DriveKind::HostDirectory : DriveKind::DiskImage;
}

std::string absoluteIn(const std::string& directory, const std::string& path) {
  if (path.empty() || path.front() == '/') return path;
  // A directory and a path as lexically_normal leaves them join as they are.
  if (isPlainAbsolutePath(directory) && plainPathNames(path))
    return directory + (directory.back() == '/' ? "" : "/") + path;
  return (fs::path(directory) / path).lexically_normal().string();
}

// Makes `path` with `contents` unless it exists (another process may be
// making the same PC at the same moment: the first one's file stays).
void writeIfMissing(const fs::path& path, std::string_view contents) {
  FileWriteResult made = writeFileAtomically(path.string(), contents, {.keepExisting = true});
  if (!made.ok() && !made.keptExisting()) throw PcError(made.message(path.string()));
}

void makeDefaultPc(const std::string& directory) {
  std::error_code error;
  fs::create_directories(fs::path(directory) / "c", error);
  fs::create_directories(fs::path(directory) / "diskettes", error);
  if (error) throw PcError("cannot make the PC in " + directory + ": " + error.message());
  for (const char* diskette : kBoxDiskettes) writeIfMissing(fs::path(directory) / "diskettes" / diskette, "");
  std::string defaultConfig;
  try {
    defaultConfig = defaultPcFile(kConfigFile);
    writeMenuFiles((fs::path(directory) / "c").string());
  } catch (const std::runtime_error& failure) {
    throw PcError(failure.what());
  }
  writeIfMissing(fs::path(directory) / kConfigFile, defaultConfig);  // last: a PC with it is whole
}

// A PC made before the programs were built in kept an entry per program
// in its own C: folder and "entries.stamp" beside config.toml. They go at
// its next start: the stamp last, so that a start that could not remove
// them all tries again. Only the PC's own folder is looked at, only files
// as the PC wrote them go, and a PC that cannot be written keeps them
// (its entries still run the programs).
void removeOldPcEntries(const std::string& directory) {
  fs::path stamp = fs::path(directory) / "entries.stamp";
  std::error_code error;
  if (!fs::is_regular_file(fs::symlink_status(stamp, error))) return;
  try {
    PcConfigLock lock(directory);
    fs::path folder = fs::path(directory) / "c";
    if (fs::is_directory(fs::symlink_status(folder, error))) removeOldEntries(folder.string());
    fs::remove(stamp, error);
  } catch (const std::runtime_error&) {
    // A read-only PC keeps what it has.
  }
}

// A PC's settings are a few hundred bytes; a file of many megabytes (or a
// link to a device without end) is no config.
constexpr size_t kMaxConfigBytes = size_t{8} << 20;

std::string placeIn(const std::string& path, size_t line, size_t column) {
  return path + ":" + std::to_string(line) + ":" + std::to_string(column) + ": ";
}

// Whether the comment from `begin` to the line's end (`end`) is one the
// parser takes whatever it holds: printable ASCII and tabs.
bool plainComment(std::string_view text, size_t begin, size_t end) {
  return std::all_of(text.begin() + begin, text.begin() + end,
                     [](char c) { return c == '\t' || (c >= ' ' && c <= '~'); });
}

// `text` with the words of its comment lines taken out, the lines kept, so
// that every line and column the parser names stays where it was. The
// parser reads a comment a character at a time, and the PC's files are
// mostly comments. A text with a multi-line string, in which a line may
// start with "#" and be no comment, is left whole.
std::string withoutCommentLines(const std::string& text) {
  if (text.find("\"\"\"") != std::string::npos || text.find("\'\'\'") != std::string::npos) return text;
  std::string kept;
  kept.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    size_t newline = text.find('\n', at);
    size_t next = newline == std::string::npos ? text.size() : newline + 1;
    size_t end = newline == std::string::npos ? text.size() : newline;
    if (end > at && text[end - 1] == '\r') --end;
    size_t first = text.find_first_not_of(" \t", at);
    bool comment = first < end && text[first] == '#' && plainComment(text, first, end);
    kept.append(text, at, (comment ? first : end) - at);
    kept.append(text, end, next - end);
    at = next;
  }
  return kept;
}

// A TOML text parsed, `path` naming it in errors: PcError with the line and
// column of a fault. Nesting deeper than any setting needs is refused before
// the parser sees the text (its tables nest by recursion).
toml::table parseTomlText(const std::string& text, const std::string& path) {
  if (std::optional<TomlPlace> deep = tooDeeplyNested(text))
    throw PcError(placeIn(path, deep->line, deep->column) + "nested deeper than " + std::to_string(kMaxTomlNesting) +
                  " levels (table headers, dotted keys, arrays and inline tables together)");
  try {
    return toml::parse(withoutCommentLines(text), path);
  } catch (const toml::parse_error& error) {
    const toml::source_position& at = error.source().begin;
    throw PcError(placeIn(path, at.line, at.column) + std::string(error.description()));
  }
}

// The text of the TOML file at `path`, at most kMaxConfigBytes.
std::string readTomlFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw PcError("cannot read " + path + ": " + std::strerror(errno));
  std::string text;
  char chunk[65536];
  while (file.read(chunk, sizeof chunk) || file.gcount() > 0) {
    text.append(chunk, static_cast<size_t>(file.gcount()));
    if (text.size() > kMaxConfigBytes)
      throw PcError(path + ": larger than " + std::to_string(kMaxConfigBytes >> 20) + " MB, which no settings file is");
  }
  if (file.bad()) throw PcError("cannot read " + path + ": " + std::strerror(errno));
  return text;
}

// config.toml parsed; PcError naming the line and column of a fault.
toml::table parseConfig(const std::string& path) { return parseTomlText(readTomlFile(path), path); }

struct TypeName {
  toml::node_type type;
  const char* name;
};
constexpr TypeName kTypeNames[] = {
    {toml::node_type::table, "a table"},
    {toml::node_type::array, "an array"},
    {toml::node_type::string, "a string"},
    {toml::node_type::integer, "a whole number"},
    {toml::node_type::floating_point, "a floating-point number"},
    {toml::node_type::boolean, "true or false"},
    {toml::node_type::date, "a date"},
    {toml::node_type::time, "a time"},
    {toml::node_type::date_time, "a date and time"},
};

std::string typeName(const toml::node& node) {
  for (const TypeName& type : kTypeNames)
    if (node.type() == type.type) return type.name;
  return "a value";
}

// The settings of config.toml, every one read the same way: a setting that
// is there has the type and range it must have, a string holds no NUL;
// one that is not there takes its default. Anything else is a PcError
// naming the file, the line and the column, and what the setting takes.
class Settings {
 public:
  Settings(const toml::table& table, const std::string& path) : table_(table), path_(path) {}

  // [section] key, or nullptr when either is not there.
  const toml::node* find(std::string_view section, std::string_view key) const {
    const toml::table* in = sectionTable(section);
    return in ? in->get(key) : nullptr;
  }

  // [section] itself, or nullptr when it is not there; refused when it is
  // no table.
  const toml::table* sectionTable(std::string_view section) const {
    const toml::node* node = table_.get(section);
    if (node && !node->is_table())
      refuse(*node, "[" + std::string(section) + "] must be a table, not " + typeName(*node));
    return node ? node->as_table() : nullptr;
  }

  std::string text(std::string_view section, std::string_view key, std::string_view fallback) const {
    const toml::node* node = find(section, key);
    if (!node) return std::string(fallback);
    if (!node->is_string()) refuse(*node, name(section, key) + " must be a string, not " + typeName(*node));
    std::string value = node->as_string()->get();
    if (value.find('\0') != std::string::npos) refuse(*node, name(section, key) + " holds a NUL character");
    return value;
  }

  // A whole number from `least` to `most`; `values` names them where not
  // every number between is taken (the caller checks those).
  int64_t number(std::string_view section, std::string_view key, int64_t fallback, int64_t least, int64_t most,
                 std::string_view values = {}) const {
    const toml::node* node = find(section, key);
    if (!node) return fallback;
    std::string range = values.empty() ? "a whole number from " + std::to_string(least) + " to " + std::to_string(most)
                                       : std::string(values);
    std::string takes = name(section, key) + " must be " + range + ", not ";
    if (!node->is_integer()) refuse(*node, takes + typeName(*node));
    int64_t value = node->as_integer()->get();
    if (value < least || value > most) refuse(*node, takes + std::to_string(value));
    return value;
  }

  bool flag(std::string_view section, std::string_view key, bool fallback) const {
    const toml::node* node = find(section, key);
    if (!node) return fallback;
    if (!node->is_boolean()) refuse(*node, name(section, key) + " must be true or false, not " + typeName(*node));
    return node->as_boolean()->get();
  }

  // PcError placed at `node`: "PATH:LINE:COLUMN: WHY".
  [[noreturn]] void refuse(const toml::node& node, const std::string& why) const {
    const toml::source_position& at = node.source().begin;
    throw PcError(placeIn(path_, at.line, at.column) + why);
  }
  // The same at [section] key, which is there.
  [[noreturn]] void refuse(std::string_view section, std::string_view key, const std::string& why) const {
    if (const toml::node* node = find(section, key)) refuse(*node, why);
    throw PcError(path_ + ": " + why);
  }

  static std::string name(std::string_view section, std::string_view key) {
    return "[" + std::string(section) + "] " + tomlKey(key);
  }

 private:
  const toml::table& table_;
  std::string path_;
};

// Write protection is the diskette's: [protect] holds the protected images
// by their path (as [drives] spells it). A drive letter as the key, as
// earlier PCs wrote it, protects the image that drive holds.
void readProtection(const Settings& settings, PcConfig& config) {
  const toml::table* protect = settings.sectionTable("protect");
  if (!protect) return;
  for (const auto& [key, value] : *protect) {
    std::string name(key.str());
    if (name.find('\0') != std::string::npos) settings.refuse(value, "[protect] holds a name with a NUL character");
    bool on = settings.flag("protect", name, false);
    bool letter = name.size() == 1 && name[0] >= 'A' && name[0] < 'A' + kDisketteDrives;
    std::string image = letter ? config.drives[name[0] - 'A'].path : absoluteIn(config.directory, name);
    if (!image.empty()) config.protectedImages[image] = on;
  }
}

void readDrives(const Settings& settings, PcConfig& config) {
  for (int drive = 0; drive < kDriveCount; ++drive) {
    DriveConfig& slot = config.drives[drive];
    slot.path = absoluteIn(config.directory, settings.text("drives", driveKey(drive), ""));
    slot.kind = kindOfPath(drive, slot.path);
  }
  readProtection(settings, config);
  for (int drive = 0; drive < kDriveCount; ++drive)
    config.drives[drive].writeProtected = imageWriteProtected(config, config.drives[drive].path);
}

// The diskette drive types; a drive not named keeps 1.2 MB.
void readDisketteDrives(const Settings& settings, PcConfig& config) {
  for (int drive = 0; drive < kDisketteDrives; ++drive) {
    std::string type = settings.text("diskette_drives", driveKey(drive), "1.2M");
    if (type == "360K")
      config.disketteDrives[drive] = DisketteDriveType::Drive360K;
    else if (type == "1.2M")
      config.disketteDrives[drive] = DisketteDriveType::Drive1200K;
    else
      settings.refuse("diskette_drives", driveKey(drive),
                      "bad diskette drive type '" + type + "' for " + driveKey(drive) + ": use \"360K\" or \"1.2M\"");
  }
}

fs::path statePath(const PcConfig& config) { return fs::path(config.directory) / "state.toml"; }

// A path the machine record cannot hold is refused, never cut: a cut path
// names another file or folder.
void checkPathFits(const std::string& path, const std::string& what) {
  if (!fitsHostPath(path))
    throw PcError(what + " is a path of " + std::to_string(path.size()) + " bytes; the PC takes paths of at most " +
                  std::to_string(kHostPathBytes - 1) + " bytes: " + path.substr(0, 60) + "...");
}

// The settings state.toml holds; those of a fresh machine when it is
// missing or damaged (the settings start fresh, as after a reset).
struct KeptSettings {
  uint8_t sectorsPerTrack = kAtSectorsPerTrack;
  bool verify = false;
};

constexpr std::string_view kStateHeading = "# Settings that outlast a program, until the PC is reset.\n";

std::string stateText(uint8_t sectorsPerTrack, bool verify) {
  return std::string(kStateHeading) + "sectors_per_track = " + std::to_string(sectorsPerTrack) +
         "\nverify = " + (verify ? "true" : "false") + "\n";
}

// The settings of a state file exactly as saveSettings writes it, read
// without the TOML parser, which costs a short run a tenth of its start;
// nothing for any other text, which the parser then reads.
std::optional<KeptSettings> keptSettingsAsWritten(const std::string& text) {
  for (int sectors = 0; sectors <= 0xFF; ++sectors) {
    if (text.size() < kStateHeading.size() + 20) break;
    std::string_view rest = std::string_view(text).substr(kStateHeading.size() + 20);  // past "sectors_per_track = "
    if (!rest.starts_with(std::to_string(sectors) + "\n")) continue;
    for (bool verify : {false, true})
      if (text == stateText(uint8_t(sectors), verify)) return KeptSettings{uint8_t(sectors), verify};
    break;
  }
  return std::nullopt;
}

KeptSettings keptSettings(const PcConfig& config) {
  KeptSettings kept;
  std::error_code error;
  if (!fs::exists(statePath(config), error)) return kept;
  // A damaged state file (or a value that is no byte) means the settings
  // start fresh, as after a reset.
  try {
    std::string path = statePath(config).string();
    std::string text = readTomlFile(path);
    if (std::optional<KeptSettings> written = keptSettingsAsWritten(text)) return *written;
    toml::table state = parseTomlText(text, path);
    std::optional<int64_t> sectors = state["sectors_per_track"].value_exact<int64_t>();
    if (sectors && *sectors >= 0 && *sectors <= 0xFF) kept.sectorsPerTrack = static_cast<uint8_t>(*sectors);
    kept.verify = state["verify"].value_exact<bool>().value_or(false);
  } catch (const PcError&) {
    return KeptSettings{};
  }
  return kept;
}

struct PrinterKindName {
  const char* name;
  PrinterKind kind;
};
// "cups" names the queue kind too, and "simulated" the kind that a status
// makes (it then needs one).
constexpr PrinterKindName kPrinterKinds[] = {{"file", PrinterKind::File},   {"command", PrinterKind::Command},
                                             {"queue", PrinterKind::Queue}, {"cups", PrinterKind::Queue},
                                             {"pdf", PrinterKind::Pdf},     {"simulated", PrinterKind::Simulated}};

// kind = "..." names the kind; without it a command or a queue named makes
// that kind.
PrinterKind readPrinterKind(const Settings& settings, const PcConfig& config) {
  if (!settings.find("printer", "kind")) {
    if (!config.printerCommand.empty()) return PrinterKind::Command;
    return settings.find("printer", "queue") ? PrinterKind::Queue : PrinterKind::File;
  }
  std::string named = settings.text("printer", "kind", "");
  for (const PrinterKindName& kind : kPrinterKinds)
    if (named == kind.name) return kind.kind;
  settings.refuse(
      "printer", "kind",
      "bad printer kind '" + named + "': use \"file\", \"command\", \"queue\" (or \"cups\"), \"pdf\" or \"simulated\"");
}

void readPdfSettings(const Settings& settings, PcConfig& config) {
  config.printerPdfFolder = absoluteIn(config.directory, settings.text("printer", "pdf", "prints"));
  checkPathFits(config.printerPdfFolder, "the PDF folder");
  std::string paper = settings.text("printer", "paper", "A4");
  if (paper == "A4" || paper == "a4")
    config.printerPaper = PaperSize::A4;
  else if (paper == "letter" || paper == "Letter")
    config.printerPaper = PaperSize::Letter;
  else
    settings.refuse("printer", "paper", "bad paper '" + paper + "': use \"A4\" or \"letter\"");
  config.printerColumns = int(settings.number("printer", "columns", 80, 80, 132, "80 or 132"));
  if (config.printerColumns != 80 && config.printerColumns != 132)
    settings.refuse("printer", "columns",
                    "bad printer columns " + std::to_string(config.printerColumns) + ": use 80 or 132");
}

// deadline = SECONDS (a number, fractions too): how long LPT1 waits for
// a print command or the print service before it tells the user.
void readPrinterDeadline(const Settings& settings, PcConfig& config) {
  const toml::node* deadline = settings.find("printer", "deadline");
  if (!deadline) return;
  std::optional<double> seconds = deadline->is_integer() ? std::optional<double>(double(deadline->as_integer()->get()))
                                                         : deadline->value_exact<double>();
  if (!seconds || !(*seconds >= 0.1 && *seconds <= 3600))
    settings.refuse(*deadline, "bad printer deadline: use a number of seconds from 0.1 to 3600, such as deadline = 5");
  config.printerDeadlineMs = uint32_t(*seconds * 1000 + 0.5);
}

// The print command: split on blanks when it runs, so a command of blanks
// alone names no program and is refused; an empty one is none.
void readPrinterCommand(const Settings& settings, PcConfig& config) {
  config.printerCommand = settings.text("printer", "command", "");
  const std::string& command = config.printerCommand;
  bool blank =
      std::all_of(command.begin(), command.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
  if (!command.empty() && blank)
    settings.refuse("printer", "command", "[printer] command is blank: name a program, such as command = \"lp\"");
  if (command.size() >= size_t{kHostPathBytes})
    settings.refuse("printer", "command", "the printer command is too long");
}

// [printer]: a simulated status wins over every kind. A kind that needs a
// command or a status and has none is refused.
void readPrinter(const Settings& settings, PcConfig& config) {
  config.printerFile = absoluteIn(config.directory, settings.text("printer", "file", "lpt1.prn"));
  checkPathFits(config.printerFile, "the printer file");
  readPrinterCommand(settings, config);
  config.printerQueue = settings.text("printer", "queue", "");
  if (config.printerQueue.size() >= size_t{kPrinterQueueBytes})
    settings.refuse("printer", "queue", "the print queue's name is too long");
  readPdfSettings(settings, config);
  readPrinterDeadline(settings, config);
  config.printerKind = readPrinterKind(settings, config);
  if (config.printerKind == PrinterKind::Command && config.printerCommand.empty())
    settings.refuse("printer", "kind", "printer kind \"command\" needs a command, such as command = \"lp\"");
  bool hasStatus = settings.find("printer", "status") != nullptr;
  if (config.printerKind == PrinterKind::Simulated && !hasStatus)
    settings.refuse("printer", "kind", "printer kind \"simulated\" needs a status, such as status = 0x08");
  if (hasStatus) {
    config.printerKind = PrinterKind::Simulated;
    config.printerStatus = static_cast<uint8_t>(settings.number("printer", "status", 0, 0, 0xFF));
  }
}

// [screenshot]: font = PATH of a PSF console font (relative paths are
// inside the PC), aspect = "square" or "4:3".
PictureSettings readPicture(const Settings& settings, const std::string& directory) {
  PictureSettings picture;
  picture.fontPath = absoluteIn(directory, settings.text("screenshot", "font", kDefaultScreenFont));
  if (picture.fontPath.empty())
    settings.refuse("screenshot", "font", "[screenshot] font is empty: name a PSF console font file");
  std::string aspect = settings.text("screenshot", "aspect", "square");
  std::optional<PictureAspect> named = pictureAspectNamed(aspect);
  if (!named) settings.refuse("screenshot", "aspect", "bad aspect '" + aspect + "': use \"square\" or \"4:3\"");
  picture.aspect = *named;
  return picture;
}

// Every setting of config.toml but the drives.
void readSettings(const Settings& settings, PcConfig& config) {
  readDisketteDrives(settings, config);
  config.freeMemoryBytes =
      uint32_t(settings.number("memory", "free_bytes", kDefaultFreeMemoryBytes, 0, kConventionalMemoryBytes));
  config.escDelayMs = int(settings.number("keyboard", "esc_delay_ms", 25, 0, kMaxEscDelayMs));
  config.upperCaseNewNames = settings.flag("files", "upper_case_new_names", true);
  config.consoleColourSequences = settings.flag("console", "colour_sequences", false);
  readPrinter(settings, config);
  config.picture = readPicture(settings, config.directory);
}

}  // namespace

std::optional<PictureAspect> pictureAspectNamed(const std::string& name) {
  if (name == "square") return PictureAspect::Square;
  if (name == "4:3") return PictureAspect::FourByThree;
  return std::nullopt;
}

PictureSettings readPictureSettings(const std::string& directory) {
  std::string path = (fs::path(directory) / kConfigFile).string();
  toml::table table = parseConfig(path);
  return readPicture(Settings(table, path), fs::absolute(directory).lexically_normal().string());
}

PcConfigLock::PcConfigLock(const std::string& directory) {
  std::string path = (fs::path(directory) / kConfigLockFile).string();
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0644);
  if (fd_ < 0 && (errno == EACCES || errno == EROFS))
    fd_ = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  if (fd_ >= 0) {
    int locked = 0;
    do locked = ::flock(fd_, LOCK_EX);
    while (locked != 0 && errno == EINTR);
    if (locked == 0) return;
  }
  std::string reason = std::strerror(errno);
  if (fd_ >= 0) ::close(fd_);
  throw PcError("cannot lock " + path + ": " + reason);
}

PcConfigLock::~PcConfigLock() { ::close(fd_); }

void writePcConfig(const std::string& directory, const std::string& text) {
  std::string path = (fs::path(directory) / kConfigFile).string();
  removeLeftoverTemporaries(path);  // the caller holds the config lock
  FileWriteResult written = writeFileAtomically(path, text);
  if (!written.ok()) throw PcError(written.message(path));
}

std::string defaultPcDirectory() {
  if (const char* pc = std::getenv("ZELUT_PC"); pc && *pc) return pc;
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data) return std::string(data) + "/zelut/pc";
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : ".") + "/.local/share/zelut/pc";
}

PcConfig loadPc(const std::string& directory) {
  PcConfig config;
  config.directory = fs::absolute(directory).lexically_normal().string();
  if (!fs::exists(fs::path(config.directory) / "config.toml")) makeDefaultPc(config.directory);
  std::string path = (fs::path(config.directory) / kConfigFile).string();
  std::string text = readTomlFile(path);
  auto readFrom = [&](const toml::table& table) {
    PcConfig read = config;
    Settings settings(table, path);
    readDrives(settings, read);
    readSettings(settings, read);
    return read;
  };
  // The form the PC writes is read in one pass; a setting it refuses is
  // refused again from the parser's table, which knows its place.
  std::optional<PcConfig> read;
  if (std::optional<toml::table> plain = readPlainToml(text)) {
    try {
      read = readFrom(*plain);
    } catch (const PcError&) {
      // Said below, at the setting's line and column.
    }
  }
  if (!read) read = readFrom(parseTomlText(text, path));
  removeOldPcEntries(read->directory);
  return *read;
}

void applyDriveOption(PcConfig& config, const std::string& option, bool force) {
  applyDriveOption(config, PcOwnFiles(pcFilesOf(config)), option, force);
}

void applyDriveOption(PcConfig& config, const PcOwnFiles& own, const std::string& option, bool force) {
  if (option.size() < 3 || option[1] != '=') throw PcError("bad drive option '" + option + "': use X=PATH[:ro]");
  int drive = std::toupper(static_cast<unsigned char>(option[0])) - 'A';
  if (drive < 0 || drive >= kDriveCount) throw PcError("bad drive letter in '" + option + "': use A to F");
  std::string path = option.substr(2);
  bool readOnly = path.size() > 3 && path.compare(path.size() - 3, 3, ":ro") == 0;
  if (readOnly) path.resize(path.size() - 3);
  DriveConfig& slot = config.drives[drive];
  if (drive < kDisketteDrives) {
    slot.path = resolveMediaPath(own, path, MediaBase::CurrentDirectory);
  } else {
    slot.path = fs::absolute(path).lexically_normal().string();
    refusePcOwnFile(own, slot.path, path);
  }
  checkPathFits(slot.path, "drive " + driveKey(drive));
  std::error_code error;
  if (!fs::exists(slot.path, error))
    throw PcError("drive " + driveKey(drive) + ": there is no " + slot.path +
                  (drive < kDisketteDrives ? missingDisketteHint(slot.path) : ""));
  if (drive < kDisketteDrives && !force)
    if (std::optional<std::string> why = whyNotADiskette(slot.path))
      throw PcError("drive " + driveKey(drive) + ": " + *why);
  // A hard disk image holds a boot sector at least; a smaller file is a typo.
  if (uintmax_t bytes = fs::file_size(slot.path, error); drive >= kDisketteDrives && !error && bytes < 512)
    throw PcError("drive " + driveKey(drive) + ": " + slot.path + " is neither a folder nor a disk image (" +
                  std::to_string(bytes) + " bytes)");
  slot.kind = kindOfPath(drive, slot.path);
  slot.writeProtected = readOnly;
}

void refuseSharedImages(const PcConfig& config) { refuseSharedImages(config, PcOwnFiles(pcFilesOf(config))); }

void refuseSharedImages(const PcConfig& config, const PcOwnFiles& own) {
  for (int drive = 0; drive < kDriveCount; ++drive)
    if (!config.drives[drive].path.empty())
      refusePcOwnFile(own, config.drives[drive].path, "drive " + driveKey(drive) + ": " + config.drives[drive].path);
  DriveMediaPaths paths;
  for (int drive = 0; drive < kDriveCount; ++drive)
    paths[drive] = {config.drives[drive].path, config.drives[drive].writeProtected};
  for (int drive = 0; drive < kDriveCount; ++drive)
    if (!paths[drive].path.empty())
      refuseImageInTwoDrives(paths, drive, paths[drive].path, paths[drive].writeProtected);
}

void bootMachine(MachineState& machine, const PcConfig& config) {
  checkPathFits(config.directory, "the PC's directory");
  for (int drive = 0; drive < kDriveCount; ++drive)
    checkPathFits(config.drives[drive].path, "drive " + driveKey(drive));
  for (int drive = 0; drive < kDriveCount; ++drive) {
    const DriveConfig& from = config.drives[drive];
    DriveSlot& slot = machine.drives[drive];
    slot.kind = from.kind;
    slot.writeProtected = from.writeProtected ? 1 : 0;
    setHostPath(slot.mediaPath, from.path);
    slot.currentDirectory[0] = 0;
  }
  for (int drive = 0; drive < kDisketteDrives; ++drive)
    machine.disketteDrives[drive] = DisketteDriveState{config.disketteDrives[drive], 0};
  machine.currentDrive = 2;
  machine.upperCaseNewNames = config.upperCaseNewNames ? 1 : 0;
  machine.consoleColourSequences = config.consoleColourSequences ? 1 : 0;
  setHostPath(machine.pcDirectory, config.directory);
  machine.printerKind = config.printerKind;
  machine.printerSimulatedStatus = config.printerStatus;
  machine.printerOffline = 0;
  setHostPath(machine.printerFile, config.printerFile);
  setHostPath(machine.printerCommand, config.printerCommand);
  std::snprintf(machine.printerQueue, sizeof machine.printerQueue, "%s", config.printerQueue.c_str());
  setHostPath(machine.printerPdfFolder, config.printerPdfFolder);
  machine.printerPaper = config.printerPaper;
  machine.printerColumns = uint8_t(config.printerColumns);
  machine.printerDeadlineMs = config.printerDeadlineMs;
  machine.freeParagraphs = static_cast<uint16_t>(std::min<uint32_t>(config.freeMemoryBytes / 16, 0xFFFF));
  KeptSettings kept = keptSettings(config);
  machine.diskBaseTable[kSectorsPerTrackByte] = kept.sectorsPerTrack;
  machine.verify = kept.verify ? 1 : 0;
}

void saveSettings(const MachineState& machine, const PcConfig& config) {
  KeptSettings kept = keptSettings(config);
  if (kept.sectorsPerTrack == machine.diskBaseTable[kSectorsPerTrackByte] && kept.verify == (machine.verify != 0))
    return;  // unchanged: nothing to write, which a PC that cannot be written needs
  fs::path path = statePath(config);
  std::string settings = stateText(machine.diskBaseTable[kSectorsPerTrackByte], machine.verify != 0);
  if (readWhole(path) == settings) return;  // unchanged: nothing to write
  FileWriteResult written = writeFileAtomically(path.string(), settings);
  if (!written.ok()) throw PcError(written.message(path.string()));
}

namespace {

// The [protect] entries that are the file at `imagePath` under another
// name: a symbolic or a hard link, or a path that climbs through one.
std::vector<std::string> otherNamesProtected(const PcConfig& config, const std::string& imagePath) {
  std::vector<std::string> names;
  FileIdentity image = FileIdentity::ofPath(imagePath);
  if (!image.exists) return names;
  for (const auto& [name, on] : config.protectedImages)
    if (on && name != imagePath && FileIdentity::ofPath(name).sameFile(image)) names.push_back(name);
  return names;
}

}  // namespace

bool imageWriteProtected(const PcConfig& config, const std::string& imagePath) {
  if (imagePath.empty()) return false;
  std::string path = isPlainAbsolutePath(imagePath) ? imagePath : fs::path(imagePath).lexically_normal().string();
  if (auto found = config.protectedImages.find(path); found != config.protectedImages.end()) return found->second;
  return !otherNamesProtected(config, path).empty();
}

namespace {

// Inside the PC a path is kept relative to it, so that the PC can move.
std::string configPathOf(const PcConfig& config, const std::string& path) {
  fs::path relative = fs::path(path).lexically_relative(config.directory);
  bool inside = !relative.empty() && *relative.begin() != "..";
  return inside ? relative.string() : path;
}

}  // namespace

void recordMediaChange(const PcConfig& config, const MediaAction& action, const std::string& imagePath) {
  fs::path path = fs::path(config.directory) / kConfigFile;
  std::string text = readTomlFile(path.string());
  std::string drive(1, action.drive);
  // Earlier PCs kept protection by drive letter: it becomes the protection
  // of the image that drive held, before the drive changes.
  toml::table before = parseTomlText(text, path.string());
  if (auto legacy = before["protect"][drive].value<bool>()) {
    text = withTomlValue(text, "protect", drive, std::nullopt);
    std::string held = before["drives"][drive].value_or(std::string{});
    if (*legacy && !held.empty())
      text = withTomlValue(text, "protect", configPathOf(config, absoluteIn(config.directory, held)), "true");
  }
  switch (action.kind) {
    case MediaAction::Kind::Insert:
      text = withTomlValue(text, "drives", drive, tomlString(configPathOf(config, imagePath)));
      break;
    case MediaAction::Kind::Eject:
      text = withTomlValue(text, "drives", drive, tomlString(""));
      break;
    case MediaAction::Kind::ProtectOn:
    case MediaAction::Kind::ProtectOff:
      if (imagePath.empty()) throw PcError("drive " + drive + ": holds no diskette to write-protect");
      text = withTomlValue(
          text, "protect", configPathOf(config, imagePath),
          action.kind == MediaAction::Kind::ProtectOn ? std::optional<std::string_view>("true") : std::nullopt);
      // Off is off under every name of the diskette.
      if (action.kind == MediaAction::Kind::ProtectOff)
        for (const std::string& other : otherNamesProtected(config, fs::path(imagePath).lexically_normal().string()))
          text = withTomlValue(text, "protect", configPathOf(config, other), std::nullopt);
      break;
  }
  try {
    (void)parseTomlText(text, path.string());
  } catch (const PcError& error) {
    throw PcError("cannot change " + path.string() + " without breaking it: " + error.what());
  }
  writePcConfig(config.directory, text);
}

bool protectedInPc(const std::string& pcDirectory, const std::string& imagePath) {
  if (pcDirectory.empty() || imagePath.empty()) return false;
  try {
    PcConfig config;
    config.directory = pcDirectory;
    std::string path = (fs::path(pcDirectory) / kConfigFile).string();
    toml::table table = parseConfig(path);
    readDrives(Settings(table, path), config);
    return imageWriteProtected(config, imagePath);
  } catch (const std::exception&) {
    return false;  // a PC whose config cannot be read protects nothing
  }
}

}  // namespace zel
