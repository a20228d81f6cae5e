#pragma once
// The pages a printer makes of a print run: a head that moves over a sheet
// of 66 lines of 80 or 132 columns as the bytes say, leaving the code page
// 437 glyph of each printable byte where it stands. CR takes the head to
// the first column, LF one line down (the column stays, as on a printer
// without automatic carriage return), BS one column back so that the next
// glyph overstrikes, HT to the next multiple of 8, FF to the top of a new
// sheet; a glyph past the last column first takes the head to the next
// line, and a line past the last one to a new sheet. Other control bytes
// and DEL move nothing.
//
// A sheet holds at most kMostStrikes glyphs at one place, each different:
// a glyph struck again where it stands already adds no ink, and past a few
// different ones the place is black anyway. So a sheet, and the memory it
// takes, is bounded whatever the run (a line overstruck a million times).
#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "runtime/platform/internals.h"

namespace zel {

inline constexpr int kLinesPerPage = 66;
inline constexpr int kMostStrikes = 4;

// One glyph on a sheet: several at one place overstrike.
struct PrintedMark {
  int line = 0;    // 0 to kLinesPerPage - 1
  int column = 0;  // 0 to the columns less one
  uint8_t code = 0;
};

struct PrintedPage {
  std::vector<PrintedMark> marks;  // in the order printed
};

// The glyphs struck at each place of a sheet, to keep a sheet's marks
// bounded.
class StrikeGrid {
 public:
  explicit StrikeGrid(int columns);
  // Whether `code` at the place adds to the sheet (and then notes it).
  bool strike(int line, int column, uint8_t code);
  void clear();

 private:
  int columns_;
  std::vector<std::array<uint8_t, kMostStrikes>> codes_;  // 0: none (0 leaves no mark)
};

class PrintedPages {
 public:
  // `sheetDone` receives each sheet as it leaves the printer; a sheet with
  // nothing on it (blank paper fed by form feeds) is left out.
  PrintedPages(int columns, std::function<void(const PrintedPage&)> sheetDone);

  void print(std::span<const uint8_t> bytes);
  // The last sheet leaves, if anything is on it. A run that printed
  // nothing at all still gives one (blank) sheet. Returns the sheets given.
  int finish();

 private:
  void printByte(uint8_t byte);
  void lineFeed();
  void newSheet();

  int columns_;
  std::function<void(const PrintedPage&)> sheetDone_;
  PrintedPage sheet_;
  StrikeGrid struck_;
  int line_ = 0;
  int column_ = 0;
  int sheetsGiven_ = 0;
};

}  // namespace zel
