#include <gtest/gtest.h>

#include <string>

#include "tests/support/testpc.h"

namespace zel {
namespace {

struct LineResult {
  std::string text;
  uint8_t count = 0;
  uint32_t bells = 0;
  std::string screen;  // row 10 from column 3
};

LineResult typeLine(uint8_t maximum, const std::string& script) {
  test::TestPc pc;
  pc.type(script);
  pc.pc().bios().setCursorPosition(0, 10, 3);
  uint8_t buffer[258] = {maximum};
  uint32_t bellsBefore = pc.machine().bellCount;
  pc.pc().dos().bufferedInput(buffer);
  LineResult result;
  result.count = buffer[1];
  result.text.assign(reinterpret_cast<char*>(buffer + 2), buffer[1]);
  EXPECT_EQ(buffer[2 + buffer[1]], 0x0D) << "the CR follows the text";
  result.bells = pc.machine().bellCount - bellsBefore;
  result.screen = pc.row(10).substr(3, 16);
  EXPECT_EQ(pc.machine().cursorColumn, 0) << "Enter echoes a carriage return";
  EXPECT_EQ(pc.machine().cursorRow, 10);
  return result;
}

TEST(DosBufferedInput, Editing) {
  struct Case {
    const char* name;
    uint8_t maximum;
    const char* script;
    const char* text;
    uint32_t bells;
    const char* screen;
  };
  const Case cases[] = {
      {"plain", 30, "abc{Enter}", "abc", 0, "abc             "},
      {"backspace removes one", 30, "abx{Backspace}c{Enter}", "abc", 0, "abc             "},
      {"backspace on empty line", 30, "{Backspace}{Backspace}q{Enter}", "q", 0, "q               "},
      {"full buffer rings the bell", 4, "abcde{Enter}", "abc", 2, "abc             "},
      {"maximum 1 takes only Enter", 1, "x{Enter}", "", 1, "                "},
      {"eleven characters fill a 12 buffer", 12, "abcdefghijkl{Enter}", "abcdefghijk", 1, "abcdefghijk     "},
      {"extended keys are not stored", 30, "a{F1}{Up}b{Enter}", "ab", 0, "ab              "},
      {"Esc empties the line", 30, "abc{Esc}d{Enter}", "d", 0, "d               "},
      {"control characters echo as a caret", 30, "{Ctrl-A}{Enter}", "\x01", 0, "^A              "},
      {"backspace over a caret pair", 30, "{Ctrl-A}{Backspace}z{Enter}", "z", 0, "z               "},
  };
  for (const Case& c : cases) {
    LineResult result = typeLine(c.maximum, c.script);
    EXPECT_EQ(result.text, c.text) << c.name;
    EXPECT_EQ(result.bells, c.bells) << c.name;
    EXPECT_EQ(result.screen, c.screen) << c.name;
  }
}

TEST(DosConsole, DirectInputGivesExtendedKeysInTwoReads) {
  test::TestPc pc;
  pc.type("{F1}a");
  Dos& dos = pc.pc().dos();
  EXPECT_EQ(dos.directInputNoEcho(), 0x00);
  EXPECT_EQ(dos.directInputNoEcho(), 0x3B);
  EXPECT_EQ(dos.directInputNoEcho(), 'a');
  EXPECT_EQ(pc.machine().cursorColumn, 0) << "no echo";
}

TEST(DosFiles, OpenReadCloseOnAHostDrive) {
  test::TestPc pc;
  pc.driveC().write("DATA.TXT", "hello");
  Dos& dos = pc.pc().dos();
  auto handle = dos.openFile("data.txt", OpenMode::Read);
  ASSERT_TRUE(handle.ok());
  EXPECT_GE(handle.value, 5);
  uint8_t buffer[16] = {};
  auto read = dos.readFile(handle.value, buffer);
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(read.value, 5);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 5), "hello");
  EXPECT_EQ(dos.readFile(handle.value, buffer).value, 0) << "end of file";
  EXPECT_TRUE(dos.closeFile(handle.value).ok());
  EXPECT_EQ(dos.closeFile(handle.value).error, DosError::InvalidHandle);
  EXPECT_EQ(dos.openFile("missing.txt", OpenMode::Read).error, DosError::FileNotFound);
  EXPECT_EQ(dos.openFile("c:\\nodir\\x.txt", OpenMode::Read).error, DosError::PathNotFound);
  EXPECT_EQ(dos.openFile("a:x.txt", OpenMode::Read).error, DosError::DriveNotReady) << "empty diskette drive";
  EXPECT_EQ(dos.openFile("aux", OpenMode::Read).error, DosError::AccessDenied) << "no serial port behind AUX";
}

TEST(DosDrives, SelectAndReportTheCurrentDrive) {
  test::TestPc pc;
  Dos& dos = pc.pc().dos();
  EXPECT_EQ(dos.currentDrive(), 2);
  dos.selectDrive(0);
  EXPECT_EQ(dos.currentDrive(), 0);
  dos.selectDrive(5);  // F: does not exist on this PC
  EXPECT_EQ(dos.currentDrive(), 0);
  EXPECT_EQ(dos.selectDrive(2), 6);
}

}  // namespace
}  // namespace zel
