// The directory walk and the thousands commas of the backup programs, on a
// headless PC whose C: is a host folder.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "backup/backuplog.h"
#include "backup/bkdir.h"
#include "backup/bkhdisk.h"
#include "backup/filetable.h"
#include "runtime/program.h"
#include "tests/support/testpc.h"

namespace zel {
namespace {

namespace fs = std::filesystem;

TEST(WithThousandsCommas, RightAlignedInTenCharacters) {
  struct Case {
    uint32_t value;
    const char* shown;
  };
  for (const Case& c : {Case{0, "         0"}, Case{999, "       999"}, Case{1000, "     1,000"},
                        Case{100245, "   100,245"}, Case{1234567, " 1,234,567"}, Case{12345678, "12,345,678"}}) {
    char digits[8];
    decimalLong(c.value, digits, 8);
    char field[11] = "??????????";
    std::memset(field, ' ', 10);
    withThousandsCommas(digits + 7, field + 9);
    EXPECT_STREQ(field, c.shown) << c.value;
  }
}

FileRecord record(const char* name) {
  FileRecord result;
  result.fill(kEndByte);
  std::memcpy(result.data(), name, std::strlen(name) + 1);
  return result;
}

TEST(SortFileTable, NamesInByteOrderOfTheirText) {
  FileNameTable table;
  table.clear();
  for (const char* name : {"B.COM", "ABC.TXT", "A.BAT", "ABC", "AB.TXT"}) {
    table.records[table.writeSlot++] = record(name);
    ++table.count;
  }
  table.storeEndRecord();
  sortFileTable(table);
  std::vector<std::string> order;
  for (FileRecord next; nextFileRecord(table, next);) order.emplace_back(reinterpret_cast<const char*>(next.data()));
  EXPECT_EQ(order, (std::vector<std::string>{"A.BAT", "AB.TXT", "ABC", "ABC.TXT", "B.COM"}));
}

// The list keeps its final FFh: 469 names of 11 characters fit, 433 of 12.
TEST(DirectoryNameList, RefusesTheNameThatWouldOverrunIt) {
  for (int length : {11, 12}) {
    DirectoryNameList list;
    list.clear();
    std::string name(static_cast<size_t>(length), 'N');
    int appended = 0;
    while (list.append(reinterpret_cast<const uint8_t*>(name.c_str()))) ++appended;
    EXPECT_EQ(appended, length == 11 ? 469 : 433) << length;
    EXPECT_EQ(list.bytes.back(), kEndByte);
    std::array<char, kDirectoryNameBytes + 1> out{};
    int read = 0;
    while (nextDirectoryName(list, out) == length) ++read;
    EXPECT_EQ(read, appended);
    EXPECT_EQ(std::string(out.data()), "") << "the end of the list";
  }
}

class ListDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path c = pc.driveC().path();
    for (const char* directory : {"SUB", "SUB/DEEP", "PROJECTS.OLD"}) fs::create_directories(c / directory);
    for (const char* file : {"B.TXT", "A.TXT", "SUB/S.TXT", "SUB/DEEP/D.TXT", "PROJECTS.OLD/P.TXT"})
      std::ofstream(c / file) << file;
    pc.services().dos().selectDrive(2);
    table.clear();
    names.clear();
  }
  std::vector<std::string> listed() const {
    std::vector<std::string> result;
    for (int slot = 0; slot < table.count; ++slot)
      result.emplace_back(reinterpret_cast<const char*>(table.records[slot].data()));
    std::sort(result.begin(), result.end());
    return result;
  }
  test::TestPc pc;
  FindArea area;
  FileNameTable table;
  DirectoryNameList names;
};

TEST_F(ListDirectory, TheRootGivesFilesAndSubdirectoryNamesWhole) {
  ListOutcome outcome = listDirectory(pc.services().dos(), area, "c:*.*", 0x3E, WalkRules::HardDiskRoot, table, &names);
  EXPECT_EQ(outcome.result, ListResult::Listed);
  EXPECT_EQ(listed(), (std::vector<std::string>{"A.TXT", "B.TXT"}));
  std::vector<std::string> directories;
  std::array<char, kDirectoryNameBytes + 1> name{};
  while (nextDirectoryName(names, name) > 0) directories.emplace_back(name.data());
  std::sort(directories.begin(), directories.end());
  EXPECT_EQ(directories, (std::vector<std::string>{"PROJECTS.OLD", "SUB"}));
}

TEST_F(ListDirectory, ASubdirectoryGivesItsFilesOnly) {
  ListOutcome outcome =
      listDirectory(pc.services().dos(), area, "c:\\SUB\\*.*", 0x3E, WalkRules::HardDiskSubdirectory, table, &names);
  EXPECT_EQ(outcome.result, ListResult::Listed);
  EXPECT_EQ(listed(), std::vector<std::string>{"S.TXT"}) << "no '.', '..' or DEEP";
  EXPECT_EQ(names.bytes[0], kEndByte) << "no name is collected below the root";
}

TEST_F(ListDirectory, RejectedEntriesAreNotAppended) {
  auto accept = [](const FileRecord& entry) {
    return std::strcmp(reinterpret_cast<const char*>(entry.data()), "A.TXT");
  };
  ListOutcome outcome =
      listDirectory(pc.services().dos(), area, "c:*.*", 0x24, WalkRules::Directory, table, nullptr, accept);
  EXPECT_EQ(outcome.result, ListResult::Listed);
  EXPECT_EQ(listed(), std::vector<std::string>{"B.TXT"});
  EXPECT_EQ(table.records[1][0], kEndByte) << "the slot after the last record is clear";
}

TEST_F(ListDirectory, AFailedFirstSearchGivesDosCode) {
  ListOutcome outcome =
      listDirectory(pc.services().dos(), area, "c:\\NONE\\*.*", 0x3E, WalkRules::HardDiskSubdirectory, table);
  EXPECT_EQ(outcome.result, ListResult::FirstSearchFailed);
  EXPECT_EQ(outcome.error, DosError::PathNotFound);
}

// The diskette prompt rings the bell seven times, each after a pause on
// the DOS clock (which a headless run moves on at once).
TEST(AskForDiskette, SevenBellsTimedOnTheDosClock) {
  test::TestPc pc;
  pc.machine().headless = 1;
  pc.type("cn{Esc}");
  uint32_t before = pc.machine().bellCount;
  DosTime start = pc.services().dos().getTime();
  EXPECT_EQ(runProgram(pc.services(), [](Services& services) { Bkhdisk(services).run(); }), 0);
  EXPECT_EQ(pc.machine().bellCount - before, 7u);
  DosTime end = pc.services().dos().getTime();
  auto hundredths = [](const DosTime& time) {
    return ((time.hour * 60 + time.minute) * 60 + time.second) * 100 + time.hundredths;
  };
  constexpr int kDay = 24 * 60 * 60 * 100;
  int elapsed = (hundredths(end) - hundredths(start) + kDay) % kDay;
  EXPECT_GE(elapsed, 7 * 20) << "seven pauses of 0.2 s on the DOS clock";
}

// bkdir to the root of a drive whose current directory is the input
// directory: the copies go to the root, and the input files stay whole.
TEST(BkdirOutputRoot, IsTheRootWhateverTheDrivesCurrentDirectory) {
  test::TestPc pc;
  pc.machine().headless = 1;
  const fs::path c = pc.driveC().path();
  fs::create_directories(c / "WORK");
  std::ofstream(c / "WORK" / "X.TXT") << "the input file";
  ASSERT_TRUE(pc.services().dos().changeDirectory("C:\\WORK").ok());
  pc.type("{Enter}ccWORK{Enter}{Enter}nan");
  EXPECT_EQ(runProgram(pc.services(), [](Services& services) { Bkdir(services).run(); }), 0);
  EXPECT_EQ(test::fileBytes(c / "WORK" / "X.TXT"), "the input file");
  EXPECT_EQ(test::fileBytes(c / "X.TXT"), "the input file");
}

}  // namespace
}  // namespace zel
