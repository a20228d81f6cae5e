// lpany runs headless through `zelut run`: the blocks it shows and prints,
// the hexadecimal rows judged against xxd of the same bytes.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "tests/programs/diskette.h"
#include "tests/programs/fileprintrun.h"
#include "tests/programs/killsweep.h"
#include "tests/support/judges.h"

namespace zel {
namespace {

using namespace fileprinttest;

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

}  // namespace
}  // namespace zel
