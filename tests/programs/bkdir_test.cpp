// bkdir runs headless on a host folder or a FAT hard-disk image as C: and
// on diskette images; every diskette judged by fsck.fat, every copy read
// back with mcopy and compared with its source.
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

// The attribute letters mattrib shows for a file of an image.
std::string attributesOf(const fs::path& image, const std::string& name) {
  std::string text = shellOutput("mattrib -i " + quoted(image) + " '::" + name + "'");
  return text.substr(0, text.find("::"));
}

// The root of a FAT C: to the root of A: over two diskettes, each erased
// first: normal, read-only, archive and system files go, hidden files and
// directories stay behind; the copies have normal attributes.
TEST(Bkdir, RootToDiskettesLeavesHiddenFilesAndDirectories) {
  ZEL_REQUIRE_FAT_JUDGES();
  const std::vector<SourceFile> files = {
      {"A.TXT", 10, "1996-05-07 13:45"},         {"BIG1.BIN", 250000, "1997-01-02 03:04"},
      {"BIG2.BIN", 200000, "1998-11-12 21:30"},  {"HIDDEN.SYS", 500, "1989-01-01 01:02", "+h"},
      {"RO.TXT", 300, "2000-02-29 23:58", "+r"}, {"SYSTEM.COM", 600, "1988-02-02 02:04", "+s"},
      {"SUB/IN.TXT", 20, "1991-06-07 08:10"},
  };
  SourceDisk source(Input::FatImage, files, {"SUB"});
  std::string sourceBefore = source.imageBytes();
  Diskettes disks(2);
  run("mcopy -i " + quoted(disks[0]) + " /dev/null ::OLD.TXT");
  // Intro, C: to A:, erase (one old file), root to root, no creation, all
  // files; at the change: 'c', erase (nothing there: 'c'); no more.
  std::string script = "{Enter}cay{Enter}{Enter}na" + disks.insert(1) + "cyc" + "n";
  BackupRun backup("bkdir", script, source.drive() + " --drive A=" + disks[0].string());
  EXPECT_EQ(backup.result.status, 0) << backup.result.errors << backup.result.screen;
  const std::vector<std::vector<std::string>> expected = {{"A.TXT", "BIG1.BIN"}, {"BIG2.BIN", "RO.TXT", "SYSTEM.COM"}};
  for (int index = 0; index < disks.size(); ++index) {
    std::string report;
    EXPECT_TRUE(fsckClean(disks[index], &report)) << report;
    std::map<std::string, std::string> entries = listing(disks[index]);
    std::vector<std::string> names;
    for (const auto& [name, entry] : entries) names.push_back(name);
    EXPECT_EQ(names, expected[index]) << "diskette " << index + 1;
    for (const SourceFile& file : files) {
      if (!entries.count(file.path)) continue;
      EXPECT_EQ(entries[file.path], std::to_string(file.sizeBytes) + " " + file.when) << file.path;
      EXPECT_TRUE(readBack(disks[index], file.path) == contentsOf(file)) << file.path;
      EXPECT_EQ(attributesOf(disks[index], file.path).find_first_of("RHS"), std::string::npos) << file.path;
    }
  }
  EXPECT_TRUE(source.imageBytes() == sourceBefore) << "the source is untouched";
}

// What bkdir refuses before it copies anything.
TEST(Bkdir, RefusalsLeaveEverythingAsItWas) {
  ZEL_REQUIRE_FAT_JUDGES();
  const std::vector<SourceFile> files = {{"DOS/X.COM", 100, "1996-05-07 13:45"},
                                         {"DOS/Y.SYS", 200, "1997-01-02 03:04"}};
  struct Case {
    const char* name;
    std::string script;
    const char* shown;
  };
  const Case cases[] = {
      {"the same directory as typed", "{Enter}ccDOS{Enter}DOS{Enter}na",
       " * cant backup to same drive and directory ! "},
      {"the same directory in lower case", "{Enter}ccDOS{Enter}dos{Enter}na",
       " * cant backup to same drive and directory ! "},
      {"the same directory with a trailing backslash", "{Enter}ccdos\\{Enter}DOS{Enter}na",
       " * cant backup to same drive and directory ! "},
      {"the root named through its sub-directory", "{Enter}ccDOS\\..{Enter}{Enter}na",
       " * cant backup to same drive and directory ! "},
      {"A: to A: with erasing", "{Enter}aay", " * input and output drive = drive 'a' ! "},
      {"a directory name too long for the path fields", "{Enter}ccDIRECTORY{Enter}",
       " * directory name too long - 8 characters at most ! "},
      {"a directory that does not exist", "{Enter}cbNONE{Enter}{Enter}na", " * no files in directory ! "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SourceDisk source(Input::HostFolder, files, {"DOS"});
    test::Diskette a, b;
    a.addFile("KEEP.TXT", "keep");
    std::string aBefore = a.bytes(), bBefore = b.bytes();
    BackupRun backup("bkdir", c.script,
                     source.drive() + " --drive A=" + a.image().string() + " --drive B=" + b.image().string());
    EXPECT_EQ(backup.result.status, 3) << backup.result.errors;
    EXPECT_TRUE(backup.shows(c.shown)) << backup.result.screen;
    EXPECT_TRUE(backup.shows(" * an error has occured, press esc to stop ! : ")) << backup.result.screen;
    for (const SourceFile& file : source.files())
      EXPECT_TRUE(test::fileBytes(source.hostPath(file.path)) == contentsOf(file)) << file.path << " is whole";
    EXPECT_TRUE(a.bytes() == aBefore && b.bytes() == bBefore) << "the diskettes are untouched";
  }
}

// C:'s directory named through another letter of the same medium: D: on
// C:'s folder, E: on a folder inside it, D: on C:'s FAT image. Each is the
// same place, refused before a file is opened; every source file is whole
// afterwards (cmp against the bytes it was made from).
TEST(Bkdir, RefusesTheSameDirectoryThroughAnotherDrive) {
  ZEL_REQUIRE_FAT_JUDGES();
  ZEL_REQUIRE_JUDGES("cmp");
  const std::vector<SourceFile> files = {{"DOS/X.COM", 100, "1996-05-07 13:45"},
                                         {"DOS/Y.SYS", 200, "1997-01-02 03:04"},
                                         {"ROOT.TXT", 300, "1998-03-04 05:06"}};
  struct Case {
    const char* name;
    Input kind;
    const char* aliasDrive;   // "D" or "E"
    const char* aliasTarget;  // the alias's folder beneath C:'s, or "" for C:'s own medium
    std::string script;
  };
  const Case cases[] = {
      {"one folder, one directory", Input::HostFolder, "D", "", "{Enter}cdDOS{Enter}dos{Enter}na"},
      {"one folder, root to root", Input::HostFolder, "D", "", "{Enter}cd{Enter}{Enter}na"},
      {"a folder inside C:'s as E:'s root", Input::HostFolder, "E", "DOS", "{Enter}ceDOS{Enter}{Enter}na"},
      {"one FAT image", Input::FatImage, "D", "", "{Enter}cdDOS{Enter}DOS{Enter}na"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SourceDisk source(c.kind, files, {"DOS"});
    fs::path medium = c.kind == Input::FatImage ? source.image() : source.hostPath(c.aliasTarget);
    BackupRun backup("bkdir", c.script,
                     source.drive() + " --drive " + c.aliasDrive + "=" + quoted(medium.lexically_normal()));
    // The PC may refuse one image in two drives before the program starts;
    // otherwise bkdir itself refuses.
    bool refusedByThePc = c.kind == Input::FatImage && backup.result.status == 2;
    if (!refusedByThePc) {
      EXPECT_EQ(backup.result.status, 3) << backup.result.errors;
      EXPECT_TRUE(backup.shows(" * cant backup to same drive and directory ! ")) << backup.result.screen;
    }
    test::TempDir out;
    for (const SourceFile& file : source.files()) {
      fs::path made = out.path() / "made", now = source.hostPath(file.path);
      std::ofstream(made, std::ios::binary) << contentsOf(file);
      if (c.kind == Input::FatImage) {
        now = out.path() / "read";
        fs::remove(now);
        shellOutput("mcopy -n -i " + quoted(source.image()) + " '::" + file.path + "' " + quoted(now));
      }
      int status = -1;
      shellOutput("cmp " + quoted(made) + " " + quoted(now), &status);
      EXPECT_EQ(status, 0) << file.path << " is whole";
    }
    if (c.kind == Input::FatImage) {
      std::string report;
      EXPECT_TRUE(fsckClean(source.image(), &report)) << report;
    }
  }
}

// An output directory whose file is a hard link of the input's: DOS names
// two places, but one file, which the copy would empty before reading it.
// The copy fails with DOS's message; the file keeps every byte.
TEST(Bkdir, AHardLinkOfTheInputIsNeverEmptied) {
  const std::vector<SourceFile> files = {{"IN/X.COM", 100, "1996-05-07 13:45"}};
  SourceDisk source(Input::HostFolder, files, {"IN", "OUT"});
  fs::create_hard_link(source.hostPath("IN/X.COM"), source.hostPath("OUT/X.COM"));
  BackupRun backup("bkdir", "{Enter}ccin{Enter}out{Enter}na", source.drive());
  EXPECT_EQ(backup.result.status, 3) << backup.result.errors;
  EXPECT_TRUE(backup.shows(" * access denied ")) << backup.result.screen;
  EXPECT_TRUE(backup.shows(" * output file name = \\out\\X.COM")) << backup.result.screen;
  EXPECT_TRUE(test::fileBytes(source.hostPath("IN/X.COM")) == contentsOf(files[0]));
}

// A directory into a new directory of the same hard disk.
TEST(Bkdir, IntoANewDirectoryOfTheSameDrive) {
  const std::vector<SourceFile> files = {{"DOS/X.COM", 100, "1996-05-07 13:45"}, {"DOS/Y.SYS", 0, "1997-01-02 03:04"}};
  SourceDisk source(Input::HostFolder, files, {"DOS"});
  BackupRun backup("bkdir", "{Enter}ccdos{Enter}back{Enter}ya", source.drive());
  EXPECT_EQ(backup.result.status, 3) << backup.result.errors;
  EXPECT_TRUE(backup.shows(" * directory backup all thru ! * ")) << backup.result.screen;
  for (const SourceFile& file : files) {
    fs::path copy = source.hostPath("BACK/" + bareName(file.path));
    EXPECT_TRUE(test::fileBytes(copy) == contentsOf(file)) << copy;
    EXPECT_TRUE(fs::exists(copy) && fs::last_write_time(copy) == fs::last_write_time(source.hostPath(file.path)))
        << copy << " keeps the date and time";
  }
}

// In the select mode every file is offered in DOS's order, each key but
// 'r' accepts it.
TEST(Bkdir, SelectModeCopiesTheAcceptedFiles) {
  ZEL_REQUIRE_FAT_JUDGES();
  const std::vector<SourceFile> files = {
      {"C.TXT", 30, "1996-05-07 13:45"}, {"A.TXT", 10, "1997-01-02 03:04"}, {"B.TXT", 20, "1998-11-12 21:30"}};
  SourceDisk source(Input::FatImage, files, {});
  test::Diskette disk;
  const std::string start = "{Enter}cayc{Enter}{Enter}ns";
  BackupRun offered("bkdir", start + "a", source.drive() + " --drive A=" + disk.image().string());
  EXPECT_EQ(offered.result.status, 3);
  EXPECT_TRUE(offered.shows(" * these are the file names, 'a' = accept, 'r' = reject : ")) << offered.result.screen;
  EXPECT_TRUE(offered.shows(" * input file name = A.TXT")) << "the second file in DOS's order\n"
                                                           << offered.result.screen;
  BackupRun backup("bkdir", start + "arxn", source.drive() + " --drive A=" + disk.image().string());
  EXPECT_EQ(backup.result.status, 0) << backup.result.errors << backup.result.screen;
  EXPECT_EQ(namesOn(disk.image()), (std::vector<std::string>{"B.TXT", "C.TXT"}));
  std::string report;
  EXPECT_TRUE(fsckClean(disk.image(), &report)) << report;
}

// bkdir killed before any of its writes: B: to A:, A: erased first, a file
// that does not fit; the diskette keeps lost clusters at worst and the
// source diskette is untouched.
TEST(BkdirKilled, AtEveryWriteLeavesTheDisketteSoundAndTheSourceUntouched) {
  ZEL_REQUIRE_FAT_JUDGES();
  test::Diskette source;
  for (int index = 1; index <= 4; ++index) source.addFile("F" + std::to_string(index) + ".TXT", std::string(2500, 'f'));
  source.addFile("ZBIG.BIN", std::string(60000, 'z'));
  std::string sourceBefore = source.bytes();
  test::Diskette disk;
  disk.addFile("KEEP.BIN", std::string(300000, 'k'));
  disk.addFile("OLD.TXT", std::string(5000, 'o'));
  run("mattrib -i " + quoted(disk.image()) + " +r ::KEEP.BIN");
  for (test::DisketteKind kind : {test::DisketteKind::Raw, test::DisketteKind::ImageDisk}) {
    SCOPED_TRACE(test::kindName(kind));
    test::TempDir work;
    test::KillSweep sweep =
        test::sweepKills("bkdir", "{Enter}bay{Enter}{Enter}na", test::diskette(disk.image(), kind, work), work, false,
                         2000, {}, {"--drive", "B=" + source.image().string() + ":ro"});
    std::printf("bkdir killed before each of its %d writes on %s\n", sweep.killed, test::kindName(kind));
    // A: erased, then each of the four whole copies writes its entry, its
    // data, the FAT, the entry closed and the entry dated.
    EXPECT_GE(sweep.killed, 25);
    EXPECT_EQ(sweep.failures, "");
    ASSERT_FALSE(sweep.finished.empty());
    EXPECT_EQ(sweep.finishedStatus, 3) << "waits at the next-diskette prompt";
    std::string report;
    EXPECT_TRUE(fsckClean(sweep.finished, &report)) << report;
    EXPECT_EQ(namesOn(sweep.finished), (std::vector<std::string>{"F1.TXT", "F2.TXT", "F3.TXT", "F4.TXT", "KEEP.BIN"}));
    EXPECT_TRUE(source.bytes() == sourceBefore) << "the source is untouched";
  }
}

}  // namespace
}  // namespace zel
