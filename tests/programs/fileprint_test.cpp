// lptext, lpany and recedit run headless through `zelut run`: the screens
// and attributes they show, the bytes they print (judged from the printer
// file, the hexadecimal rows against xxd of the same bytes) and the files
// recedit patches (judged by cmp, mtools and fsck.fat), with a printer that
// is not ready, write protection, a media change between keys, a full
// disk, a write that fails half-way and kills at every write.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "tests/programs/diskette.h"
#include "tests/programs/killsweep.h"
#include "tests/support/judges.h"
#include "tests/support/testpc.h"

namespace zel {
namespace {

namespace fs = std::filesystem;
using test::shellOutput;

std::string quoted(const std::string& text) { return "'" + text + "'"; }

// A screen dump split into cells (one UTF-8 character each) and the
// attribute dump into bytes.
struct Screen {
  test::RunResult result;
  std::vector<std::vector<std::string>> cells;
  std::vector<std::string> attrs;

  explicit Screen(test::RunResult run) : result(std::move(run)) {
    for (const std::string& row : test::dumpLines(result.screen)) {
      std::vector<std::string> line;
      for (size_t at = 0; at < row.size();) {
        size_t next = at + 1;
        while (next < row.size() && (static_cast<uint8_t>(row[next]) & 0xC0) == 0x80) ++next;
        line.push_back(row.substr(at, next - at));
        at = next;
      }
      cells.push_back(line);
    }
    attrs = test::dumpLines(result.attrs);
  }
  // `count` cells of `row` from `column`.
  std::string text(int row, int column, int count) const {
    std::string out;
    const auto& line = cells.at(row);
    for (int at = column; at < column + count && at < static_cast<int>(line.size()); ++at) out += line[at];
    return out;
  }
  uint8_t attribute(int row, int column) const {
    return static_cast<uint8_t>(std::stoi(attrs.at(row).substr(column * 2, 2), nullptr, 16));
  }
  bool shows(const std::string& words) const { return result.screen.find(words) != std::string::npos; }
  // The row that holds `words`; -1 when none does.
  int rowOf(const std::string& words) const {
    std::vector<std::string> rows = test::dumpLines(result.screen);
    for (size_t row = 0; row < rows.size(); ++row)
      if (rows[row].find(words) != std::string::npos) return static_cast<int>(row);
    return -1;
  }
};

// A PC of its own, drive C its folder c/, the printer its file lpt1.prn.
class FilePc {
 public:
  // `setting` replaces `current` in the PC's config.toml.
  explicit FilePc(const std::string& current = "", const std::string& setting = "") {
    std::string init = std::string(ZELUT_BIN_DIR) + "/zelut init --pc " + quoted(pc_.path().string()) + " >/dev/null";
    if (std::system(init.c_str()) != 0) throw std::runtime_error("zelut init failed");
    if (current.empty()) return;
    std::string config = pc_.read("config.toml");
    size_t at = config.find(current);
    if (at == std::string::npos) throw std::runtime_error("no " + current + " in config.toml");
    pc_.write("config.toml", config.replace(at, current.size(), setting));
  }
  void write(const std::string& name, const std::string& bytes) const { pc_.write("c/" + name, bytes); }
  fs::path file(const std::string& name) const { return pc_.path() / "c" / name; }
  Screen run(const std::string& program, const std::string& script, const std::string& options = "") const {
    return Screen(test::runZelut("--pc " + pc_.path().string() + " --clock \"2001-02-03 04:05:06\" " + options +
                                 " --keys " + quoted(script) + " " + program));
  }
  // Every byte printed so far.
  std::string printed() const { return pc_.read("lpt1.prn"); }

 private:
  test::TempDir pc_;
};

std::string repeated(const std::string& keys, int count) {
  std::string script;
  for (int n = 0; n < count; ++n) script += keys;
  return script;
}

std::string randomBytes(size_t count, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(count, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random() & 0xFF);
  return bytes;
}

// The stamps of a run whose DOS clock moves on: the time left out.
std::string withoutTimes(const std::string& text) {
  return std::regex_replace(text, std::regex("time = [0-9]{2}:[0-9]{2}:[0-9]{2}"), "time = hh:mm:ss");
}

// ---------------------------------------------------------------- lptext

constexpr int kTextFirstRow = 3, kTextColumn = 3;
constexpr char kLptextPagePrompt[] = "[ press Enter to continue, Esc to quit ]";

// A text's lines as the test writes them, each ended by CR LF.
std::string crlfLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// A long line, a tab, FFh, a form feed and 20 short lines: 26 screen lines.
std::string pagedText() {
  std::vector<std::string> lines = {std::string(200, 'x'),
                                    "a\tb\xFF"
                                    "c",
                                    "\x0C"
                                    "after"};
  for (int n = 7; n <= 26; ++n) lines.push_back("line " + std::to_string(n));
  return crlfLines(lines);
}

TEST(Lptext, ListsPagesWithHeadingBreaksAndBlanks) {
  FilePc pc;
  pc.write("PAGED.TXT", pagedText());
  Screen first = pc.run("lptext", "cpaged.txt{Enter}l");
  ASSERT_EQ(first.result.status, 3) << "waits at the page prompt\n" << first.result.errors;
  EXPECT_EQ(first.text(1, 20, 16), "===> text file =");
  EXPECT_EQ(first.text(1, 39, 35), "paged.txt" + std::string(26, ' '));
  for (int column = 19; column <= 36; ++column) EXPECT_EQ(first.attribute(1, column), 0x4F) << column;
  for (int column = 38; column <= 74; ++column) EXPECT_EQ(first.attribute(1, column), 0x1F) << column;
  // 200 characters: 75, 75 and 50 on the screen.
  EXPECT_EQ(first.text(3, kTextColumn, 76), std::string(75, 'x') + " ");
  EXPECT_EQ(first.text(4, kTextColumn, 76), std::string(75, 'x') + " ");
  EXPECT_EQ(first.text(5, kTextColumn, 51), std::string(50, 'x') + " ");
  EXPECT_EQ(first.text(6, kTextColumn, 6), "a b c ") << "the tab and FFh as blanks";
  EXPECT_EQ(first.text(7, kTextColumn, 1), "\u2640") << "the form feed shown as its glyph, then a new line";
  EXPECT_EQ(first.text(8, kTextColumn, 5), "after");
  EXPECT_EQ(first.text(9, kTextColumn, 6), "line 7");
  EXPECT_EQ(first.text(21, kTextColumn, 7), "line 19") << "19 lines to a page";
  EXPECT_EQ(first.text(22, kTextColumn, 7), std::string(7, ' '));
  EXPECT_EQ(first.text(23, 18, 40), kLptextPagePrompt);
  for (int column = 17; column < 17 + 42; ++column) EXPECT_EQ(first.attribute(23, column), 0x3F) << column;

  Screen second = pc.run("lptext", "cpaged.txt{Enter}l{Enter}");
  ASSERT_EQ(second.result.status, 3) << second.result.errors;
  EXPECT_EQ(second.text(1, 20, 16), "===> text file =");
  EXPECT_EQ(second.text(kTextFirstRow, kTextColumn, 7), "line 20");
  EXPECT_EQ(second.text(9, kTextColumn, 7), "line 26");
  EXPECT_EQ(second.text(11, 18, 40), kLptextPagePrompt) << "the end of the text, one line lower";

  Screen report = pc.run("lptext", "cpaged.txt{Enter}l{Enter}{Enter}");
  ASSERT_EQ(report.result.status, 3) << report.result.errors;
  EXPECT_EQ(report.text(3, 3, 17), "* end of file *  ");
  EXPECT_EQ(report.text(5, 3, 23), "* file name = paged.txt");
  EXPECT_EQ(report.text(7, 5, 40), kLptextPagePrompt);
  EXPECT_EQ(report.text(1, 1, 3), "\u250c\u2500\u2500") << "inside the lptext box";
  EXPECT_EQ(report.text(14, 59, 1), "\u2518");

  Screen ended = pc.run("lptext", "cpaged.txt{Enter}l{Enter}{Enter}{Esc}");
  EXPECT_EQ(ended.result.status, 0) << ended.result.errors;
  EXPECT_EQ(pc.printed(), "") << "a listing prints nothing";
}

// The width rule counts every byte stored since the last line feed, the
// CR included: a later line of 73 characters gets an empty line after it
// (the break takes the CR, so the file's line feed alone follows), one of
// 72 does not; either way the next line starts at column 3, and the longest
// line after two line feeds (74 characters) ends inside the frame.
TEST(Lptext, TheWidthRuleCountsTheCarriageReturn) {
  struct Case {
    int characters;
    std::string next;
    int rowOfNext;  // where the line after it is shown
  };
  for (const Case& c : {Case{72, "next", 5}, Case{73, "next", 6}, Case{73, std::string(74, 'C'), 6}}) {
    SCOPED_TRACE(std::to_string(c.characters) + " then " + std::to_string(c.next.size()));
    FilePc pc;
    pc.write("W.TXT", "a\r\n" + std::string(c.characters, 'b') + "\r\n" + c.next + "\r\n");
    Screen run = pc.run("lptext", "cw.txt{Enter}l");
    EXPECT_EQ(run.text(4, 3, c.characters + 1), std::string(c.characters, 'b') + " ");
    int width = static_cast<int>(c.next.size());
    EXPECT_EQ(run.text(c.rowOfNext, 0, width + 4), "\u2502  " + c.next + " ");
    for (int row = 1; row < 23; ++row) {
      EXPECT_EQ(run.text(row, 0, 1), "\u2502") << "the frame's left edge, row " << row;
      EXPECT_EQ(run.text(row, 79, 1), "\u2502") << "the frame's right edge, row " << row;
    }
  }
}

// A carriage return without its line feed goes back to column 3, not onto
// the frame: the text after it overwrites the line's start.
TEST(Lptext, ACarriageReturnAloneStaysOffTheFrame) {
  FilePc pc;
  pc.write("CR.TXT", "abcdef\rXY\r\nnext\r\n");
  Screen run = pc.run("lptext", "ccr.txt{Enter}l");
  EXPECT_EQ(run.text(3, 0, 9), "\u2502  XYcdef");
  EXPECT_EQ(run.text(4, 0, 8), "\u2502  next ");
}

// The size limit, the empty file and a text whose conversion outgrows the
// buffer; Esc on a page prompt begins a new pass.
TEST(Lptext, SizeLimitsEmptyFileAndACutText) {
  FilePc pc;
  std::string line = std::string(62, 'y') + "\r\n";  // 64 bytes, no break: the text as long as the file
  std::string exact;
  for (int n = 0; n < 1008; ++n) exact += line;
  ASSERT_EQ(exact.size(), 64512u);
  pc.write("EXACT.TXT", exact);
  pc.write("OVER.TXT", exact + "z");
  pc.write("EMPTY.TXT", "");
  pc.write("FEEDS.TXT", std::string(30000, '\x0C'));
  {
    std::ofstream huge(pc.file("HUGE.TXT"), std::ios::binary);
    huge.seekp(1234566);
    huge.put('h');
  }

  Screen loaded = pc.run("lptext", "cexact.txt{Enter}l");
  EXPECT_EQ(loaded.text(3, 3, 62), std::string(62, 'y'));
  EXPECT_EQ(loaded.text(21, 3, 62), std::string(62, 'y'));
  Screen lastPage = pc.run("lptext", "cexact.txt{Enter}l" + repeated("{Enter}", 53));
  EXPECT_EQ(lastPage.text(3, 3, 62), std::string(62, 'y')) << "1008 lines: 53 pages, the last with one line";
  EXPECT_EQ(lastPage.text(5, 18, 40), kLptextPagePrompt);

  struct Refused {
    const char* name;
    const char* line;
  };
  // A size of seven digits takes the blank before the six-character field.
  for (const Refused& refused : {Refused{"over.txt", "* max buffer = 64512, this file =   64513"},
                                 Refused{"huge.txt", "* max buffer = 64512, this file = 1234567"}}) {
    Screen run = pc.run("lptext", std::string("c") + refused.name + "{Enter}");
    EXPECT_EQ(run.text(3, 3, 31), "* file too large for buffer *  ") << refused.name;
    EXPECT_EQ(run.text(5, 3, 41), refused.line) << refused.name;
    EXPECT_EQ(run.text(7, 5, 40), kLptextPagePrompt) << refused.name;
  }

  Screen empty = pc.run("lptext", "cempty.txt{Enter}l");
  EXPECT_EQ(empty.text(1, 20, 16), "===> text file =");
  EXPECT_EQ(empty.text(4, 18, 40), kLptextPagePrompt) << "an empty first page and the end prompt";

  Screen cut = pc.run("lptext", "cfeeds.txt{Enter}l");
  EXPECT_EQ(cut.text(3, 3, 52), "* text too long for buffer, the rest is left out *  ");
  EXPECT_EQ(cut.text(5, 3, 23), "* file name = feeds.txt");
  Screen cutListed = pc.run("lptext", "cfeeds.txt{Enter}l{Enter}");
  EXPECT_EQ(cutListed.text(1, 20, 16), "===> text file =") << "Enter lists what was loaded";
  EXPECT_EQ(cutListed.text(3, 3, 1), "\u2640");

  pc.write("PAGED.TXT", pagedText());
  Screen quit = pc.run("lptext", "cpaged.txt{Enter}l{Esc}");
  EXPECT_TRUE(quit.shows("* drive ? - a, b, c, d, e, f, or press Esc to stop : ")) << quit.result.screen;
  Screen missing = pc.run("lptext", "cnone.txt{Enter}");
  EXPECT_EQ(missing.text(3, 3, 19), "* file not found * ");
  EXPECT_EQ(missing.text(5, 3, 22), "* file name = none.txt");
}

// One printed page heading, as the printer receives it.
std::string printedHeading(const std::string& name, int page) {
  char number[3];
  std::snprintf(number, sizeof(number), "%02d", page % 100);
  std::string padded = name + std::string(35 - name.size(), ' ');
  return "\x0C==> text file = " + padded + std::string(21, ' ') + "page  " + number + "\r\n\n" + std::string(20, ' ') +
         "date = 02/03/01     time = hh:mm:ss\r\n" + std::string(80, '-') + "\r\n";
}

TEST(Lptext, PrintsPagesOfFiftyFiveLinesWithTheLineTotal) {
  FilePc pc;
  std::vector<std::string> lines;
  for (int n = 1; n <= 56; ++n) lines.push_back("L" + std::to_string(n));
  pc.write("LINES.TXT", crlfLines(lines) +
                            "\x0C"
                            "fed\r\n");
  // Upper-case keys at both questions.
  Screen run = pc.run("lptext", "Clines.txt{Enter}P{Esc}");
  ASSERT_EQ(run.result.status, 0) << run.result.errors;
  std::string page1, page2;
  for (int n = 1; n <= 55; ++n) page1 += "L" + std::to_string(n) + "\r\n";
  page2 = "L56\r\n\x0C\r\nfed\r\n";
  std::string expected = printedHeading("lines.txt", 1) + page1 + "\r\n\n[===  continued on next page  ===]" +
                         printedHeading("lines.txt", 2) + page2 + "\r\n\n" + "\r\n\n\n***   total line count =   58" +
                         "\x0C" + "\x0C";
  EXPECT_EQ(withoutTimes(pc.printed()), expected);
}

TEST(Lptext, PrintsAnEmptyFileAndWrapsPageNumbersAndFiveDigitTotals) {
  FilePc pc;
  pc.write("EMPTY.TXT", "");
  std::string many;
  for (int n = 0; n < 12000; ++n) many += "\r\n";
  pc.write("MANY.TXT", many);
  ASSERT_EQ(pc.run("lptext", "cempty.txt{Enter}p{Esc}").result.status, 0);
  EXPECT_EQ(withoutTimes(pc.printed()),
            printedHeading("empty.txt", 1) + "\r\n\n" + "\r\n\n\n***   total line count =    0\x0C\x0C");
  ASSERT_EQ(pc.run("lptext", "cmany.txt{Enter}p{Esc}").result.status, 0);
  std::string printed = withoutTimes(pc.printed());
  std::vector<std::string> pages;
  for (size_t at = printed.find("==> text file = many.txt"); at != std::string::npos;
       at = printed.find("==> text file = many.txt", at + 1))
    pages.push_back(printed.substr(at + 16 + 35 + 21, 8));
  ASSERT_EQ(pages.size(), 219u) << "12000 lines, 55 to a page";
  EXPECT_EQ(pages[98], "page  99");
  EXPECT_EQ(pages[99], "page  00") << "past 99 the numbers go on from 00";
  EXPECT_EQ(pages[218], "page  19");
  EXPECT_NE(printed.find("***   total line count =12000\x0C\x0C"), std::string::npos)
      << "five digits take the blank before the field";
}

TEST(Lptext, APrinterNotReadySendsNothingAndEndsTheProgram) {
  FilePc pc("file = \"lpt1.prn\"", "file = \"lpt1.prn\"\nstatus = 0x28");
  pc.write("T.TXT", "text\r\n");
  Screen waiting = pc.run("lptext", "ct.txt{Enter}p");
  ASSERT_EQ(waiting.result.status, 3) << waiting.result.errors;
  int row = waiting.rowOf("* Printer Error ! - Error Code = 28, Press any key to Terminate.");
  ASSERT_GT(row, 0) << waiting.result.screen;
  EXPECT_EQ(waiting.text(row, 3, 64), "* Printer Error ! - Error Code = 28, Press any key to Terminate.");
  EXPECT_EQ(waiting.text(row + 2, 3, 64), "* Error Codes :  08 = Offline, 28 = Out of paper, C8 = Power off");
  Screen ended = pc.run("lptext", "ct.txt{Enter}px");
  EXPECT_EQ(ended.result.status, 0) << "any key ends the program\n" << ended.result.errors;
  EXPECT_EQ(pc.printed(), "") << "nothing sent, not even the final form feed";
}

// ----------------------------------------------------------------- lpany

constexpr char kLpanyContinue[] = "* press 'c' to continue, Esc to stop :  ";

// xxd's rows of `bytes` (32 to a row, upper case): offset and hex digits.
std::vector<std::pair<std::string, std::string>> xxdRows(const fs::path& file) {
  std::vector<std::pair<std::string, std::string>> rows;
  std::string out = shellOutput("xxd -u -c32 -g0 " + quoted(file.string()));
  for (const std::string& line : test::dumpLines(out)) {
    size_t colon = line.find(": ");
    if (colon == std::string::npos) continue;
    std::string hex = line.substr(colon + 2, 64);
    hex = hex.substr(0, hex.find(' '));
    std::string offset = line.substr(0, colon);
    std::transform(offset.begin(), offset.end(), offset.begin(), [](unsigned char c) { return std::toupper(c); });
    rows.emplace_back(offset, hex);
  }
  return rows;
}

// The hex row of dump line `line` as xxd gives it: the label the low four
// digits of xxd's offset, the bytes past the end of the file as 00.
std::string expectedHexRow(const std::vector<std::pair<std::string, std::string>>& xxd, size_t index) {
  if (index >= xxd.size()) return "";
  std::string hex = xxd[index].second;
  hex += std::string(64 - hex.size(), '0');
  return " " + xxd[index].first.substr(4) + "   " + hex;
}

class LpanyTest : public ::testing::Test {
 protected:
  void SetUp() override { ZEL_REQUIRE_JUDGES("xxd"); }
};

// 224 bytes 00h-DFh: the list-mode characters, each above the second digit
// of its byte, the hex rows as xxd has them; Enter gives the end of file.
TEST_F(LpanyTest, ListsABlockAsCharactersOverXxdRows) {
  FilePc pc;
  std::string bytes;
  for (int value = 0; value < 224; ++value) bytes += static_cast<char>(value);
  pc.write("ALL.BIN", bytes);
  Screen run = pc.run("lpany", "call.bin{Enter}l");
  ASSERT_EQ(run.result.status, 3) << run.result.errors;
  auto xxd = xxdRows(pc.file("ALL.BIN"));
  ASSERT_EQ(xxd.size(), 7u);
  for (int line = 0; line < 7; ++line) EXPECT_EQ(run.text(3 + 3 * line, 3, 72), expectedHexRow(xxd, line)) << line;
  EXPECT_EQ(run.text(2, 12, 3), "  \u263A") << "00h blank, 01h its glyph";
  EXPECT_EQ(run.text(2, 12 + 2 * 7, 14), std::string(14, ' ')) << "07h to 0Dh blank";
  EXPECT_EQ(run.text(2, 12 + 2 * 0x1B, 1), " ") << "1Bh blank";
  EXPECT_EQ(run.text(8, 12 + 2 * 1, 1), "A") << "41h above its digits";
  EXPECT_EQ(run.text(9, 11 + 2 * 1, 2), "41");
  EXPECT_EQ(run.text(20, 12 + 2 * 0x1F, 1), "\u2580") << "DFh as the character of code page 437";
  EXPECT_EQ(run.text(23, 11, 49), " ( press enter for next buffer, or esc to stop ) ");
  EXPECT_EQ(run.attribute(10, 40), 0x1E);
  EXPECT_EQ(run.attribute(0, 40), 0x6E) << "the frame in 6Eh";
  EXPECT_EQ(run.text(0, 0, 12), "\u250c\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500")
      << "the frame covers the colour sequence that a console without a driver shows";

  Screen end = pc.run("lpany", "call.bin{Enter}l{Enter}");
  EXPECT_EQ(end.text(3, 3, 15), "* end of file *");
  EXPECT_EQ(end.text(5, 3, 21), "* file name = all.bin");
  EXPECT_EQ(end.text(7, 3, 40), kLpanyContinue);
  Screen again = pc.run("lpany", "call.bin{Enter}l{Enter}c");
  EXPECT_TRUE(again.shows("* drive ? - a, b, c, d, e, or f - press Esc to stop :  ")) << again.result.screen;
  Screen stopped = pc.run("lpany", "call.bin{Enter}l{Esc}{Esc}");
  EXPECT_EQ(stopped.result.status, 0) << "Esc stops the file, Esc at the drive ends";
  EXPECT_EQ(pc.printed(), "");
}

TEST_F(LpanyTest, ShortAndEmptyFilesAndPrintModeBlanks) {
  FilePc pc;
  pc.write("TEN.BIN", std::string("\xC1"
                                  "A\x01"
                                  "3456789",
                                  10));
  pc.write("EMPTY.BIN", "");
  Screen ten = pc.run("lpany", "cten.bin{Enter}l");
  EXPECT_EQ(ten.text(3, 3, 72), expectedHexRow(xxdRows(pc.file("TEN.BIN")), 0)) << "the bytes past the end as 00";
  EXPECT_EQ(ten.text(6, 3, 72), " 0020   " + std::string(64, '0'));
  EXPECT_EQ(ten.text(2, 12, 6), "\u2534 A \u263A ") << "list mode: C1h and 01h as their characters";
  Screen printMode = pc.run("lpany", "cten.bin{Enter}x");
  EXPECT_EQ(printMode.text(2, 12, 6), "  A   ") << "print mode: C1h and 01h blank";
  EXPECT_EQ(printMode.text(23, 5, 60), " ( press enter for next buffer, \"p\" to print, esc to stop ) ");
  Screen empty = pc.run("lpany", "cempty.bin{Enter}l");
  EXPECT_EQ(empty.text(3, 3, 15), "* end of file *") << "straight to the end of file";
  Screen missing = pc.run("lpany", "cnone.bin{Enter}l");
  EXPECT_EQ(missing.text(3, 3, 19), "* file not found * ");
  EXPECT_EQ(missing.text(5, 3, 22), "* file name = none.bin");
  Screen otherDrive = pc.run("lpany", "x");
  EXPECT_EQ(otherDrive.result.status, 3);
  EXPECT_FALSE(otherDrive.shows("key in file name")) << "a key that is no drive begins the pass again";
}

// Two blocks to a sheet, 'p' twice on one block, Esc ending the sheet: the
// printed blocks' rows judged against xxd.
TEST_F(LpanyTest, PrintsTheBlocksPickedTwoToASheet) {
  FilePc pc;
  pc.write("R.BIN", randomBytes(500, 7));
  Screen run = pc.run("lpany", "cr.bin{Enter}ppp{Enter}p{Enter}{Esc}{Esc}");
  ASSERT_EQ(run.result.status, 0) << run.result.errors;
  auto xxd = xxdRows(pc.file("R.BIN"));
  std::string printed = withoutTimes(pc.printed());
  std::string stamp = "date = 02/03/01     time = hh:mm:ss    ";
  std::string nameLine = "* file name = r.bin" + std::string(35 - 5 + 1, '\0') + "\r\n\r\n\n";
  std::string blockEnd = "\r\n\n\n\n";
  // What each printed block holds: the character and hex rows of its seven
  // lines with their line ends, then blanks up to 1221 characters.
  auto block = [&](size_t first, const std::string& characters) {
    std::string text;
    for (size_t line = 0; line < 7; ++line) {
      text += std::string(9, ' ') + characters.substr(line * 64, 64) + "\r\n";
      text += expectedHexRow(xxd, first + line).empty() ? "" : expectedHexRow(xxd, first + line) + "\r\n";
    }
    return stamp + nameLine + text + std::string(1221 - text.size(), ' ') + blockEnd;
  };
  // The characters from the file itself, as print mode shows them.
  std::string bytes = test::fileBytes(pc.file("R.BIN"));
  auto characters = [&](size_t from) {
    std::string shown;
    for (size_t at = from; at < from + 224; ++at) {
      uint8_t byte = at < bytes.size() ? static_cast<uint8_t>(bytes[at]) : 0;
      shown += static_cast<char>(byte >= 0x20 && byte <= 0x7F ? byte : ' ');
      shown += ' ';
    }
    return shown;
  };
  std::string first = block(0, characters(0)), second = block(7, characters(224));
  EXPECT_EQ(printed, first + first + "\x0C" + second + "\x0C" + "\x0C")
      << "two blocks, a form feed; one block, Esc's form feed; the program's last";
}

TEST_F(LpanyTest, APrinterNotReadyEndsTheProgramAndPrintsNothing) {
  FilePc pc("file = \"lpt1.prn\"", "file = \"lpt1.prn\"\nstatus = 0xC8");
  pc.write("R.BIN", "abc");
  Screen run = pc.run("lpany", "cr.bin{Enter}p");
  EXPECT_TRUE(run.shows("* Printer Error ! - Error Code = C8, Press any key to Terminate.")) << run.result.screen;
  EXPECT_EQ(pc.run("lpany", "cr.bin{Enter}p ").result.status, 0);
  EXPECT_EQ(pc.printed(), "");
}

// The colour sequence lpany writes to standard output: a console without a
// driver shows it as characters (under the frame); with the PC's colour
// driver the text written after it is bright yellow on blue, also on the
// framed panel that follows.
TEST_F(LpanyTest, TheColourSequenceGoesToTheConsole) {
  FilePc plain;
  FilePc ansi("colour_sequences = false", "colour_sequences = true");
  for (const FilePc* pc : {&plain, &ansi}) pc->write("R.BIN", "abc");
  Screen without = plain.run("lpany", "cr.bin{Enter}l{Enter}");
  Screen with = ansi.run("lpany", "cr.bin{Enter}l{Enter}");
  for (const Screen* screen : {&without, &with}) {
    EXPECT_EQ(screen->text(3, 3, 15), "* end of file *");
    EXPECT_FALSE(screen->shows("[1;44;33m"));
  }
  EXPECT_EQ(without.attribute(3, 3), without.attribute(3, 40)) << "the background's attribute";
  EXPECT_EQ(with.attribute(3, 3), 0x1E) << "the driver's attribute";
  EXPECT_EQ(with.attribute(3, 40), without.attribute(3, 40));
  Screen dump = plain.run("lpany", "cr.bin{Enter}l");
  EXPECT_EQ(dump.text(3, 3, 14), " 0000   616263");
}

// A damaged sector under a file, and the diskette changed between two
// blocks: each reading program reports the failure in its panel and goes
// on to its prompt.
TEST(ReadFailures, DamagedSectorsAndAMediaChangeAreReported) {
  ZEL_REQUIRE_FAT_JUDGES();
  test::Diskette damaged, changed, other;
  damaged.addFile("F.TXT", std::string(3000, 'd'));
  // mkfs.fat's 360 KB layout: the data area, cluster 2 of the first file,
  // starts at sector 12; its second cluster (sectors 14, 15) is damaged.
  std::ofstream(damaged.image().string() + ".bad") << "14\n";
  changed.addFile("F.TXT", randomBytes(1000, 4));
  other.addFile("F.TXT", randomBytes(1000, 8));
  FilePc pc;
  std::string drive = "--drive A=" + damaged.image().string();
  Screen text = pc.run("lptext", "af.txt{Enter}l", drive);
  EXPECT_EQ(text.text(3, 3, 17), "* read failure * ") << text.result.screen;
  EXPECT_EQ(text.text(5, 3, 19), "* file name = f.txt");
  EXPECT_EQ(text.text(7, 5, 40), kLptextPagePrompt);
  Screen any = pc.run("lpany", "af.txt{Enter}l" + repeated("{Enter}", 4), drive);  // block 5 holds byte 1024
  EXPECT_EQ(any.text(3, 3, 17), "* read failure * ") << any.result.screen;
  EXPECT_EQ(any.text(5, 3, 19), "* file name = f.txt");
  Screen record = pc.run("recedit", "af.txt{Enter}" + repeated("n", 5), drive);
  EXPECT_TRUE(record.shows(" * read failure * ")) << record.result.screen;
  EXPECT_TRUE(record.shows(" * file name = f.txt"));

  // lpany reads its second block from the diskette put in after the first.
  Screen swapped = pc.run("lpany", "af.txt{Enter}l{insert A: " + other.image().string() + "}{Enter}",
                          "--drive A=" + changed.image().string());
  EXPECT_EQ(swapped.text(3, 3, 24), "* invalid disk change * ") << "code 22h: " << swapped.result.screen;
  EXPECT_EQ(swapped.text(5, 3, 19), "* file name = f.txt");
  EXPECT_EQ(swapped.text(7, 3, 40), kLpanyContinue);
}

// ---------------------------------------------------------------- recedit

constexpr char kRecordPrompt[] = " valid key-ins: n = next screen, p = prev screen, m = modify, c = cancel  ";
constexpr char kReceditContinue[] = " * press \"c\" to continue, esc to stop :  ";

// The bytes that differ as cmp -l lists them: (offset from 0, new byte).
std::vector<std::pair<long, int>> cmpChanges(const fs::path& before, const fs::path& after) {
  std::vector<std::pair<long, int>> changes;
  std::string out = shellOutput("cmp -l " + quoted(before.string()) + " " + quoted(after.string()));
  for (const std::string& line : test::dumpLines(out)) {
    long offset = 0;
    int was = 0, now = 0;
    if (std::sscanf(line.c_str(), "%ld %o %o", &offset, &was, &now) == 3) changes.emplace_back(offset - 1, now);
  }
  return changes;
}

class ReceditTest : public ::testing::Test {
 protected:
  void SetUp() override { ZEL_REQUIRE_JUDGES("cmp"); }
};

TEST_F(ReceditTest, ShowsLinesOfABlockAndStepsThroughTheFile) {
  FilePc pc;
  pc.write("TEN.BIN", "0123456789");
  pc.write("S64.BIN", std::string(64, 'A'));
  std::string bytes = randomBytes(400, 3);
  pc.write("R400.BIN", bytes);

  Screen ten = pc.run("recedit", "cten.bin{Enter}");
  ASSERT_EQ(ten.result.status, 3) << ten.result.errors;
  EXPECT_EQ(ten.text(1, 3, 28), "       0 1 2 3 4 5 6 7 8 9  ");
  EXPECT_EQ(ten.text(2, 3, 28), " 0000  30313233343536373839 ");
  EXPECT_EQ(ten.text(4, 3, 74), kRecordPrompt);
  Screen tenEnd = pc.run("recedit", "cten.bin{Enter}n");
  EXPECT_EQ(tenEnd.text(2, 3, 16), " * end of file *");
  EXPECT_EQ(tenEnd.text(6, 3, 41), kReceditContinue);

  Screen s64 = pc.run("recedit", "cs64.bin{Enter}");
  std::string hexA;
  for (int n = 0; n < 32; ++n) hexA += "41";
  EXPECT_EQ(s64.text(5, 3, 71), " 0020  " + hexA);
  EXPECT_EQ(s64.text(7, 3, 10), std::string(10, ' '));
  EXPECT_EQ(s64.text(8, 3, 8), " 0040   ") << "a third line with its offset only";
  EXPECT_EQ(s64.text(10, 3, 74), kRecordPrompt);

  auto hexOf = [&](size_t at, size_t count) {
    std::string hex;
    for (size_t n = at; n < at + count; ++n) {
      char digits[3];
      std::snprintf(digits, sizeof(digits), "%02X", static_cast<uint8_t>(bytes[n]));
      hex += digits;
    }
    return hex;
  };
  // p on the first block stays on it; n, n: the third block holds 16 bytes;
  // p goes back; m shows the same block again.
  struct Step {
    const char* keys;
    size_t shown;
  };
  for (const Step& step : {Step{"p", 0}, Step{"nn", 384}, Step{"nnp", 192}, Step{"nm", 192}}) {
    Screen run = pc.run("recedit", std::string("cr400.bin{Enter}") + step.keys);
    size_t count = std::min<size_t>(32, 400 - step.shown);
    EXPECT_EQ(run.text(2, 3, 7 + 2 * static_cast<int>(count)), " 0000  " + hexOf(step.shown, count)) << step.keys;
  }
  Screen last = pc.run("recedit", "cr400.bin{Enter}nn");
  EXPECT_EQ(last.text(4, 3, 74), kRecordPrompt) << "16 bytes: one line";
  Screen end = pc.run("recedit", "cr400.bin{Enter}nnn");
  EXPECT_EQ(end.text(2, 3, 16), " * end of file *");
  Screen next = pc.run("recedit", "cr400.bin{Enter}nnnccr400.bin{Enter}");
  EXPECT_EQ(next.text(2, 3, 71), " 0000  " + hexOf(0, 32)) << "a new file starts at its first block";
  Screen cancelled = pc.run("recedit", "cr400.bin{Enter}c");
  EXPECT_EQ(cancelled.result.status, 0) << "c closes the file and ends";
  EXPECT_EQ(test::fileBytes(pc.file("R400.BIN")), bytes);
}

// Each entry against the file before it: cmp lists exactly the bytes the
// entry changes, and the length stays.
TEST_F(ReceditTest, ModificationsChangeExactlyTheirBytes) {
  struct Case {
    const char* keys;  // after the file name
    std::vector<std::pair<long, int>> changes;
  };
  std::vector<std::pair<long, int>> sixteen, cut;
  for (int n = 0; n < 16; ++n) sixteen.emplace_back(0x10 + n, 0x60 + n);
  for (int n = 0; n < 8; ++n) cut.emplace_back(192 + 0xB8 + n, 0xA0 + n);
  const Case cases[] = {
      {"m20:41,42{Enter}", {{0x20, 0x41}, {0x21, 0x42}}},
      {"m20:4,1{Enter}", {{0x20, 0x41}}},
      {"m2A:41{Enter}", {}},                                       // an upper-case digit drops the entry
      {"m20:4A,1B,c{Enter}", {{0x20, 0x41}}},                      // upper-case digits skipped, the odd one left
      {"m20:{Enter}", {}},                                         // no byte at all
      {"m10:606162636465666768696a6b6c6d6e6f70{Enter}", sixteen},  // the 17th byte left out
      {"nmb8:a0a1a2a3a4a5a6a7a8a9{Enter}", cut},                   // cut at the block's end
      {"nnm00:ff{Enter}", {{384, 0xFF}}},                          // the short last block
  };
  for (const Case& c : cases) {
    FilePc pc;
    std::string bytes = randomBytes(400, 11);
    pc.write("F.BIN", bytes);
    pc.write("BEFORE", bytes);
    Screen run = pc.run("recedit", std::string("cf.bin{Enter}") + c.keys);
    EXPECT_EQ(run.result.status, 3) << c.keys << "\n" << run.result.errors;
    EXPECT_EQ(fs::file_size(pc.file("F.BIN")), 400u) << c.keys;
    std::vector<std::pair<long, int>> expected;
    for (auto change : c.changes)
      if (static_cast<uint8_t>(bytes[change.first]) != change.second) expected.push_back(change);
    EXPECT_EQ(cmpChanges(pc.file("BEFORE"), pc.file("F.BIN")), expected) << c.keys;
  }
  FilePc pc;
  pc.write("F.BIN", std::string(64, '\0'));
  Screen shown = pc.run("recedit", "cf.bin{Enter}m20:41,42{Enter}");
  EXPECT_EQ(shown.text(5, 3, 7 + 6), " 0020  414200") << "the block read again with its new bytes";
  EXPECT_EQ(shown.text(4, 3, 7 + 4), "       A B ");
  EXPECT_EQ(shown.text(10, 3, 74), kRecordPrompt);
  Screen dropped = pc.run("recedit", "cf.bin{Enter}mXY{Enter}");
  EXPECT_TRUE(dropped.shows(" * drive ? - a, b, c, d, e, or f - press esc to stop :  ")) << "a new pass";
  Screen refused = pc.run("recedit", "c" + std::string(30, 'n') + "{Enter}");
  EXPECT_TRUE(refused.shows(" * file name too long - at most 29 characters *")) << refused.result.screen;
  EXPECT_TRUE(refused.shows(kReceditContinue));
}

// A diskette in A: holding F.BIN (400 bytes), judged by mtools.
class ReceditDiskette {
 public:
  explicit ReceditDiskette(const std::string& bytes) {
    disk_.addFile("F.BIN", bytes);
    disk_.addFile("RO.BIN", bytes);
    shellOutput("mattrib -i " + quoted(disk_.image().string()) + " +r ::RO.BIN");
  }
  test::Diskette& disk() { return disk_; }
  const test::Diskette& disk() const { return disk_; }
  std::string file(const std::string& name) const {
    return shellOutput("mcopy -n -i " + quoted(disk_.image().string()) + " ::" + name + " -");
  }

 private:
  test::Diskette disk_;
};

class ReceditWriteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ZEL_REQUIRE_FAT_JUDGES();
    ZEL_REQUIRE_JUDGES("cmp");
  }
};

TEST_F(ReceditWriteTest, ReadOnlyFilesAndWriteProtectedDiskettesAreLeftAlone) {
  std::string bytes = randomBytes(400, 5);
  ReceditDiskette a(bytes);
  FilePc pc;
  std::string drive = "--drive A=" + a.disk().image().string();
  Screen readOnly = pc.run("recedit", "aro.bin{Enter}", drive);
  int denied = readOnly.rowOf(" * access denied  * ");
  ASSERT_GT(denied, 0) << readOnly.result.screen;
  EXPECT_EQ(readOnly.text(denied + 2, 3, 21), " * file name = ro.bin") << "one blank line lower, at column 3";
  EXPECT_TRUE(readOnly.shows(kReceditContinue));

  // DOS refuses to open a file for writing on a write-protected diskette.
  std::string image = a.disk().bytes();
  Screen protectedRun = pc.run("recedit", "af.bin{Enter}", drive + ":ro");
  int refused = protectedRun.rowOf(" * disk write protected * ");
  ASSERT_GT(refused, 0) << protectedRun.result.screen;
  EXPECT_EQ(protectedRun.text(refused + 2, 3, 20), " * file name = f.bin");
  EXPECT_TRUE(protectedRun.shows(kReceditContinue));
  EXPECT_EQ(a.disk().bytes(), image) << "nothing written";
}

// The diskette changed between the record prompt and the modification:
// the write fails and reaches neither diskette.
TEST_F(ReceditWriteTest, AMediaChangeBetweenKeysWritesNeitherDiskette) {
  std::string bytes = randomBytes(400, 5);
  ReceditDiskette first(bytes), second(randomBytes(400, 6));
  std::string firstImage = first.disk().bytes(), secondImage = second.disk().bytes();
  FilePc pc;
  Screen run = pc.run("recedit", "af.bin{Enter}{insert A: " + second.disk().image().string() + "}m20:41{Enter}",
                      "--drive A=" + first.disk().image().string());
  ASSERT_EQ(run.result.status, 3) << run.result.errors;
  // The message of code 22h (invalid disk change), the name, the prompt:
  // the last lines of the screen, which scrolled up under them.
  EXPECT_EQ(run.text(20, 3, 25), " * invalid disk change * ") << run.result.screen;
  EXPECT_EQ(run.text(22, 3, 22), " * file name = f.bin  ");
  EXPECT_EQ(run.text(24, 3, 41), kReceditContinue);
  EXPECT_EQ(first.disk().bytes(), firstImage);
  EXPECT_EQ(second.disk().bytes(), secondImage);
}

// On a diskette with no free cluster the patch goes in place: the file
// keeps its length and only its bytes change; fsck.fat finds nothing.
TEST_F(ReceditWriteTest, AFullDisketteTakesThePatchInPlace) {
  std::string bytes = randomBytes(400, 5);
  ReceditDiskette a(bytes);
  std::string free = shellOutput("mdir -i " + quoted(a.disk().image().string()) + " ::");
  std::smatch match;
  ASSERT_TRUE(std::regex_search(free, match, std::regex("([0-9 ]+) bytes free"))) << free;
  std::string digits = match[1];
  digits.erase(std::remove(digits.begin(), digits.end(), ' '), digits.end());
  test::Diskette& disk = a.disk();
  disk.addFile("FILLER", std::string(std::stoul(digits), 'f'));
  ASSERT_NE(shellOutput("mdir -i " + quoted(disk.image().string()) + " ::").find(" 0 bytes free"), std::string::npos);
  FilePc pc;
  Screen run = pc.run("recedit", "af.bin{Enter}nm10:41,42{Enter}", "--drive A=" + disk.image().string());
  ASSERT_EQ(run.result.status, 3) << run.result.errors;
  EXPECT_EQ(run.text(2, 3, 7 + 2 * 18).substr(7 + 32), "4142") << "the block shown again, changed";
  std::string now = a.file("F.BIN");
  ASSERT_EQ(now.size(), 400u);
  std::string expected = bytes;
  expected[192 + 0x10] = 0x41;
  expected[192 + 0x11] = 0x42;
  EXPECT_EQ(now, expected);
  std::string report;
  EXPECT_TRUE(disk.fsckClean(&report)) << report;
}

// A write that fails half-way (the host's file-size limit falls inside the
// block): the failure is reported, never a success, and the file keeps its
// length.
TEST_F(ReceditWriteTest, AWriteThatFailsHalfWayIsReportedAndKeepsTheLength) {
  FilePc pc;
  const uint64_t limitBytes = 64 * 1024;              // past the machine record and its key script
  const uint64_t blockAt = (limitBytes / 192) * 192;  // the block that holds the limit
  ASSERT_LT(blockAt, limitBytes);
  std::string bytes = randomBytes(static_cast<size_t>(limitBytes + 1000), 9);
  pc.write("BIG.BIN", bytes);
  std::string script =
      "cbig.bin{Enter}" + repeated("n", static_cast<int>(blockAt / 192)) + "m00:" + std::string(64, '0') + "{Enter}";
  rlimit previous{};
  getrlimit(RLIMIT_FSIZE, &previous);
  rlimit limit = previous;
  limit.rlim_cur = std::min<rlim_t>(limitBytes, previous.rlim_max);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  Screen run = pc.run("recedit", script);
  setrlimit(RLIMIT_FSIZE, &previous);
  ASSERT_EQ(run.result.status, 3) << run.result.errors;
  EXPECT_TRUE(run.shows(" * bytes written not equal to bytes read *")) << run.result.screen;
  EXPECT_TRUE(run.shows(" * file name = big.bin  ")) << run.result.screen;
  EXPECT_TRUE(run.shows(kReceditContinue)) << run.result.screen;
  EXPECT_FALSE(run.shows(kRecordPrompt)) << "no success shown";
  EXPECT_EQ(fs::file_size(pc.file("BIG.BIN")), bytes.size());
  std::string now = test::fileBytes(pc.file("BIG.BIN"));
  EXPECT_EQ(now.substr(0, blockAt), bytes.substr(0, blockAt));
  EXPECT_EQ(now.substr(blockAt, 16), std::string(16, '\0')) << "the part before the limit went to the file";
  EXPECT_EQ(now.substr(limitBytes), bytes.substr(limitBytes)) << "nothing past the limit";
}

// Killed before each of its writes: the image is never damaged and the
// file keeps its length.
TEST_F(ReceditWriteTest, AKillAtEveryWriteLeavesTheFileWhole) {
  std::string bytes = randomBytes(400, 5);
  ReceditDiskette a(bytes);
  test::TempDir work;
  test::KillSweep sweep = test::sweepKills("recedit", "af.bin{Enter}m20:41,42{Enter}c", a.disk().image(), work);
  EXPECT_GE(sweep.killed, 1);
  EXPECT_EQ(sweep.failures, "");
  EXPECT_EQ(sweep.finishedStatus, 0);
  std::string after = shellOutput("mcopy -n -i " + quoted(sweep.finished.string()) + " ::F.BIN -");
  std::string expected = bytes;
  expected[0x20] = 0x41;
  expected[0x21] = 0x42;
  EXPECT_EQ(after, expected);
  for (int n = 1; n <= sweep.killed; ++n) {
    fs::path image = work.path() / ("kill" + std::to_string(n) + ".img");
    if (!fs::exists(image)) continue;
    std::string killed = shellOutput("mcopy -n -i " + quoted(image.string()) + " ::F.BIN -");
    EXPECT_EQ(killed.size(), 400u) << "kill " << n;
  }
}

}  // namespace
}  // namespace zel
