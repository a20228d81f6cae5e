#include "diskinfo/showbpb.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/disklayout.h"

namespace zel {
namespace {

constexpr BannerVariant kBanner{"\r\n\n", 0, true, 40, 6, "Display BIOS Parameter Block", "\r\n\n"};
constexpr DirectoryContextVariant kContext{"*  current directory path error * "};

constexpr uint8_t kEnter = 0x0D;
constexpr uint8_t kDriveC = 2;
constexpr uint8_t kPromptRow = 10, kDialogueColumn = 3;
constexpr Box kFiguresBox{1, 1, 21, 54, 0};
constexpr uint8_t kLabelAttributeMask = 0x0F;
constexpr uint16_t kEntriesPerSector = 16;

constexpr char kDrivePrompt[] = "*  select drive ( a, b, c, d, e, f ) or esc to stop :  ";
constexpr char kReadErrorLine[] = "* volume name error, code =   ";
constexpr char kVolumeNameLine[] = " volume name =            ";
constexpr char kDosVersionLine[] = " DOS version = 12345678";
constexpr char kRootAddressLine[] = " root directory address = cyl   , hed   , sec   ";
constexpr char kContinuePrompt[] = "[==  press enter to continue, esc to stop  ==]  ";

// A figure's last character stands in the line's 45th character.
constexpr int kValueEnd = 45;

// `a` / `b`, and 0 for a zero divisor: a boot sector that could not be read
// holds zeros.
uint32_t divided(uint32_t a, uint32_t b) { return b == 0 ? 0 : a / b; }
uint32_t remainder(uint32_t a, uint32_t b) { return b == 0 ? 0 : a % b; }

std::string figureLine(const char* text, uint32_t value, int width, bool hex) {
  std::string line(text);
  line.resize(kValueEnd, ' ');
  char* field = line.data() + kValueEnd - width;
  if (hex) {
    std::array<char, 2> digits = hexByte(static_cast<uint8_t>(value));
    field[0] = digits[0];
    field[1] = digits[1];
  } else {
    decimalLong(value, field, width);
  }
  return line + "\r\n";
}

ParameterBlock blockOf(std::span<const uint8_t> boot) {
  ParameterBlock block;
  block.stored = readBootParameters(boot);
  const BootParameters& b = block.stored;
  block.hiddenSectors = static_cast<uint16_t>(b.hiddenSectors);
  block.systemArea = static_cast<uint16_t>(b.hiddenSectors >> 16);  // the word at 1Eh
  block.rootSectors = static_cast<uint16_t>(b.rootEntries / kEntriesPerSector);
  uint16_t beforeRoot = static_cast<uint16_t>(b.fatCount * b.sectorsPerFat + b.reservedSectors);
  if ((block.systemArea & 0xFF) == 0) block.systemArea = static_cast<uint16_t>(beforeRoot + block.rootSectors);
  block.rootFirstSector = beforeRoot;
  return block;
}

}  // namespace

Showbpb::Showbpb(Services& pc)
    : pc_(pc), console_(pc), frame_(pc, console_), context_(pc, console_, kContext), banner_(kBanner) {}

void Showbpb::run() {
  frame_.saveScreen();
  context_.saveDirectory();
  frame_.readColourConfig();
  frame_.keepCursorShape();
  while (onePass() == PassEnd::NewPass) {
  }
  end();
}

Showbpb::PassEnd Showbpb::onePass() {
  frame_.stampBanner(banner_);
  frame_.paintBackground();
  frame_.showBanner(banner_);
  uint8_t reply = askDrive();
  if (reply == kEsc) return PassEnd::EndProgram;
  uint8_t drive = reply >= 'a' && reply <= 'f' ? static_cast<uint8_t>(reply - 'a') : kDriveC;
  pc_.dos().selectDrive(drive);
  readParameterBlock(drive);
  if (std::string_view(volumeName_.data(), volumeName_.size()) == kNoVolumeName) {
    volumeName_.fill(' ');
    lookupVolumeName(pc_.dos(), findArea_, volumeName_);
  }
  showFigures();
  console_.showMessageLine("\r\n\n", kContinuePrompt);  // row 22, below the box
  return console_.readReply() == kEnter ? PassEnd::NewPass : PassEnd::EndProgram;
}

uint8_t Showbpb::askDrive() {
  pc_.bios().setCursorPosition(0, kPromptRow, kDialogueColumn);
  console_.writeText(kDrivePrompt);
  return console_.readReply();
}

void Showbpb::readParameterBlock(uint8_t drive) {
  ParameterReadError error = readSectors(drive);
  if (error == ParameterReadError::None) return;
  std::string line(kReadErrorLine);
  std::array<char, 2> code = hexByte(static_cast<uint8_t>(error));
  line[line.size() - 2] = code[0];
  line[line.size() - 1] = code[1];
  console_.writeText(line.c_str());
  console_.writeText("\r\n");
  std::copy(kNoVolumeName.begin(), kNoVolumeName.end(), volumeName_.begin());
}

// The boot sector, then the first sector of the root directory for its
// label entry. A failed read leaves the figures of the last drive read.
ParameterReadError Showbpb::readSectors(uint8_t drive) {
  DosServices& dos = pc_.dos();
  dos.setTransferArea(sector_);
  sector_.fill(0);
  if (dos.absoluteRead(drive, 1, 0, sector_).failed) return ParameterReadError::BootSector;
  std::memcpy(oemName_.data(), sector_.data() + bpb::kOemName, oemName_.size());
  block_ = blockOf(sector_);
  sector_.fill(0);
  if (dos.absoluteRead(drive, 1, block_.rootFirstSector, sector_).failed) return ParameterReadError::RootDirectory;
  if ((sector_[dirent::kAttributes] & kLabelAttributeMask) == attr::kVolumeLabel)
    std::memcpy(volumeName_.data(), sector_.data() + dirent::kName, volumeName_.size());
  else
    std::copy(kNoVolumeName.begin(), kNoVolumeName.end(), volumeName_.begin());
  return ParameterReadError::None;
}

void Showbpb::showFigures() {
  frame_.paintBackground();
  Box box = kFiguresBox;
  box.attribute = frame_.configMissing() ? kDefaultFrame : frame_.colourConfig().frameAttribute();
  drawBox(pc_.bios(), box);
  showNames();
  showLines();
  showRootAddress();
}

void Showbpb::showNames() {
  std::string names(kVolumeNameLine);
  std::memcpy(names.data() + names.size() - volumeName_.size(), volumeName_.data(), volumeName_.size());
  std::string version(kDosVersionLine);
  std::memcpy(version.data() + version.size() - oemName_.size(), oemName_.data(), oemName_.size());
  console_.showMessageLine("\r\n", (names + version).c_str());
  console_.writeText("\r\n\n");
}

void Showbpb::showLines() {
  const BootParameters& b = block_.stored;
  uint32_t tracks = divided(b.totalSectors16, b.sectorsPerTrack);
  struct Line {
    const char* text;
    uint32_t value;
    int width;
    bool hex;
  };
  const Line lines[] = {
      {" number of bytes per sector.......... = ", b.bytesPerSector, 4, false},
      {" sectors per allocation unit......... = ", b.sectorsPerCluster, 2, true},
      {" reserved sectors for startup........ = ", b.reservedSectors, 4, false},
      {" number of fats...................... = ", b.fatCount, 2, true},
      {" number of root directory entries.... = ", b.rootEntries, 4, false},
      {" number of sectors per disk.......... = ", b.totalSectors16, 5, false},
      {" number of tracks per disk........... = ", tracks, 4, false},
      {" number of cylinders per disk........ = ", divided(tracks, b.heads), 3, false},
      {" fat i d descriptor.................. = ", b.media, 2, true},
      {" number of sectors per fat........... = ", b.sectorsPerFat, 4, false},
      {" number of sectors per root directory = ", block_.rootSectors, 4, false},
      {" number of sectors per track......... = ", b.sectorsPerTrack, 4, false},
      {" number of heads per drive........... = ", b.heads, 4, false},
      {" number of hidden sectors............ = ", block_.hiddenSectors, 4, false},
      {" number of sectors reserved.......... = ", block_.systemArea, 4, false},
  };
  for (const Line& line : lines) {
    console_.indentCursor();
    console_.writeText(figureLine(line.text, line.value, line.width, line.hex).c_str());
  }
}

// Where the root directory starts within the volume (hidden sectors not
// added): cylinder, head and sector (from 1).
void Showbpb::showRootAddress() {
  const BootParameters& b = block_.stored;
  uint32_t first = block_.rootFirstSector;
  std::string line(kRootAddressLine);
  size_t cylinder = line.find("cyl") + 4, head = line.find("hed") + 4, sector = line.find("sec") + 4;
  decimalLong(divided(first, uint32_t{b.sectorsPerTrack} * b.heads), line.data() + cylinder, 2);
  decimalLong(remainder(divided(first, b.sectorsPerTrack), b.heads), line.data() + head, 2);
  decimalLong(remainder(first, b.sectorsPerTrack) + 1, line.data() + sector, 2);
  console_.showMessageLine("\r\n", line.c_str());
}

void Showbpb::end() {
  context_.restoreDirectory();
  frame_.exitProgram();
}

}  // namespace zel
