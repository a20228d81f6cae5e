// vollabel run headless on diskette images, the labels judged by mtools
// and fsck.fat.
#include "tools/vollabel.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/program.h"
#include "tests/programs/killsweep.h"
#include "tests/programs/programrun.h"

namespace zel {
namespace {

using test::Diskette;
using test::ProgramRun;

constexpr char kDrivePrompt[] = "*  which drive - a or b ( esc to stop ) :  ";
constexpr char kPresent[] = "*  present volume label = ";
constexpr char kKeepHint[] = "*  if you wish to keep it, press Enter; ";
constexpr char kNewLabelPrompt[] = "*  else, key in new label (max 11 bytes). :  ";
constexpr char kCreateDone[] = "*  successful volume label create !  more ( y or n ) :  ";
constexpr char kCreateFailed[] = "*  un-successful volume label create !  more ( y or n ) :  ";
constexpr char kRenameDone[] = "*  successful volume label rename !  more ( y or n ) :  ";
constexpr int kPromptRow = 14, kPresentRow = 16, kHintRow = 18, kNewLabelRow = 19, kOutcomeRow = 21;

std::string drive(const char* letter, const Diskette& disk, const char* suffix = "") {
  return std::string(" --drive ") + letter + "=" + disk.image().string() + suffix;
}

std::string text(const char* literal) { return literal; }

class VollabelTest : public ::testing::Test {
 protected:
  void SetUp() override { ZEL_REQUIRE_FAT_JUDGES(); }
};

TEST_F(VollabelTest, LabelDialogueOnADisketteWithALabel) {
  Diskette disk("OLDLABEL");
  ProgramRun run("vollabel", "a", drive("A", disk));
  ASSERT_EQ(run.result.status, 3) << "waits for the new label\n" << run.result.errors;
  EXPECT_NE(run.screen[6].find("Volume Label Create/Change"), std::string::npos);
  EXPECT_EQ(run.at(kPromptRow, 3, sizeof(kDrivePrompt)), text(kDrivePrompt) + "a");
  EXPECT_EQ(run.at(kPresentRow, 3, sizeof(kPresent) + 11), text(kPresent) + "OLDLABEL    ");
  EXPECT_EQ(run.at(kHintRow, 3, sizeof(kKeepHint) - 1), kKeepHint);
  EXPECT_EQ(run.at(kNewLabelRow, 3, sizeof(kNewLabelPrompt) - 1), kNewLabelPrompt);
}

TEST_F(VollabelTest, CreatesALabelWhereThereIsNone) {
  Diskette disk;
  disk.addFile("FILE.TXT");
  ProgramRun asked("vollabel", "a", drive("A", disk));
  ASSERT_EQ(asked.result.status, 3) << asked.result.errors;
  EXPECT_EQ(asked.at(kPresentRow, 3, sizeof(kPresent) + 11), text(kPresent) + std::string(12, ' '))
      << "no label: the line ends after \"= \"";

  // Seven letters, stored as typed.
  ProgramRun run("vollabel", "aZelDisk{Enter}", drive("A", disk));
  ASSERT_EQ(run.result.status, 3) << "waits at the more question\n" << run.result.errors;
  EXPECT_EQ(run.at(kOutcomeRow, 3, sizeof(kCreateDone) - 1), kCreateDone);
  EXPECT_EQ(disk.rawLabel(), "ZelDisk    ");
  EXPECT_NE(disk.mlabelShow().find("Volume label is ZelDisk    "), std::string::npos) << disk.mlabelShow();
  std::string report;
  EXPECT_TRUE(disk.fsckClean(&report)) << report;
  EXPECT_EQ(disk.rootNames(), std::vector<std::string>{"FILE     TXT"});
}

TEST_F(VollabelTest, RenamesAnExistingLabel) {
  Diskette disk("OLDLABEL");
  disk.addFile("FILE.TXT");
  ProgramRun run("vollabel", "aNEW{Enter}", drive("A", disk));
  ASSERT_EQ(run.result.status, 3) << run.result.errors;
  EXPECT_EQ(run.at(kOutcomeRow, 3, sizeof(kRenameDone) - 1), kRenameDone);
  ProgramRun ended("vollabel", "aNEW2{Enter}n", drive("A", disk));
  EXPECT_EQ(ended.result.status, 0) << ended.result.errors;
  EXPECT_EQ(disk.rawLabel(), "NEW2       ");
  std::string report;
  EXPECT_TRUE(disk.fsckClean(&report)) << report;
}

TEST_F(VollabelTest, EnterAloneKeepsTheLabelAndAsksAgain) {
  Diskette disk("OLDLABEL");
  std::string before = disk.bytes();
  ProgramRun run("vollabel", "a{Enter}", drive("A", disk));
  ASSERT_EQ(run.result.status, 3) << run.result.errors;
  EXPECT_EQ(run.at(kPromptRow, 3, sizeof(kDrivePrompt)), text(kDrivePrompt) + " ") << "the first question again";
  EXPECT_EQ(run.at(kPresentRow, 3, 20), std::string(20, ' '));
  EXPECT_TRUE(disk.bytes() == before);
}

TEST_F(VollabelTest, OtherKeyAtTheDrivePromptRepaints) {
  Diskette disk("OLDLABEL");
  ProgramRun fresh("vollabel", "", drive("A", disk));
  ProgramRun repainted("vollabel", "c", drive("A", disk));
  ASSERT_EQ(repainted.result.status, 3) << repainted.result.errors;
  ASSERT_EQ(repainted.screen.size(), 25u);
  for (int row = 0; row < 25; ++row) {
    if (row == 10) continue;  // the stamp
    EXPECT_EQ(repainted.screen[row], fresh.screen.at(row)) << row;
  }
  EXPECT_EQ(ProgramRun("vollabel", "{Esc}", drive("A", disk)).result.status, 0);
}

// The label line shows what this pass's search found, not an earlier one.
TEST_F(VollabelTest, ASecondPassShowsOnlyItsOwnDisk) {
  Diskette a("OLDLABEL"), b;
  ProgramRun run("vollabel", "a{Enter}b", drive("A", a) + drive("B", b));
  ASSERT_EQ(run.result.status, 3) << run.result.errors;
  EXPECT_EQ(run.at(kPromptRow, 3, sizeof(kDrivePrompt)), text(kDrivePrompt) + "b");
  EXPECT_EQ(run.at(kPresentRow, 3, sizeof(kPresent) + 11), text(kPresent) + std::string(12, ' '));
}

TEST_F(VollabelTest, DriveBAndWriteProtection) {
  Diskette a("ALABEL"), b;
  ProgramRun run("vollabel", "bBLABEL{Enter}", drive("A", a) + drive("B", b));
  ASSERT_EQ(run.result.status, 3) << run.result.errors;
  EXPECT_EQ(run.at(kOutcomeRow, 3, sizeof(kCreateDone) - 1), kCreateDone);
  EXPECT_EQ(b.rawLabel(), "BLABEL     ");
  EXPECT_EQ(a.rawLabel(), "ALABEL     ");

  Diskette locked;
  std::string before = locked.bytes();
  ProgramRun refused("vollabel", "aLOCKED{Enter}", drive("A", locked, ":ro"));
  ASSERT_EQ(refused.result.status, 3) << refused.result.errors;
  EXPECT_EQ(refused.at(kOutcomeRow, 3, sizeof(kCreateFailed) - 1), kCreateFailed);
  EXPECT_TRUE(locked.bytes() == before);
}

// In-process, to count the bell: DOS buffered input takes eleven characters
// and refuses the twelfth.
TEST_F(VollabelTest, ElevenCharactersFillTheLabel) {
  Diskette disk;
  test::TestPc pc;
  DriveSlot& a = pc.machine().drives[0];
  std::snprintf(a.mediaPath, sizeof(a.mediaPath), "%s", disk.image().c_str());
  pc.type("aABCDEFGHIJKL{Enter}n");
  EXPECT_EQ(runProgram(pc.services(), [](Services& machine) { Vollabel(machine).run(); }), 0);
  EXPECT_EQ(pc.machine().bellCount, 1u);
  EXPECT_EQ(disk.rawLabel(), "ABCDEFGHIJK");
}

// A kill -9 at any write of a label create or rename leaves the image whole:
// the boot sector's copy of the label may lag behind the root's, nothing
// else. Two passes: a label created, then renamed.
TEST(VollabelKilled, AtEveryWriteLeavesTheImageWhole) {
  ZEL_REQUIRE_FAT_JUDGES();
  Diskette disk;
  disk.addFile("FILE.TXT", std::string(3000, 'f'));
  for (test::DisketteKind kind : {test::DisketteKind::Raw, test::DisketteKind::ImageDisk}) {
    SCOPED_TRACE(test::kindName(kind));
    test::TempDir work;
    test::KillSweep sweep = test::sweepKills("vollabel", "aFIRST{Enter}yaSECOND{Enter}n",
                                             test::diskette(disk.image(), kind, work), work, true);
    EXPECT_GE(sweep.killed, 4) << "the root entry and the boot sector, twice";
    std::printf("vollabel killed before each of its %d writes on %s\n", sweep.killed, test::kindName(kind));
    EXPECT_EQ(sweep.failures, "");
    ASSERT_FALSE(sweep.finished.empty());
    EXPECT_EQ(sweep.finishedStatus, 0) << "ends at the more question";
    Diskette finished;
    std::filesystem::copy_file(sweep.finished, finished.image(), std::filesystem::copy_options::overwrite_existing);
    EXPECT_EQ(finished.rawLabel(), "SECOND     ");
    std::string report;
    EXPECT_TRUE(finished.fsckClean(&report)) << report;
  }
}

}  // namespace
}  // namespace zel
