// bkhdisk runs headless on a host folder or a FAT hard-disk image as C: and
// on diskette images in A: that the key scripts change; every diskette
// judged by fsck.fat, every copy read back with mcopy and compared with its
// source, dates and times from mdir.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "tests/programs/backuprun.h"
#include "tests/programs/killsweep.h"

namespace zel {
namespace {

using namespace backuptest;

// The tree over three 360 KB diskettes: the root fills the first, the bare
// name A.TXT of SUB is already on it, BIG4.BIN does not fit after BIG3.BIN.
std::vector<SourceFile> treeFiles(Input kind) {
  std::vector<SourceFile> files = {
      {"A.TXT", 6, "1996-05-07 13:45"},
      {"BIG1.BIN", 200000, "1997-01-02 03:04"},
      {"BIG2.BIN", 150000, "1998-11-12 21:30"},
      {"EMPTY0.DAT", 0, "1999-09-09 09:09"},
      {"RO.TXT", 300, "2000-02-29 23:58", "+r"},
      {"SUB/A.TXT", 40, "1991-06-07 08:10"},
      {"SUB/S.TXT", 50, "1992-07-08 09:12"},
      {"SUB/BIG3.BIN", 120000, "1993-08-09 10:14"},
      {"SUB/BIG4.BIN", 300000, "1994-09-10 11:16"},
      {"SUB/DEEP/D.TXT", 30, "1995-10-11 12:18"},
      {"PROJECTS.OLD/P.TXT", 70, "1990-03-04 05:06"},
  };
  if (kind == Input::FatImage) {
    files.push_back({"HIDDEN.SYS", 500, "1989-01-01 01:02", "+h"});
    files.push_back({"SYSTEM.COM", 600, "1988-02-02 02:04", "+s"});
  }
  return files;
}
const std::vector<std::string> kTreeDirectories = {"SUB", "SUB/DEEP", "PROJECTS.OLD", "EMPTYDIR"};

class BkhdiskTree : public ::testing::TestWithParam<Input> {
 protected:
  void SetUp() override { ZEL_REQUIRE_FAT_JUDGES(); }
};

TEST_P(BkhdiskTree, EveryFileOnExactlyOneDisketteAsTheLogSays) {
  SourceDisk source(GetParam(), treeFiles(GetParam()), kTreeDirectories);
  Diskettes disks(3);
  // Drive, log, diskette 1 (fresh: 'c' to the no-files question), two
  // changes, all through; the statistics stay on the screen.
  std::string script = "cycc" + disks.insert(1) + "cc" + disks.insert(2) + "cc{Enter}";
  BackupRun backup("bkhdisk", script, source.drive() + " --drive A=" + disks[0].string());
  ASSERT_EQ(backup.result.status, 3) << "waits with the statistics\n" << backup.result.errors << backup.result.screen;

  std::map<std::string, int> where;  // bare name on diskette n -> its listing
  std::map<std::string, std::string> found;
  uint64_t totalBytes = 0;
  int totalFiles = 0;
  for (int index = 0; index < disks.size(); ++index) {
    std::string report;
    int status = -1;
    report = shellOutput("fsck.fat -n " + quoted(disks[index]), &status);
    EXPECT_EQ(status, 0) << "diskette " << index + 1 << "\n" << report;
    for (const auto& [name, entry] : listing(disks[index])) {
      found[std::to_string(index + 1) + ":" + name] = entry;
      totalBytes += std::stoull(entry);
      ++totalFiles;
    }
  }
  std::map<std::string, int> logged = logPlaces(source.log());
  for (const SourceFile& file : source.files()) {
    bool deep = std::count(file.path.begin(), file.path.end(), '/') > 1;
    std::string bare = bareName(file.path);
    std::string logName = file.path.find('/') == std::string::npos ? file.path : "\\" + file.path;
    std::replace(logName.begin(), logName.end(), '/', '\\');
    if (deep) {
      EXPECT_EQ(logged.count(logName), 0u) << file.path << " lies two levels down";
      continue;
    }
    ASSERT_EQ(logged.count(logName), 1u) << file.path << " is in the log\n" << source.log();
    int diskette = logged[logName];
    std::string key = std::to_string(diskette) + ":" + bare;
    ASSERT_EQ(found.count(key), 1u) << file.path << " is on diskette " << diskette << " as the log says";
    char when[32];
    std::snprintf(when, sizeof when, "%zu ", file.sizeBytes);
    std::string expected = when + file.when;
    EXPECT_EQ(found[key], expected) << file.path << ": size, date and time";
    EXPECT_TRUE(readBack(disks[diskette - 1], bare) == contentsOf(file)) << file.path << " read back";
  }
  EXPECT_EQ(logged["A.TXT"], 1);
  EXPECT_EQ(logged["\\SUB\\A.TXT"], 2) << "a bare name already on diskette 1 moves on";
  EXPECT_EQ(logged["\\SUB\\BIG4.BIN"], 3) << "a file that does not fit moves on whole";
  EXPECT_EQ(logged.count("QAV.LOG"), 1u) << "the log itself is backed up";
  for (int diskette = 1; diskette <= 3; ++diskette) {
    int count = 0;
    for (const auto& [name, place] : logged) count += place == diskette;
    int onDisk = 0;
    for (const auto& [key, entry] : found) onDisk += key.rfind(std::to_string(diskette) + ":", 0) == 0;
    EXPECT_EQ(count, onDisk) << "diskette " << diskette << " holds what the log lists under it, nothing more";
  }
  EXPECT_NE(source.log().find("*** there are no files in sub directory EMPTYDIR"), std::string::npos);

  // The statistics agree with the diskettes, on the screen, in the log and
  // on the printer.
  std::string screen = backup.result.screen;
  for (const std::string& text : {screen, source.log(), backup.printed()}) {
    EXPECT_EQ(figure(text, "total files"), std::to_string(totalFiles)) << text;
    EXPECT_EQ(figure(text, "total bytes"), withCommas(totalBytes)) << text;
    EXPECT_EQ(figure(text, "total floppies"), "3") << text;
  }
  EXPECT_NE(backup.printed().find("\xBA  drive backed up  = c          \xBA\r\n"), std::string::npos);
  EXPECT_NE(backup.printed().find("\xBA  date of backup   = 02/03/01   \xBA\r\n"), std::string::npos);
  EXPECT_TRUE(backup.shows("║  time started     = 04:05:06   ║")) << screen;
}

INSTANTIATE_TEST_SUITE_P(Inputs, BkhdiskTree, ::testing::Values(Input::HostFolder, Input::FatImage),
                         [](const auto& info) { return info.param == Input::HostFolder ? "HostFolder" : "FatImage"; });

// A host folder whose files are named like DOS devices (and a
// sub-directory "con"): each goes onto the diskette under its stand-in,
// whole, and the whole folder is done at the first try. A second run of
// the same PC, after "AUX" and "CON.TXT" joined the folder (they sort
// first and would take AUX~1 and CON~1.TXT afresh), finds the stand-ins of
// the first.
TEST(BkhdiskHostNames, DeviceNamedFilesGoWholeUnderStableStandIns) {
  ZEL_REQUIRE_FAT_JUDGES();
  ZEL_REQUIRE_JUDGES("cmp");
  struct Named {
    const char* host;     // beneath C:'s folder
    const char* standIn;  // the bare name on the diskette
  };
  const std::vector<Named> firstRun = {
      {"aux", "AUX~1"},           {"con.txt", "CON~1.TXT"},     {"Clock$", "CLOCK$~1"},
      {"com1.txt", "COM1~1.TXT"}, {"lpt1", "LPT1~1"},           {"nul.dat", "NUL~1.DAT"},
      {"prn", "PRN~1"},           {"README.txt", "README.TXT"}, {"con/aux.c", "AUX~1.C"},
  };
  test::TempDir folder, pc;
  fs::create_directories(folder.path() / "con");
  for (const Named& file : firstRun) folder.write(file.host, std::string("the file ") + file.host + "\n");
  auto backUp = [&](const std::vector<Named>& expected, const char* label) {
    SCOPED_TRACE(label);
    Diskettes disk(1);
    test::RunResult result = test::runZelut("--pc " + quoted(pc.path()) + " --drive C=" + quoted(folder.path()) +
                                            " --drive A=" + quoted(disk[0]) + " --keys 'cycc{Enter}' bkhdisk");
    EXPECT_EQ(result.status, 3) << "waits with the statistics\n" << result.errors << result.screen;
    EXPECT_NE(result.screen.find("total floppies   =  1 "), std::string::npos) << result.screen;
    std::string report;
    EXPECT_TRUE(fsckClean(disk[0], &report)) << report;
    std::vector<std::string> names = namesOn(disk[0]), wanted = {"QAV.LOG"};
    for (const Named& file : expected) wanted.push_back(file.standIn);
    std::sort(names.begin(), names.end());
    std::sort(wanted.begin(), wanted.end());
    EXPECT_EQ(names, wanted);
    test::TempDir out;
    for (const Named& file : expected) {
      fs::path copy = out.path() / "copy";
      fs::remove(copy);
      shellOutput("mcopy -n -i " + quoted(disk[0]) + " '::" + file.standIn + "' " + quoted(copy));
      int status = -1;
      shellOutput("cmp " + quoted(copy) + " " + quoted(folder.path() / file.host), &status);
      EXPECT_EQ(status, 0) << file.host << " as " << file.standIn;
    }
  };
  backUp(firstRun, "the first run");
  folder.write("AUX", "upper AUX\n");
  folder.write("CON.TXT", "upper CON.TXT\n");
  std::vector<Named> secondRun = firstRun;
  secondRun.push_back({"AUX", "AUX~2"});
  secondRun.push_back({"CON.TXT", "CON~2.TXT"});
  backUp(secondRun, "the second run");
}

std::vector<SourceFile> manySmallFiles(int count) {
  std::vector<SourceFile> files;
  for (int index = 0; index < count; ++index) {
    char name[16];
    std::snprintf(name, sizeof name, "F%03d.TXT", index);
    files.push_back({name, static_cast<size_t>((index + 1) % 2), "2000-01-01 10:00"});
  }
  return files;
}

std::vector<std::string> fileNames(int from, int to) {
  std::vector<std::string> names;
  for (int index = from; index < to; ++index) {
    char name[16];
    std::snprintf(name, sizeof name, "F%03d.TXT", index);
    names.push_back(name);
  }
  return names;
}

// Where the diskettes' room ends: the entry limit, a file larger than an
// empty diskette, a file that fills one exactly. No log. The whole script
// runs on fresh diskettes; its first part again on fresh ones shows the
// screen at the diskette change.
struct FillCase {
  const char* name;
  std::vector<SourceFile> files;
  std::string rest;  // after "cncc" (drive, no log, the fresh diskette 1), "{2}" for the second diskette
  std::vector<std::vector<std::string>> onDiskettes;
  std::string shownAtTheChange;
};

TEST(BkhdiskFill, EntryLimitOversizeFileAndExactFill) {
  ZEL_REQUIRE_FAT_JUDGES();
  const FillCase cases[] = {
      {"the entry limit: files of 0 and 1 byte, diskettes with a label",
       manySmallFiles(112),
       "{2}cc{Enter}",
       {fileNames(0, 109), fileNames(109, 112)},
       "* too many files for output ! , max = 110 , # so far = 110"},
      {"a file larger than an empty diskette",
       {{"HUGE.BIN", 400000, "2001-01-01 01:00"}, {"SMALL.TXT", 20, "2001-01-01 02:00"}},
       "{2}cc{Esc}",
       {{}, {}},
       "* not enough room for this file on output disk !"},
      {"a file that fills a diskette exactly",
       {{"EXACT.BIN", 362496, "2001-01-01 01:00"}, {"Z.TXT", 10, "2001-01-01 02:00"}},
       "{2}cc{Enter}",
       {{"EXACT.BIN"}, {"Z.TXT"}},
       "* disk # =  1 : file # =   2 : files total =    362,496 *"},
  };
  for (const FillCase& c : cases) {
    SCOPED_TRACE(c.name);
    SourceDisk source(Input::HostFolder, c.files, {});
    auto freshDiskettes = [](const test::TempDir& dir) {
      std::vector<fs::path> disks;
      for (int index = 1; index <= 2; ++index) {
        disks.push_back(dir.path() / ("d" + std::to_string(index) + ".img"));
        run("mkfs.fat -n BACKUP -C " + quoted(disks.back()) + " 360");
      }
      return disks;
    };
    test::TempDir dir, stopDir;
    std::vector<fs::path> disks = freshDiskettes(dir), stopDisks = freshDiskettes(stopDir);
    std::string rest = std::regex_replace(c.rest, std::regex(R"(\{2\})"), "{insert A: " + disks[1].string() + "}");
    BackupRun backup("bkhdisk", "cncc" + rest, source.drive() + " --drive A=" + disks[0].string());
    EXPECT_EQ(backup.result.status, 0) << backup.result.errors << backup.result.screen;
    for (size_t index = 0; index < disks.size(); ++index) {
      std::string report;
      EXPECT_TRUE(fsckClean(disks[index], &report)) << report;
      EXPECT_EQ(namesOn(disks[index]), c.onDiskettes[index]) << "diskette " << index + 1;
      for (const std::string& name : namesOn(disks[index]))
        for (const SourceFile& file : c.files)
          if (file.path == name) EXPECT_TRUE(readBack(disks[index], name) == contentsOf(file)) << name;
    }
    BackupRun stopped("bkhdisk", "cncc", source.drive() + " --drive A=" + stopDisks[0].string());
    EXPECT_EQ(stopped.result.status, 3);
    EXPECT_TRUE(stopped.shows(c.shownAtTheChange)) << stopped.result.screen;
    EXPECT_TRUE(stopped.shows("* insert diskette #  2 in drive 'a';")) << stopped.result.screen;
  }
}

// The replies and the drive at each prompt: what the screen shows when the
// script stops, what the diskette holds, whether a log was made.
struct PromptCase {
  const char* name;
  std::string script;  // "{A}" stands for the diskette's path
  int status;
  std::vector<std::string> shown;
  std::vector<std::string> onDiskette;
  bool diskUnchanged;
  bool logMade;
};

TEST(BkhdiskPrompts, RepliesAndDrivesAtEachPrompt) {
  ZEL_REQUIRE_FAT_JUDGES();
  const std::vector<SourceFile> files = {{"ONE.TXT", 100, "2001-01-01 01:00"}, {"TWO.TXT", 200, "2001-01-01 02:00"}};
  const PromptCase cases[] = {
      {"upper-case C at the drive question ends", "C", 0, {}, {"OLD.TXT"}, true, false},
      {"upper-case Y at the log question means no log", "cYcc{Enter}", 0, {}, {"ONE.TXT", "TWO.TXT"}, false, false},
      {"Esc at the first diskette prompt with a log: the statistics",
       "cy{Esc}",
       3,
       {"║  total files      =     0      ║", "║  total floppies   =  0         ║",
        "* press 'f' when finished viewing *"},
       {"OLD.TXT"},
       true,
       true},
      {"a write-protected diskette: the create fails, 'c' starts over with diskette 2",
       "cn{protect A: on}cc",
       3,
       {"* disk write protected *", "* output file name = ONE.TXT", "* press 'c' to continue, esc to stop ! *"},
       {"OLD.TXT"},
       true,
       false},
      {"after the start-over the next diskette is number 2",
       "cn{protect A: on}ccccn",
       3,
       {"* insert diskette #  2 in drive 'a';"},
       {"OLD.TXT"},
       true,
       false},
      {"write protection off at diskette 2: the backup goes through",
       "cn{protect A: on}ccccn{protect A: off}cc{Enter}",
       0,
       {},
       {"ONE.TXT", "TWO.TXT"},
       false,
       false},
      {"an empty drive: drive not ready, then Esc at prompt B ends",
       "cn{eject A:}cc",
       3,
       {"* drive not ready *"},
       {"OLD.TXT"},
       true,
       false},
      {"the no-files question: only 'c' goes on", "cn{eject A:}cx", 0, {}, {"OLD.TXT"}, true, false},
  };
  for (const PromptCase& c : cases) {
    SCOPED_TRACE(c.name);
    SourceDisk source(Input::HostFolder, files, {});
    test::Diskette disk;
    disk.addFile("OLD.TXT", "old");
    // A diskette with nothing to erase keeps its read-only file.
    run("mattrib -i " + quoted(disk.image()) + " +r ::OLD.TXT");
    std::string before = disk.bytes();
    BackupRun backup("bkhdisk", c.script, source.drive() + " --drive A=" + disk.image().string());
    EXPECT_EQ(backup.result.status, c.status) << backup.result.errors << backup.result.screen;
    for (const std::string& text : c.shown) EXPECT_TRUE(backup.shows(text)) << text << "\n" << backup.result.screen;
    std::string report;
    EXPECT_TRUE(disk.fsckClean(&report)) << report;
    std::vector<std::string> names = namesOn(disk.image());
    if (c.diskUnchanged) EXPECT_TRUE(disk.bytes() == before) << "nothing written";
    std::vector<std::string> expected = c.onDiskette;
    if (!c.diskUnchanged) expected.insert(expected.begin(), "OLD.TXT");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
    EXPECT_EQ(!source.log().empty(), c.logMade);
    if (c.logMade) {
      std::string log = source.log();
      EXPECT_EQ(log.find("<======="), log.rfind("<=======")) << "only the closing title block\n" << log;
      EXPECT_EQ(log.find("( diskette #"), std::string::npos) << log;
      EXPECT_NE(log.find("\xBA  total files      =     0      \xBA\r\n"), std::string::npos) << log;
      EXPECT_NE(log.find("\r\n*   volume name =            \r\n\n*   date = 02/03/01 "), std::string::npos)
          << "the title block's volume line whole, its field blank\n"
          << log;
    }
  }
}

// A directory of 512 files, and a root whose sub-directory names overflow
// the name list: nothing of it is copied, the reason is shown.
TEST(BkhdiskLimits, FullTablesRefuseTheWalk) {
  ZEL_REQUIRE_FAT_JUDGES();
  struct Case {
    const char* name;
    int files;
    int directories;
    const char* shown;
  };
  for (const Case& c : {Case{"512 files", 512, 0, "* too many files in this directory - max is 512 *"},
                        Case{"440 sub-directories of 12 characters", 1, 440,
                             "* too many sub directories in the root - max is 469 *"}}) {
    SCOPED_TRACE(c.name);
    std::vector<SourceFile> files = manySmallFiles(c.files);
    std::vector<std::string> directories;
    for (int index = 0; index < c.directories; ++index) {
      char name[16];
      std::snprintf(name, sizeof name, "DIRECTRY.%03d", index);
      directories.push_back(name);
    }
    SourceDisk source(Input::HostFolder, files, directories);
    test::Diskette disk;
    BackupRun backup("bkhdisk", "cncc", source.drive() + " --drive A=" + disk.image().string());
    EXPECT_EQ(backup.result.status, 3) << backup.result.errors;
    EXPECT_TRUE(backup.shows(c.shown)) << backup.result.screen;
    EXPECT_TRUE(backup.shows("* press 'c' to continue, esc to stop ! *")) << backup.result.screen;
    EXPECT_EQ(namesOn(disk.image()), std::vector<std::string>{});
  }
}

// A kill -9 before any write of a backup leaves the diskette with lost
// clusters at worst and the source as it was: the erase, five files, and a
// file that does not fit whose partial copy goes again. A read-only file
// that the erase keeps leaves little room.
TEST(BkhdiskKilled, AtEveryWriteLeavesTheDisketteSoundAndTheSourceUntouched) {
  ZEL_REQUIRE_FAT_JUDGES();
  std::vector<SourceFile> files;
  for (int index = 1; index <= 5; ++index)
    files.push_back({"F" + std::to_string(index) + ".TXT", 3000, "2001-01-01 01:00"});
  files.push_back({"ZBIG.BIN", 60000, "2001-01-01 02:00"});
  SourceDisk source(Input::FatImage, files, {});
  std::string sourceBefore = source.imageBytes();
  test::Diskette disk;
  disk.addFile("KEEP.BIN", std::string(300000, 'k'));
  disk.addFile("OLD.TXT", std::string(5000, 'o'));
  run("mattrib -i " + quoted(disk.image()) + " +r ::KEEP.BIN");

  for (test::DisketteKind kind : {test::DisketteKind::Raw, test::DisketteKind::ImageDisk}) {
    SCOPED_TRACE(test::kindName(kind));
    test::TempDir work;
    test::KillSweep sweep = test::sweepKills("bkhdisk", "cnc", test::diskette(disk.image(), kind, work), work, false,
                                             2000, {}, {"--drive", "C=" + source.image().string() + ":ro"});
    std::printf("bkhdisk killed before each of its %d writes on %s\n", sweep.killed, test::kindName(kind));
    // Each of the five whole copies writes its entry, its data, the FAT, the
    // entry closed and the entry dated, each at least once.
    EXPECT_GE(sweep.killed, 25);
    EXPECT_EQ(sweep.failures, "");
    ASSERT_FALSE(sweep.finished.empty());
    EXPECT_EQ(sweep.finishedStatus, 3) << "waits for diskette 2";
    std::string report;
    EXPECT_TRUE(fsckClean(sweep.finished, &report)) << report;
    EXPECT_EQ(namesOn(sweep.finished),
              (std::vector<std::string>{"F1.TXT", "F2.TXT", "F3.TXT", "F4.TXT", "F5.TXT", "KEEP.BIN"}))
        << "the partial copy of ZBIG.BIN is gone";
    EXPECT_TRUE(source.imageBytes() == sourceBefore) << "the source is untouched";
  }
}

// A printer that is not ready: the statistics are shown and logged, the
// printer's error instead of the print run, then the viewing prompt.
TEST(BkhdiskStatistics, APrinterNotReadyShowsItsStatus) {
  ZEL_REQUIRE_FAT_JUDGES();
  SourceDisk source(Input::HostFolder, {{"ONE.TXT", 100, "2001-01-01 01:00"}}, {});
  test::Diskette disk;
  BackupRun backup("bkhdisk", "cy{Esc}{Enter}", source.drive() + " --drive A=" + disk.image().string(),
                   {{"file = \"lpt1.prn\"", "file = \"lpt1.prn\"\nstatus = 0x08"}});
  EXPECT_EQ(backup.result.status, 3) << backup.result.errors;
  EXPECT_TRUE(backup.shows("* Printer Error ! - Error Code = 08, Press any key to Terminate.")) << backup.result.screen;
  EXPECT_TRUE(backup.shows("* press 'f' when finished viewing *")) << backup.result.screen;
  EXPECT_TRUE(backup.shows("║   Q A V   S T A T I S T I C S  ║")) << backup.result.screen;
  EXPECT_EQ(backup.printed(), "");
  EXPECT_NE(source.log().find("\xBA   Q A V   S T A T I S T I C S  \xBA\r\n"), std::string::npos);
}

// The diskette taken out, or swapped for another, before any key of a
// backup: the one that left holds what a run whose keys end there leaves on
// it; the one put in is as it was or a sound file system.
TEST(BkhdiskMediaChange, TheDisketteThatLeftIsNeverWrittenAgain) {
  ZEL_REQUIRE_FAT_JUDGES();
  SourceDisk source(Input::HostFolder, {{"ONE.TXT", 3000, "2001-01-01 01:00"}, {"TWO.TXT", 70000, "2001-01-01 02:00"}},
                    {});
  // No log: the log on C: would give each run's copy of it its own time.
  const std::vector<std::string> keys = {"c", "n", "c", "{Enter}"};
  auto join = [&](size_t from, size_t to) {
    std::string text;
    for (size_t index = from; index < to; ++index) text += keys[index];
    return text;
  };
  for (size_t at = 1; at < keys.size(); ++at) {
    for (bool swap : {false, true}) {
      SCOPED_TRACE("change before key " + std::to_string(at) + (swap ? " (swap)" : " (eject)"));
      test::Diskette reference, target, other;
      target.addFile("OLD.TXT", std::string(5000, 'o'));
      other.addFile("OLD.TXT", std::string(5000, 'o'));
      fs::copy_file(target.image(), reference.image(), fs::copy_options::overwrite_existing);
      BackupRun stopped("bkhdisk", join(0, at), source.drive() + " --drive A=" + reference.image().string());
      std::string otherBefore = other.bytes();
      std::string action = swap ? "{insert A: " + other.image().string() + "}" : "{eject A:}";
      BackupRun attacked("bkhdisk", join(0, at) + action + join(at, keys.size()),
                         source.drive() + " --drive A=" + target.image().string());
      EXPECT_TRUE(attacked.result.status == 0 || attacked.result.status == 3) << attacked.result.errors;
      EXPECT_TRUE(target.bytes() == reference.bytes()) << "the diskette that left was written";
      std::string report;
      if (swap && other.bytes() != otherBefore) EXPECT_TRUE(other.fsckClean(&report)) << report;
    }
  }
}

// Hostile media: a diskette that was never formatted in A:, a hard-disk
// image whose boot sector gives 0 bytes per sector as C:. A DOS error is
// shown and a prompt waits; neither image is changed.
TEST(BkhdiskHostile, UnusableMediaGiveDosErrorsAndStayUntouched) {
  ZEL_REQUIRE_FAT_JUDGES();
  struct Case {
    const char* name;
    bool hostileDiskette;
    const char* shown;
  };
  for (const Case& c : {Case{"a diskette never formatted", true, "* output file name = ONE.TXT"},
                        Case{"a hard disk with a broken boot sector", false, " <= root directory path error =>  "}}) {
    SCOPED_TRACE(c.name);
    SourceDisk source(Input::FatImage, {{"ONE.TXT", 100, "2001-01-01 01:00"}}, {});
    test::Diskette disk;
    if (c.hostileDiskette) {
      std::ofstream(disk.image(), std::ios::binary | std::ios::trunc) << std::string(368640, '\xF6');
    } else {
      std::fstream image(source.image(), std::ios::in | std::ios::out | std::ios::binary);
      image.seekp(0x0B);
      image.write("\0\0", 2);
    }
    std::string diskBefore = disk.bytes(), sourceBefore = source.imageBytes();
    BackupRun backup("bkhdisk", "cncc", source.drive() + " --drive A=" + disk.image().string());
    EXPECT_EQ(backup.result.status, 3) << backup.result.errors;
    EXPECT_TRUE(backup.shows(c.shown)) << backup.result.screen;
    EXPECT_TRUE(backup.shows("* press 'c' to continue, esc to stop ! *")) << backup.result.screen;
    EXPECT_TRUE(disk.bytes() == diskBefore);
    EXPECT_TRUE(source.imageBytes() == sourceBefore);
  }
}

}  // namespace
}  // namespace zel
