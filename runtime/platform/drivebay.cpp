#include "runtime/platform/drivebay.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>

#include "base/freshdiskette.h"
#include "runtime/platform/hostio/atomicfile.h"
#include "runtime/platform/keyrecorder.h"
#include "runtime/platform/machine/clock.h"
#include "runtime/platform/pc.h"
#include "runtime/platform/screenshot.h"
#include "runtime/platform/scriptkeys.h"
#include "runtime/platform/session/mediapath.h"
#include "runtime/platform/session/pcconfig.h"

namespace zel {
namespace fs = std::filesystem;
namespace {

constexpr int kTop = 5, kLeft = 8, kWidth = 64, kHeight = 13;
constexpr int kFirstDriveRow = kTop + 2, kPrinterRow = kTop + 8, kHelpRow = kTop + 9, kMessageRow = kTop + 11;
constexpr int kListRows = kDriveCount;
constexpr uint8_t kPanel = 0x70, kChosen = 0x1F, kTitle = 0x74;
constexpr uint8_t kHiddenCursor = 0x20;
constexpr uint8_t kEnter = 0x0D;
constexpr KeyPair kUp{0x00, 0x48}, kDown{0x00, 0x50};

// Code page 437 box characters.
constexpr char kHorizontal = char(0xC4), kVertical = char(0xB3);
constexpr char kTopLeft = char(0xDA), kTopRight = char(0xBF), kBottomLeft = char(0xC0), kBottomRight = char(0xD9);

const std::array<const char*, 4> kKindNames = {"-", "diskette", "folder", "disk image"};
// What N offers to make.
struct NewDiskette {
  const char* words;
  const FreshFormat* format;  // nullptr: an empty image, never formatted
};
constexpr NewDiskette kNewDiskettes[] = {
    {"a new diskette, never formatted", nullptr},
    {"360 KB, formatted (label Formatted)", &kFresh360},
    {"1.2 MB, formatted (label Formatted)", &kFresh1200},
};

const std::array<const char*, 5> kPrinterKindNames = {"file", "command", "simulated", "queue", "PDF"};

// The end of `text` when it is longer than `width`.
std::string tail(const std::string& text, size_t width) {
  return text.size() <= width ? text : "..." + text.substr(text.size() - (width - 3));
}

bool isDiskette(int drive) { return drive < 2; }

}  // namespace

DriveBay::DriveBay(MachineState& machine, Display& display, KeySource& keys)
    : machine_(machine), display_(display), keys_(keys) {}

// A key script that runs out in here ends the run with the bay on the
// screen, which is what the screen dump then shows.
void DriveBay::open() {
  std::memcpy(programScreen_.data(), machine_.textMemory, programScreen_.size());
  uint8_t row = machine_.cursorRow, column = machine_.cursorColumn, start = machine_.cursorStart;
  machine_.cursorStart = uint8_t(start | kHiddenCursor);
  message_.clear();
  paint();
  while (handleKey(nextKey())) paint();
  std::memcpy(machine_.textMemory, programScreen_.data(), programScreen_.size());
  machine_.cursorRow = row;
  machine_.cursorColumn = column;
  machine_.cursorStart = start;
}

// Keys work in either case: A to F choose a drive; I, N, X and P act on it;
// L and S act on the PC.
bool DriveBay::handleKey(KeyPair key) {
  message_.clear();
  if (key == kDriveBayKey || key.character == kEsc) return false;
  char letter = char(std::toupper(key.character));
  if (key == kUp) selected_ = (selected_ + kDriveCount - 1) % kDriveCount;
  if (key == kDown) selected_ = (selected_ + 1) % kDriveCount;
  if (letter >= 'A' && letter < 'A' + kDriveCount) selected_ = letter - 'A';
  if (letter == 'L') {
    machine_.printerOffline = machine_.printerOffline ? 0 : 1;
    message_ = machine_.printerOffline ? "LPT1 is offline (status 08h)" : "LPT1 is back online";
    return true;
  }
  if (letter == 'S') {
    saveScreenshot();
    return true;
  }
  bool change = letter == 'I' || letter == 'N' || letter == 'X' || letter == 'P';
  if (change && !isDiskette(selected_)) {
    message_ = "only the diskettes in A: and B: change here";
    return true;
  }
  if (letter == 'I') insertFromBox();
  if (letter == 'N') chooseNewDiskette();
  if (letter == 'X') changeSelected(int(MediaAction::Kind::Eject), "");
  if (letter == 'P') {
    DriveMedia media = readDriveMedia(machine_, selected_);
    if (media.path.empty())
      message_ = "there is no diskette to write-protect";
    else
      changeSelected(int(media.writeProtected ? MediaAction::Kind::ProtectOff : MediaAction::Kind::ProtectOn), "");
  }
  return true;
}

// The change goes into the drive and into the PC's config.toml, so that it
// lasts as the same change made with the zelut command does.
bool DriveBay::changeSelected(int kind, const std::string& path) {
  MediaAction action{MediaAction::Kind(kind), char('A' + selected_), path};
  std::string image = readDriveMedia(machine_, selected_).path;
  if (!applyMediaAction(machine_, action)) {
    message_ = "the image's path is too long for the PC";
    return false;
  }
  recordMediaAction(machine_, action);
  if (machine_.pcDirectory[0] == 0) return true;
  try {
    PcConfig config;
    config.directory = machine_.pcDirectory;
    PcConfigLock lock(config.directory);
    recordMediaChange(config, action, action.kind == MediaAction::Kind::Insert ? path : image);
  } catch (const PcError& error) {
    // Without the PC's folder, the place and the reason fit the bay's line.
    std::string why = error.what(), folder = std::string(machine_.pcDirectory) + "/";
    if (why.rfind(folder, 0) == 0) why.erase(0, folder.size());
    message_ = "not kept for later: " + why.substr(0, 40);
  }
  return true;
}

std::string DriveBay::boxPath() const {
  return machine_.pcDirectory[0] ? (fs::path(machine_.pcDirectory) / "diskettes").string() : std::string();
}

std::vector<std::string> DriveBay::boxImages() const {
  std::vector<std::string> images;
  std::error_code error;
  if (boxPath().empty()) return images;
  for (const auto& entry : fs::directory_iterator(boxPath(), error)) {
    std::string name = entry.path().filename().string();
    bool sidecar = entry.path().extension() == ".bad" || entry.path().extension() == ".tracks";
    if (entry.is_regular_file(error) && !sidecar && name[0] != '.') images.push_back(name);
  }
  std::sort(images.begin(), images.end());
  return images;
}

// The box's image `name` into the selected drive, when it can be a
// diskette and is in no other drive.
void DriveBay::insertBoxImage(const std::string& name) {
  std::string path;
  try {
    path = resolveMediaPath(pcFilesOf(machine_), name, MediaBase::DisketteBox);
    if (std::optional<std::string> why = whyNotADiskette(path)) throw PcError(name + " is no diskette image");
    DriveMediaPaths drives;
    for (int drive = 0; drive < kDriveCount; ++drive) {
      DriveMedia media = readDriveMedia(machine_, drive);
      drives[drive] = {media.path, media.writeProtected};
    }
    int other = driveAlsoHolding(drives, selected_, path, protectedInPc(machine_.pcDirectory, path));
    if (other >= 0) throw PcError(name + " is in drive " + char('A' + other) + ": already");
  } catch (const PcError& refused) {
    message_ = std::string(refused.what()).substr(0, 56);
    return;
  }
  if (changeSelected(int(MediaAction::Kind::Insert), path) && message_.empty())
    message_ = name + " is in " + char('A' + selected_) + ":";
}

// A list of the box's images in place of the drives; Enter inserts one.
void DriveBay::insertFromBox() {
  std::vector<std::string> images = boxImages();
  if (images.empty()) {
    message_ = "the diskette box is empty: N makes a new diskette";
    return;
  }
  size_t chosen = 0;
  for (;;) {
    paintList(std::string("Insert into ") + char('A' + selected_) + ":  Up/Down, Enter; Esc: back", images, chosen);
    KeyPair key = nextKey();
    if (key.character == kEsc || key == kDriveBayKey) return;
    if (key == kUp && chosen > 0) --chosen;
    if (key == kDown && chosen + 1 < images.size()) ++chosen;
    if (key.character != kEnter) continue;
    insertBoxImage(images[chosen]);
    return;
  }
}

// A list of the new diskettes N makes; Enter makes one.
void DriveBay::chooseNewDiskette() {
  if (boxPath().empty()) {
    message_ = "this PC has no diskette box";
    return;
  }
  std::vector<std::string> kinds;
  for (const NewDiskette& kind : kNewDiskettes) kinds.push_back(kind.words);
  size_t chosen = 0;
  for (;;) {
    paintList(std::string("New diskette into ") + char('A' + selected_) + ":  Up/Down, Enter; Esc: back", kinds,
              chosen);
    KeyPair key = nextKey();
    if (key.character == kEsc || key == kDriveBayKey) return;
    if (key == kUp && chosen > 0) --chosen;
    if (key == kDown && chosen + 1 < kinds.size()) ++chosen;
    if (key.character != kEnter) continue;
    makeNewDiskette(kNewDiskettes[chosen].format);
    return;
  }
}

// A new diskette in the box and the drive: an empty image (never
// formatted), or the image of one fresh from the format programs, its
// label dated by the DOS clock as theirs is.
void DriveBay::makeNewDiskette(const FreshFormat* format) {
  std::string contents;
  if (format) {
    DosDateTime now = dosNow(machine_);
    std::vector<uint8_t> image = freshDisketteImage(*format, kFormattedLabel, packDosTime(now), packDosDate(now));
    contents.assign(image.begin(), image.end());
  }
  for (int number = 1; number < 1000; ++number) {
    fs::path image = fs::path(boxPath()) / ("new" + std::to_string(number) + ".img");
    FileWriteResult made = writeFileAtomically(image.string(), contents, {.keepExisting = true, .sync = false});
    if (made.keptExisting()) continue;
    if (!made.ok()) {
      message_ = "cannot make " + image.filename().string() + " in the diskette box";
      return;
    }
    if (!changeSelected(int(MediaAction::Kind::Insert), image.string()) || !message_.empty()) return;
    message_ = std::string(format ? "a formatted diskette, " : "a new diskette, ") + image.filename().string() +
               ", is in " + char('A' + selected_) + ":";
    return;
  }
  message_ = "the diskette box is full";
}

// screenshots/screen-YYYYMMDD-HHMMSS.png by the host's local time, with
// "-2", "-3"... for more in the same second; an existing file is never
// replaced.
void DriveBay::saveScreenshot() {
  if (machine_.pcDirectory[0] == 0) {
    message_ = "this PC has no folder for screenshots";
    return;
  }
  fs::path folder = fs::path(machine_.pcDirectory) / "screenshots";
  std::error_code error;
  fs::create_directories(folder, error);
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "screen-%Y%m%d-%H%M%S", &local);
  ScreenView view = screenViewOf(machine_);
  view.text = programScreen_.data();
  ScreenPng picture;
  try {
    picture = screenPng(view, readPictureSettings(machine_.pcDirectory));
  } catch (const ScreenFontError& failure) {
    message_ = ("no screenshot, the font: " + failure.reason()).substr(0, kWidth - 4);
    return;
  } catch (const PcError& refused) {
    std::string why = refused.what(), pc = std::string(machine_.pcDirectory) + "/";
    if (why.rfind(pc, 0) == 0) why.erase(0, pc.size());
    message_ = ("no screenshot: " + why).substr(0, kWidth - 4);
    return;
  }
  for (int number = 1; number < 100; ++number) {
    std::string name = std::string(stamp) + (number > 1 ? "-" + std::to_string(number) : "") + ".png";
    FileWriteResult made = writeFileAtomically((folder / name).string(), picture.bytes, {.keepExisting = true});
    if (made.keptExisting()) continue;
    message_ = !made.ok() ? "cannot save a screenshot in screenshots/"
               : picture.note.empty()
                   ? "screenshot saved: screenshots/" + name
                   : "saved " + name + ", " + std::to_string(picture.lacking) + " characters as boxes";
    return;
  }
  message_ = "too many screenshots in this second";
}

void DriveBay::paint() {
  std::string border(kWidth - 2, kHorizontal);
  std::string title = " Drive bay ";
  put(kTop, kLeft, kTopLeft + border + kTopRight, kPanel, kWidth);
  put(kTop, kLeft + (kWidth - int(title.size())) / 2, title, kTitle, int(title.size()));
  for (int row = kTop + 1; row < kTop + kHeight - 1; ++row)
    put(row, kLeft, kVertical + std::string(kWidth - 2, ' ') + kVertical, kPanel, kWidth);
  put(kTop + kHeight - 1, kLeft, kBottomLeft + border + kBottomRight, kPanel, kWidth);
  paintDrives();
  paintPrinter();
  put(kHelpRow, kLeft + 2, "Up/Down or A-F: drive    I insert    N new    X eject", kPanel, kWidth - 4);
  put(kHelpRow + 1, kLeft + 2, "P protect  L printer off/online  S screenshot  Esc/F12: back", kPanel, kWidth - 4);
  put(kMessageRow, kLeft + 2, message_, kPanel, kWidth - 4);
  show();
}

void DriveBay::paintDrives() {
  std::string box = boxPath() + "/";
  for (int drive = 0; drive < kDriveCount; ++drive) {
    DriveMedia slot = readDriveMedia(machine_, drive);
    std::string media = slot.path;
    if (!box.empty() && media.rfind(box, 0) == 0) media = media.substr(box.size());
    if (slot.kind != DriveKind::Absent && media.empty()) media = "(empty)";
    std::string kind = kKindNames[size_t(slot.kind)];
    std::string line = std::string(1, char('A' + drive)) + ":  " + kind + std::string(12 - kind.size(), ' ');
    line += tail(media, 30);
    if (slot.writeProtected) line += std::string(48 - std::min<size_t>(line.size(), 47), ' ') + "protected";
    put(kFirstDriveRow + drive, kLeft + 2, " " + line, drive == selected_ ? kChosen : kPanel, kWidth - 4);
  }
}

// The printer's kind, and whether the bay has taken it offline.
void DriveBay::paintPrinter() {
  std::string kind = kPrinterKindNames[std::min<size_t>(size_t(machine_.printerKind), kPrinterKindNames.size() - 1)];
  std::string line = " LPT1: " + kind + std::string(12 - kind.size(), ' ');
  if (machine_.printerKind == PrinterKind::Command) line += tail(machine_.printerCommand, 30);
  if (machine_.printerKind == PrinterKind::File) line += tail(fs::path(machine_.printerFile).filename().string(), 30);
  if (machine_.printerKind == PrinterKind::Queue)
    line += machine_.printerQueue[0] ? tail(machine_.printerQueue, 30) : std::string("(the system's default)");
  if (machine_.printerKind == PrinterKind::Pdf)
    line += tail(std::string(machine_.printerPdfFolder) + "/", 22) +
            (machine_.printerPaper == PaperSize::Letter ? " letter" : " A4");
  if (machine_.printerOffline) line += std::string(49 - std::min<size_t>(line.size(), 48), ' ') + "offline";
  put(kPrinterRow, kLeft + 2, line, kPanel, kWidth - 4);
}

void DriveBay::paintList(const std::string& title, const std::vector<std::string>& images, size_t chosen) {
  size_t first = chosen >= kListRows ? chosen - kListRows + 1 : 0;
  put(kTop + 1, kLeft + 2, title, kPanel, kWidth - 4);
  for (int row = 0; row < kListRows; ++row) {
    size_t index = first + size_t(row);
    std::string name;
    if (index < images.size()) name.append(1, ' ').append(tail(images[index], 56));
    put(kFirstDriveRow + row, kLeft + 2, name, index == chosen ? kChosen : kPanel, kWidth - 4);
  }
  show();
}

// `text` at the place, padded with blanks (or cut) to `width` cells.
void DriveBay::put(int row, int column, const std::string& text, uint8_t attribute, int width) {
  for (int index = 0; index < width && column + index < kScreenColumns; ++index) {
    uint8_t* cell = machine_.textMemory + (row * kScreenColumns + column + index) * 2;
    cell[0] = index < int(text.size()) ? uint8_t(text[size_t(index)]) : ' ';
    cell[1] = attribute;
  }
}

void DriveBay::show() { display_.present(screenViewOf(machine_)); }

KeyPair DriveBay::nextKey() { return keys_.nextKey("the drive bay"); }

}  // namespace zel
