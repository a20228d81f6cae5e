#include "runtime/frame.h"

#include <cstring>

#include "runtime/services.h"

namespace zel {
namespace {

using namespace boxchar;
constexpr uint16_t kColourSegment = 0xB800, kMonochromeSegment = 0xB000;
constexpr int kScreenCells = kScreenRows * kScreenColumns;

constexpr int kRunColumns = 80;

void writeRunCell(BiosServices& bios, const CellRun& run) {
  bios.setCursorPosition(0, run.row, run.column);
  bios.writeCharAttr(run.character, run.attribute, 0, 1);
}

void corner(BiosServices& bios, uint8_t row, uint8_t column, uint8_t character, uint8_t attribute) {
  CellRun run{row, column, attribute, character, 1};
  horizontalRun(bios, run);
}

}  // namespace

// One write of the whole run, which the BIOS carries on across rows as the
// run does; the cursor is left on its last cell. A run so long that its row
// would pass 255, or one that starts past the last column, goes cell by
// cell, as the rows then wrap.
void horizontalRun(BiosServices& bios, CellRun& run) {
  int end = run.row * kRunColumns + run.column + run.count;  // the cell after the run
  if (run.count > 0 && run.column < kRunColumns && end / kRunColumns <= 255) {
    bios.setCursorPosition(0, run.row, run.column);
    bios.writeCharAttr(run.character, run.attribute, 0, run.count);
    bios.setCursorPosition(0, static_cast<uint8_t>((end - 1) / kRunColumns),
                           static_cast<uint8_t>((end - 1) % kRunColumns));
    run.row = static_cast<uint8_t>(end / kRunColumns);
    run.column = static_cast<uint8_t>(end % kRunColumns);
    return;
  }
  for (uint16_t cell = 0; cell < run.count; ++cell) {
    writeRunCell(bios, run);
    if (++run.column > 79) {
      run.column = 0;
      ++run.row;
    }
  }
}

void verticalRun(BiosServices& bios, CellRun& run) {
  for (uint16_t cell = 0; cell < run.count; ++cell) {
    writeRunCell(bios, run);
    if (++run.row > 24) {
      run.row = 0;
      ++run.column;
    }
  }
}

Frame::Frame(Services& pc, Console& console) : pc_(pc), console_(console) {}

void Frame::saveScreen() {
  BiosServices& bios = pc_.bios();
  saved_.videoMode = bios.videoMode();
  bool colour = ((bios.equipmentList() >> 4) & 0x03) == 2;
  saved_.colourAdapter = colour ? 1 : 0;
  saved_.textSegment = colour ? kColourSegment : kMonochromeSegment;
  saved_.borderColour = bios.readOverscan();
  CursorInfo cursor = bios.readCursor(0);
  saved_.cursorRow = cursor.row;
  saved_.cursorColumn = cursor.column;
  std::memcpy(saved_.image.data(), pc_.bios().textMemory().data(), saved_.image.size());
}

// A shorter file leaves the template's bytes in place: the count read is
// not looked at.
void Frame::readColourConfig() {
  configMissing_ = false;
  DosServices& dos = pc_.dos();
  auto handle = dos.openFile(kColourConfigFile, OpenMode::Read);
  if (!handle.ok()) {
    configMissing_ = true;
    return;
  }
  // A short or failed read leaves the colours of the bytes not read at
  // their defaults, as the program's rules have it; closing a file only
  // read changes nothing.
  dos.readFile(handle.value, config_.bytes).ignore();
  dos.closeFile(handle.value).ignore();
}

void Frame::keepCursorShape() {
  CursorInfo cursor = pc_.bios().readCursor(0);
  saved_.cursorStart = cursor.startLine;
  saved_.cursorEnd = cursor.endLine;
  console_.keepCursorShape(cursor.startLine, cursor.endLine);
}

void Frame::paintBackground() {
  BiosServices& bios = pc_.bios();
  uint8_t border = configMissing_ ? kDefaultBorderColour : config_.borderColour();
  uint8_t background = configMissing_ ? kDefaultBackground : config_.backgroundAttribute();
  uint8_t frame = configMissing_ ? kDefaultFrame : config_.frameAttribute();
  bios.setCursorPosition(0, 0, 0);
  bios.writePort(kModeControlPort, kBlinkOff);
  bios.setBackgroundColour(border);
  bios.setCursorPosition(0, 0, 0);
  bios.writeCharAttr(' ', background, 0, kScreenCells);
  drawScreenFrame(frame);
}

void Frame::drawScreenFrame(uint8_t attribute) {
  BiosServices& bios = pc_.bios();
  CellRun top{0, 0, attribute, kHorizontal, 80};
  horizontalRun(bios, top);
  CellRun bottom{24, 0, attribute, kHorizontal, 80};
  horizontalRun(bios, bottom);
  CellRun left{0, 0, attribute, kVertical, 25};
  verticalRun(bios, left);
  CellRun right{0, 79, attribute, kVertical, 25};
  verticalRun(bios, right);
  corner(bios, 0, 0, kTopLeft, attribute);
  corner(bios, 0, 79, kTopRight, attribute);
  corner(bios, 24, 0, kBottomLeft, attribute);
  corner(bios, 24, 79, kBottomRight, attribute);
  bios.setCursorPosition(0, 0, 0);
}

void Frame::stampBanner(Banner& banner) {
  DateTimeStamp stamp;
  stamp.fill(' ');
  fillDateTimeStamp(pc_.dos(), stamp.data());
  banner.setStamp(stamp.data());
}

void Frame::showBanner(const Banner& banner) {
  const BannerVariant& variant = banner.variant();
  if (variant.start.empty()) {
    pc_.bios().setCursorPosition(0, static_cast<uint8_t>(variant.startRow), 0);
  } else {
    console_.writeText(std::string(variant.start).c_str());
  }
  for (int index = 0; index < kBannerLines; ++index) {
    console_.indentCursor();
    console_.writeText(banner.line(index).c_str());
  }
}

void Frame::exitProgram() {
  pc_.bios().writePort(kModeControlPort, kBlinkOn);
  restoreScreen();
  throw ProgramExit{0};
}

void Frame::restoreScreen() {
  BiosServices& bios = pc_.bios();
  bios.setVideoMode(saved_.videoMode);
  std::memcpy(pc_.bios().textMemory().data(), saved_.image.data(), saved_.image.size());
  bios.setCursorPosition(0, saved_.cursorRow, saved_.cursorColumn);
  bios.setOverscan(saved_.borderColour);
}

}  // namespace zel
