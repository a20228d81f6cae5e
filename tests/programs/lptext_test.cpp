// lptext runs headless through `zelut run`: the pages it shows, with their
// rows and attributes, and the bytes it prints, judged from the printer file.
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

constexpr int kTextFirstRow = 3, kTextColumn = 3;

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

// The file is read 4096 bytes at a time: a line that runs over a block's
// end breaks after the same 75 stored bytes, a form feed and a control byte
// beyond it converted as anywhere else.
TEST(Lptext, ALineAcrossReadBlocksBreaksAsAnyOther) {
  FilePc pc;
  std::string text;
  while (text.size() < 4000) text += "abcdefghi\r\n";
  std::string longLine(200, 'x');
  longLine[100] = '\x01';  // at 4104 in the file, past the first block
  pc.write("LONG.TXT", text + longLine + "\r\n\x0C" + "fed\r\n");
  Screen run = pc.run("lptext", "clong.txt{Enter}p{Esc}");
  ASSERT_EQ(run.result.status, 0) << run.result.errors;
  std::string second(75, 'x');
  second[26] = ' ';
  std::string expected =
      "abcdefghi\r\n" + std::string(74, 'x') + "\r\n" + second + "\r\n" + std::string(51, 'x') + "\r\n\x0C\r\nfed\r\n";
  EXPECT_NE(pc.printed().find(expected), std::string::npos);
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

}  // namespace
}  // namespace zel
