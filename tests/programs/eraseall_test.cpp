// eraseall run headless on diskette images, the images judged by mtools
// and fsck.fat.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/programs/killsweep.h"
#include "tests/programs/programrun.h"

namespace zel {
namespace {

using test::Diskette;
using test::ProgramRun;

// The trailing blanks belong to the text. `sizeof` counts the closing NUL too, so
// `sizeof(kDrivePrompt)` cells are the prompt plus the one cell where the key is echoed, while
// `sizeof(kDone) - 1` cells are the message alone.
constexpr char kDrivePrompt[] = "*  which drive - a or b ( esc to stop ) :  ";
constexpr char kDone[] = "*  successful erase !  more ( y or n ) :  ";
constexpr char kFailed[] = "*  un-successful erase !  more ( y or n ) :  ";
constexpr int kPromptRow = 14, kOutcomeRow = 16;

// The leading blank lets two results be joined into one option string, as for A: and B: together.
// `suffix` follows the image path directly, so ":ro" write-protects the diskette.
std::string drive(const char* letter, const Diskette& disk, const char* suffix = "") {
  return std::string(" --drive ") + letter + "=" + disk.image().string() + suffix;
}

class EraseallTest : public ::testing::Test {
 protected:
  void SetUp() override { ZEL_REQUIRE_FAT_JUDGES(); }
  // Two files, a hidden file and a directory with a file in it.
  static void fill(Diskette& disk) {
    disk.addFile("READ.ME", "read me");
    // At 1024 bytes a cluster, 5000 bytes take five clusters, so the erase has a real chain to
    // free and not just one cluster.
    disk.addFile("DATA.BIN", std::string(5000, 'x'));
    disk.addHiddenFile("HIDDEN.SYS");
    disk.addDirectory("SUB");
    disk.addFile("SUB/INNER.TXT");
  }
};

TEST_F(EraseallTest, ErasesTheFilesOfTheCurrentDirectory) {
  Diskette disk;
  fill(disk);
  ProgramRun run("eraseall", "a", drive("A", disk));
  ASSERT_EQ(run.result.status, 3) << "waits at the more question\n" << run.result.errors;
  EXPECT_EQ(run.at(kPromptRow, 3, sizeof(kDrivePrompt)), std::string(kDrivePrompt) + "a");
  EXPECT_EQ(run.at(kOutcomeRow, 3, sizeof(kDone) - 1), kDone);
  EXPECT_NE(run.screen[6].find("Erase All Files on Drive A or B"), std::string::npos);
  // Each name is 12 characters: eight for the name, a blank, three for the extension. READ.ME and
  // DATA.BIN are gone; the hidden file and the directory stay.
  EXPECT_EQ(disk.rootNames(), (std::vector<std::string>{"HIDDEN   SYS", "SUB         "}));
  std::string report;
  EXPECT_TRUE(disk.fsckClean(&report)) << report;
  // The root listing can't show whether the erase went down into SUB, so mdir looks inside it.
  std::string inner = test::shellOutput("mdir -b -i " + disk.image().string() + " ::SUB");
  EXPECT_NE(inner.find("INNER.TXT"), std::string::npos) << inner;
}

TEST_F(EraseallTest, NothingToEraseOrWriteProtected) {
  struct Case {
    const char* name;
    bool withFiles;
    const char* suffix;
  };
  for (const Case& c : {Case{"empty diskette", false, ""}, Case{"write-protected diskette", true, ":ro"}}) {
    Diskette disk;
    if (c.withFiles) fill(disk);
    // Taken after `fill`, since the files must be part of what has to stay unchanged.
    std::string before = disk.bytes();
    ProgramRun run("eraseall", "a", drive("A", disk, c.suffix));
    ASSERT_EQ(run.result.status, 3) << c.name << "\n" << run.result.errors;
    EXPECT_EQ(run.at(kOutcomeRow, 3, sizeof(kFailed) - 1), kFailed) << c.name;
    EXPECT_TRUE(disk.bytes() == before) << c.name << ": the image is unchanged";
  }
}

TEST_F(EraseallTest, EscEndsWithoutTouchingTheDisk) {
  Diskette disk;
  fill(disk);
  std::string before = disk.bytes();
  ProgramRun run("eraseall", "{Esc}", drive("A", disk));
  // Status 0 means the program ended by itself; 3, as in the other tests, means it still waited
  // for a key when the script ran out.
  EXPECT_EQ(run.result.status, 0) << run.result.errors;
  EXPECT_TRUE(disk.bytes() == before);
  EXPECT_EQ(run.screen.at(kPromptRow), std::string(80, ' ')) << "the caller's screen is back";
}

TEST_F(EraseallTest, OtherKeysAtTheDrivePromptAskAgain) {
  Diskette disk;
  fill(disk);
  std::string before = disk.bytes();
  // Both keys are turned down, so the script runs out at the drive prompt and the cell after it is
  // still blank.
  ProgramRun run("eraseall", "xA", drive("A", disk));
  ASSERT_EQ(run.result.status, 3) << run.result.errors;
  EXPECT_EQ(run.at(kPromptRow, 3, sizeof(kDrivePrompt)), std::string(kDrivePrompt) + " ")
      << "a fresh pass, no key echoed yet";
  EXPECT_TRUE(disk.bytes() == before) << "upper-case A is not accepted";
}

TEST_F(EraseallTest, MoreQuestion) {
  Diskette a, b;
  fill(a);
  fill(b);
  // `b` erases B:, `y` asks for another pass, `a` erases A:. The screen shows only the second
  // pass, so the first is judged by B:'s directory.
  ProgramRun second("eraseall", "bya", drive("A", a) + drive("B", b));
  ASSERT_EQ(second.result.status, 3) << second.result.errors;
  EXPECT_EQ(second.at(kPromptRow, 3, sizeof(kDrivePrompt)), std::string(kDrivePrompt) + "a");
  EXPECT_EQ(second.at(kOutcomeRow, 3, sizeof(kDone) - 1), kDone);
  EXPECT_EQ(a.rootNames(), (std::vector<std::string>{"HIDDEN   SYS", "SUB         "}));
  EXPECT_EQ(b.rootNames(), a.rootNames()) << "the first pass erased B:";
  // Only a lower-case `y` goes on: `n`, Enter and `Y` all end the program. The diskette is empty,
  // but a failed erase asks the same question.
  for (const char* script : {"an", "a{Enter}", "aY"}) {
    Diskette disk;
    EXPECT_EQ(ProgramRun("eraseall", script, drive("A", disk)).result.status, 0) << script;
  }
}

// A kill -9 at any moment of an erase leaves lost clusters at worst: each
// deleted entry reaches the image before the FAT frees its chain. The
// diskette is nearly full and fragmented (files deleted and others written
// in their place), so that chains cross both FAT sectors and the entry of
// cluster 341, which straddles them.
TEST(EraseallKilled, AtEveryWriteLeavesNoFileOnAFreeCluster) {
  // This test doesn't use the fixture, so it has to ask for the judges itself.
  ZEL_REQUIRE_FAT_JUDGES();
  ZEL_REQUIRE_JUDGES("mdel");
  Diskette disk;
  disk.addHiddenFile("HIDDEN.SYS");
  disk.addDirectory("SUB");
  disk.addFile("SUB/INNER.TXT", std::string(3000, 'i'));
  // The length runs from `base` to `base + spread - 1`: for i = 4, 7108 % 6500 = 608, giving 908
  // bytes of 'e'.
  auto sized = [](int i, int base, int spread) { return std::string(base + (i * 1777) % spread, char('a' + i % 26)); };
  char name[16];
  for (int i = 0; i < 60; ++i) {
    std::snprintf(name, sizeof name, "F%02d.DAT", i);
    disk.addFile(name, sized(i, 300, 6500));
  }
  // Every third file goes, 20 of 60, leaving gaps between the 40 that stay.
  for (int i = 0; i < 60; i += 3) {
    std::snprintf(name, sizeof name, "F%02d.DAT", i);
    int status = -1;
    std::string output = test::shellOutput("mdel -i '" + disk.image().string() + "' ::" + name, &status);
    ASSERT_EQ(status, 0) << output;
  }
  // With these 29 the erase has 69 files to delete; at two writes each that is about 138, a little
  // above the 130 demanded below.
  for (int i = 0; i < 29; ++i) {
    std::snprintf(name, sizeof name, "G%02d.DAT", i);
    disk.addFile(name, sized(i, 2000, 8000));
  }
  std::string report;
  // The starting image must be sound, or later complaints could not be laid to the kills.
  ASSERT_TRUE(disk.fsckClean(&report)) << report;

  for (test::DisketteKind kind : {test::DisketteKind::Raw, test::DisketteKind::ImageDisk}) {
    SCOPED_TRACE(test::kindName(kind));
    test::TempDir work;
    test::KillSweep sweep = test::sweepKills("eraseall", "a", test::diskette(disk.image(), kind, work), work);
    // About two writes for each of the 70 files erased: its entry, then its
    // chain freed in both FAT copies (one write where they lie together).
    EXPECT_GE(sweep.killed, 130) << "a kill point at each write of the erase";
    std::printf("eraseall killed before each of its %d writes on %s\n", sweep.killed, test::kindName(kind));
    EXPECT_EQ(sweep.failures, "");
    ASSERT_FALSE(sweep.finished.empty()) << "a run without a kill ends the sweep";
    EXPECT_EQ(sweep.finishedStatus, 3) << "waits at the more question";
    Diskette finished;
    // The constructor has already made an image at this path, so without `overwrite_existing` the
    // copy would throw.
    std::filesystem::copy_file(sweep.finished, finished.image(), std::filesystem::copy_options::overwrite_existing);
    EXPECT_TRUE(finished.fsckClean(&report)) << report;
    EXPECT_EQ(finished.rootNames(), (std::vector<std::string>{"HIDDEN   SYS", "SUB         "}));
  }
}

}  // namespace
}  // namespace zel
