// keyval run headless through `zelut run`, its screen and attributes read
// from the dumps.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/testpc.h"

namespace zel {
namespace {

// Blank rows are kept, and a newline at the end of the text adds no extra row, so a dump's row
// numbers are the screen's.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> rows;
  std::istringstream stream(text);
  for (std::string row; std::getline(stream, row);) rows.push_back(row);
  return rows;
}

// A headless keyval on a fresh PC, stopped when its script runs out.
struct KeyvalRun {
  test::RunResult result;
  std::vector<std::string> screen;
  std::vector<std::string> attrs;

  // Each run gets its own PC folder, so nothing carries over between runs. The clock is fixed
  // because the screen shows date and time. The script is put between single quotes and so must
  // not contain one.
  explicit KeyvalRun(const std::string& script, const std::string& extra = "") {
    test::TempDir pc;
    result = test::runZelut("--pc " + pc.path().string() + " --clock \"1999-12-31 23:59:07\" " + extra + " --keys '" +
                            script + "' keyval");
    screen = lines(result.screen);
    attrs = lines(result.attrs);
  }
  // Characters from `column` on, on a row with only one-byte characters there.
  std::string text(int row, int column, int count) const { return screen.at(row).substr(column, count); }
  // The attribute dump has two hex digits per cell, so column 40 starts at offset 80. Box
  // characters do not shift it, unlike the screen text.
  std::string attribute(int row, int column) const { return attrs.at(row).substr(column * 2, 2); }
};

TEST(Keyval, ShowsTheValuesOfEachKey) {
  struct Case {
    const char* script;
    const char* hex;      // fields 1 and 2 of the hex line, as shown
    const char* decimal;  // fields 1 and 2 of the decimal line
  };
  // An ordinary key fills field 1 and leaves field 2 blank. An extended key shows 00 and then its
  // second byte: F1 gives 3B, decimal 59, and Alt-1 gives 78, decimal 120. The blanks are part of
  // the expected text, so a stale second field would fail the match.
  const Case cases[] = {
      {"A", "41    ", "65    "},       {"{F1}", "00  3B", "00  59"},    {"{Ctrl-A}", "01    ", "01    "},
      {"{Enter}", "0D    ", "13    "}, {"{Alt-1}", "00  78", "00 120"}, {"{Ctrl-Z}", "1A    ", "26    "},
      {"{Esc}", "1B    ", "27    "},
  };
  for (const Case& c : cases) {
    KeyvalRun run(c.script);
    // The script holds just the one key, so the run stops with the result still displayed. Ending
    // the program would bring back the caller's screen and leave nothing to check.
    ASSERT_EQ(run.result.status, 3) << c.script << ": waits at the continue question\n" << run.result.errors;
    ASSERT_EQ(run.screen.size(), 25u);
    // The result lines sit at column 5 of rows 14 and 16 (the screen rows
    // hold multi-byte box characters before them).
    std::string hexRow = run.screen[14], decimalRow = run.screen[16];
    EXPECT_NE(hexRow.find(std::string("the hex value of the key pressed was   :  ") + c.hex), std::string::npos)
        << c.script << "\n"
        << hexRow;
    EXPECT_NE(decimalRow.find(std::string("the ascii value of the key pressed was :  ") + c.decimal), std::string::npos)
        << c.script << "\n"
        << decimalRow;
    EXPECT_NE(run.result.errors.find("keyval"), std::string::npos);
  }
}

TEST(Keyval, ScreenLayoutAndColours) {
  KeyvalRun run("q");
  ASSERT_EQ(run.result.status, 3);
  const auto& s = run.screen;
  // The corner character is three bytes in UTF-8, hence a substring of 3 for one cell.
  EXPECT_EQ(s[0].substr(0, 3), "┌");
  EXPECT_NE(s[2].find("Display Key Value"), std::string::npos);
  EXPECT_NE(s[6].find("date = 12/31/99     time = 23:59:07"), std::string::npos);
  EXPECT_NE(s[9].find(" * to display the hex / ascii value of a key, press it * "), std::string::npos);
  EXPECT_NE(s[10].find(" * for Extended ascii codes, the 1st byte is always 00 * "), std::string::npos);
  EXPECT_NE(s[20].find(" * to continue, press Enter, "), std::string::npos);
  EXPECT_NE(s[22].find(" * to stop, press Esc : "), std::string::npos);
  // Attributes: frame 5F, background 6E, prompts 3F (58 cells with the NUL),
  // result box 1F.
  EXPECT_EQ(run.attribute(0, 0), "5F");
  EXPECT_EQ(run.attribute(24, 40), "5F");
  EXPECT_EQ(run.attribute(11, 40), "6E");
  EXPECT_EQ(run.attribute(9, 3), "3F");
  // The prompt on row 9 has 57 characters from column 3, so they end at column 59. The NUL after
  // them colours column 60 too, and column 61 is background again.
  EXPECT_EQ(run.attribute(9, 60), "3F") << "the NUL cell";
  EXPECT_EQ(run.attribute(9, 61), "6E");
  EXPECT_EQ(run.attribute(12, 3), "1F");
  EXPECT_EQ(run.attribute(18, 54), "1F");
  // Row 14 lies between the box's rows 12 and 18, yet the text written there does not take the box
  // colour 1F.
  EXPECT_EQ(run.attribute(14, 5), "6E") << "result text in the background colours";
  // Same rule as on row 9: 29 characters from column 3 end at column 31, and the NUL takes column
  // 32.
  EXPECT_EQ(run.attribute(20, 32), "3F");
  EXPECT_EQ(run.attribute(20, 33), "6E");
}

TEST(Keyval, ContinueQuestion) {
  struct Case {
    const char* script;
    int status;
    const char* name;
  };
  // Status 0 means the program ended by itself, 3 that it was still waiting when the keys ran out.
  // The x case shows that a key other than Esc can end it as well.
  const Case cases[] = {
      {"Ax", 0, "x ends the program"},
      {"A{Esc}", 0, "Esc ends the program"},
      {"A{Enter}", 3, "Enter starts the next pass and waits for a key"},
      {"A{Enter}{F1}{Esc}", 0, "a second pass"},
  };
  for (const Case& c : cases) {
    KeyvalRun run(c.script);
    EXPECT_EQ(run.result.status, c.status) << c.name << "\n" << run.result.errors;
  }
  // This run stops in the second pass before its key, so row 14 must have been cleared of the
  // first pass's result.
  KeyvalRun again("A{Enter}");
  EXPECT_EQ(again.screen[14].find("the hex value"), std::string::npos) << "a new pass shows no result before its key";
  EXPECT_NE(again.screen[9].find("press it *"), std::string::npos);
  // INT 16h function 00h is the BIOS call that waits for a key, which shows where the run stopped.
  EXPECT_NE(again.result.errors.find("INT 16h 00h"), std::string::npos) << again.result.errors;
}

TEST(Keyval, EndingGivesBackTheCallersScreen) {
  KeyvalRun run("Ax");
  ASSERT_EQ(run.result.status, 0);
  // A PC started from the shell has a blank mode-3 screen: light grey on black.
  for (int row = 0; row < 25; ++row) {
    // With no box characters left, each cell is one byte and the whole row can be compared with 80
    // blanks.
    EXPECT_EQ(run.screen[row], std::string(80, ' ')) << row;
    EXPECT_EQ(run.attrs[row], [] {
      std::string a;
      for (int i = 0; i < 80; ++i) a += "07";
      return a;
    }()) << row;
  }
}

TEST(Keyval, ColourFileInTheCurrentDirectory) {
  test::TempDir driveC;
  // Three one-byte values, each followed by CR LF, make the 9 bytes. The second, 1F, must replace
  // the frame's 5F and the third, 13, the background's 6E.
  driveC.write("zelutcfg.fil", std::string("\x01\r\n\x1F\r\n\x13\r\n", 9));
  KeyvalRun run("q", "--drive C=" + driveC.path().string());
  ASSERT_EQ(run.result.status, 3);
  EXPECT_EQ(run.attribute(0, 0), "1F");
  EXPECT_EQ(run.attribute(11, 40), "13");
}

TEST(ZelutRun, UsageErrors) {
  test::TempDir pc;
  std::string base = "--pc " + pc.path().string() + " ";
  EXPECT_EQ(test::runZelut(base + "--keys '{Foo}' keyval").status, 2);
  EXPECT_EQ(test::runZelut(base + "--keys 'a' nosuchprogram").status, 2);
  EXPECT_EQ(test::runZelut(base + "--clock 'yesterday' --keys 'a' keyval").status, 2);
  test::RunResult noTerminal = test::runZelut(base + "keyval");
  EXPECT_EQ(noTerminal.status, 2) << "no terminal and no key script";
  EXPECT_NE(noTerminal.errors.find("--keys"), std::string::npos) << noTerminal.errors;

  // A file too small to be a disk is no hard disk: a typo, told before the run.
  test::TempDir mine;
  mine.write("notes.txt", "notes");
  test::RunResult notADisk =
      test::runZelut(base + "--drive C=" + (mine.path() / "notes.txt").string() + " --keys a keyval");
  EXPECT_EQ(notADisk.status, 2) << notADisk.errors;
  EXPECT_NE(notADisk.errors.find("drive C: " + (mine.path() / "notes.txt").string() +
                                 " is neither a folder nor a disk image (5 bytes)"),
            std::string::npos)
      << notADisk.errors;
}

}  // namespace
}  // namespace zel
