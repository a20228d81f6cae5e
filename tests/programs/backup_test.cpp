// What bkhdisk and bkdir do alike: too little memory for the copy buffer,
// the next diskette write-protected or missing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/programs/backuprun.h"

namespace zel {
namespace {

using namespace backuptest;

// Too little memory for the copy buffer: the free memory and DOS's code,
// a key, and the end, with nothing written.
TEST(BackupMemory, TooLittleForTheBufferEndsTheRun) {
  ZEL_REQUIRE_FAT_JUDGES();
  struct Case {
    const char* program;
    std::string script;
    const char* shown;
  };
  // bkhdisk writes the message right after the reply (its code wraps to the next row).
  for (const Case& c : {Case{"bkhdisk", "cn", "n* only this much free memory available =  40000, code ="},
                        Case{"bkdir", "", " * only this much free memory available =  40000, code = 08"}}) {
    SCOPED_TRACE(c.program);
    SourceDisk source(Input::HostFolder, {{"ONE.TXT", 100, "2001-01-01 01:00"}}, {});
    test::Diskette disk;
    disk.addFile("OLD.TXT", "old");
    std::string before = disk.bytes();
    const BackupRun::ConfigEdits edits = {{"free_bytes = 589824", "free_bytes = 40000"}};
    BackupRun waiting(c.program, c.script, source.drive() + " --drive A=" + disk.image().string(), edits);
    EXPECT_EQ(waiting.result.status, 3) << waiting.result.errors;
    EXPECT_TRUE(waiting.shows(c.shown)) << waiting.result.screen;
    BackupRun ended(c.program, c.script + "x", source.drive() + " --drive A=" + disk.image().string(), edits);
    EXPECT_EQ(ended.result.status, 0) << ended.result.errors << ended.result.screen;
    EXPECT_TRUE(disk.bytes() == before);
  }
}

// The next diskette write-protected or missing when the user goes on: the
// DOS message and the program's prompt; the full diskette keeps what was
// whole on it, the second diskette is untouched.
TEST(BackupNextDiskette, WriteProtectedOrMissing) {
  ZEL_REQUIRE_FAT_JUDGES();
  struct Case {
    const char* name;
    const char* program;
    std::string start;  // up to the next-diskette prompt
    std::string afterChange;
    const char* shown;
  };
  const Case cases[] = {
      {"bkhdisk, write-protected", "bkhdisk", "cncc", "{protect A: on}cc", "* disk write protected *"},
      {"bkhdisk, no diskette", "bkhdisk", "cncc", "{eject A:}cc", "* drive not ready *"},
      {"bkdir, write-protected", "bkdir", "{Enter}cayc{Enter}{Enter}na", "{protect A: on}cyc",
       " * disk write protected *"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SourceDisk source(Input::HostFolder, {{"A.BIN", 300000, "2001-01-01 01:00"}, {"B.BIN", 100000, "2001-01-01 02:00"}},
                      {});
    Diskettes disks(2);
    std::string secondBefore = test::fileBytes(disks[1]);
    BackupRun backup(c.program, c.start + disks.insert(1) + c.afterChange,
                     source.drive() + " --drive A=" + disks[0].string());
    EXPECT_EQ(backup.result.status, 3) << backup.result.errors;
    EXPECT_TRUE(backup.shows(c.shown)) << backup.result.screen;
    EXPECT_TRUE(backup.shows("B.BIN")) << "the file concerned\n" << backup.result.screen;
    std::string report;
    EXPECT_TRUE(fsckClean(disks[0], &report)) << report;
    EXPECT_EQ(namesOn(disks[0]), std::vector<std::string>{"A.BIN"}) << "the partial copy of B.BIN is gone";
    EXPECT_TRUE(readBack(disks[0], "A.BIN") == contentsOf(source.files()[0]));
    EXPECT_TRUE(test::fileBytes(disks[1]) == secondBefore) << "the second diskette is untouched";
  }
}

}  // namespace
}  // namespace zel
