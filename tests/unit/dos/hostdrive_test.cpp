// Host-folder drives as the PC sets them up: the 8.3 names a program sees
// stay the same for every program of the PC, and new names follow the PC's
// case setting.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "tests/unit/dos/dostestutil.h"

namespace zel {
namespace {

namespace fs = std::filesystem;

// A second program on the same PC: a fresh Pc on the same machine record.
std::set<std::string> namesSeenByANewProgram(test::TestPc& pc) {
  HeadlessDisplay display;
  test::ListKeySource keys;
  Pc next(pc.machine(), display, keys);
  return dostest::namesFound(next.dos(), "C:\\*.*", 0);
}

TEST(HostDrive, MangledNamesStayForEveryProgramOfThePc) {
  test::TestPc pc;
  test::TempDir pcDirectory;
  std::snprintf(pc.machine().pcDirectory, sizeof(pc.machine().pcDirectory), "%s", pcDirectory.path().c_str());
  pc.driveC().write("longfilename-second.txt", "b");
  EXPECT_EQ(dostest::namesFound(pc.pc().dos(), "C:\\*.*", 0), (std::set<std::string>{"LONGFI~1.TXT"}));
  // A long name that sorts first arrives later: the name given earlier stays.
  pc.driveC().write("longfilename-first.txt", "a");
  EXPECT_EQ(namesSeenByANewProgram(pc), (std::set<std::string>{"LONGFI~1.TXT", "LONGFI~2.TXT"}));
  HeadlessDisplay display;
  test::ListKeySource keys;
  Pc next(pc.machine(), display, keys);
  auto handle = next.dos().openFile("C:\\LONGFI~1.TXT", OpenMode::Read);
  ASSERT_TRUE(handle.ok());
  uint8_t byte = 0;
  ASSERT_EQ(next.dos().readFile(handle.value, {&byte, 1}).value, 1);
  EXPECT_EQ(byte, 'b');
}

TEST(HostDrive, NewNamesFollowThePcsCaseSetting) {
  for (bool upper : {true, false}) {
    test::TestPc pc;
    pc.machine().upperCaseNewNames = upper ? 1 : 0;
    auto handle = pc.pc().dos().createFile("C:\\newfile.txt", 0);
    ASSERT_TRUE(handle.ok());
    EXPECT_TRUE(pc.pc().dos().closeFile(handle.value).ok());
    EXPECT_TRUE(fs::exists(pc.driveC().path() / (upper ? "NEWFILE.TXT" : "newfile.txt"))) << upper;
  }
}

}  // namespace
}  // namespace zel
