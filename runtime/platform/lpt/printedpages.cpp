#include "runtime/platform/lpt/printedpages.h"

#include <algorithm>

namespace zel {
namespace {

constexpr uint8_t kBackspace = 0x08, kTab = 0x09, kLineFeed = 0x0A, kFormFeed = 0x0C, kCarriageReturn = 0x0D;
constexpr uint8_t kDelete = 0x7F;
constexpr int kTabStop = 8;

// Blanks leave no mark: the space, NUL and the no-break space FFh.
bool leavesMark(uint8_t byte) { return byte > 0x20 && byte != kDelete && byte != 0xFF; }

}  // namespace

StrikeGrid::StrikeGrid(int columns) : columns_(columns), codes_(size_t(columns) * kLinesPerPage) {}

bool StrikeGrid::strike(int line, int column, uint8_t code) {
  std::array<uint8_t, kMostStrikes>& place = codes_[size_t(line) * size_t(columns_) + size_t(column)];
  for (uint8_t& struck : place) {
    if (struck == code) return false;
    if (struck == 0) {
      struck = code;
      return true;
    }
  }
  return false;
}

void StrikeGrid::clear() { std::fill(codes_.begin(), codes_.end(), std::array<uint8_t, kMostStrikes>{}); }

PrintedPages::PrintedPages(int columns, std::function<void(const PrintedPage&)> sheetDone)
    : columns_(columns), sheetDone_(std::move(sheetDone)), struck_(columns) {}

void PrintedPages::print(std::span<const uint8_t> bytes) {
  for (uint8_t byte : bytes) printByte(byte);
}

void PrintedPages::printByte(uint8_t byte) {
  switch (byte) {
    case kCarriageReturn:
      column_ = 0;
      return;
    case kLineFeed:
      lineFeed();
      return;
    case kFormFeed:
      newSheet();
      return;
    case kBackspace:
      if (column_ > 0) --column_;
      return;
    case kTab:
      column_ = std::min(columns_, (column_ / kTabStop + 1) * kTabStop);
      return;
    default:
      break;
  }
  if (byte < 0x20 || byte == kDelete) return;
  if (column_ >= columns_) {
    column_ = 0;
    lineFeed();
  }
  if (leavesMark(byte) && struck_.strike(line_, column_, byte)) sheet_.marks.push_back({line_, column_, byte});
  ++column_;
}

void PrintedPages::lineFeed() {
  if (++line_ < kLinesPerPage) return;
  int column = column_;
  newSheet();
  column_ = column;
}

void PrintedPages::newSheet() {
  if (!sheet_.marks.empty()) {
    sheetDone_(sheet_);
    ++sheetsGiven_;
  }
  if (!sheet_.marks.empty()) struck_.clear();
  sheet_.marks.clear();
  line_ = 0;
  column_ = 0;
}

int PrintedPages::finish() {
  if (!sheet_.marks.empty() || sheetsGiven_ == 0) {
    sheetDone_(sheet_);
    ++sheetsGiven_;
  }
  if (!sheet_.marks.empty()) struck_.clear();
  sheet_.marks.clear();
  line_ = column_ = 0;
  return sheetsGiven_;
}

}  // namespace zel
