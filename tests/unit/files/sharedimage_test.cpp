// filecm on a diskette image that other processes use while it runs: mtools
// adding a file between two copies, judged by mtools and fsck.fat.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "files/filecm.h"
#include "runtime/platform/scriptkeys.h"
#include "runtime/program.h"
#include "tests/support/testpc.h"
#include "tests/unit/fat/fattestutil.h"

namespace zel {
namespace {

namespace fs = std::filesystem;
using fattest::fsckClean;
using fattest::mtools;
using fattest::quoted;

std::string imageFile(const fs::path& image, const std::string& dosName, const test::TempDir& dir) {
  auto bytes = fattest::mcopyOut(image, dosName, dir);
  return {bytes.begin(), bytes.end()};
}

// The keys that copy C:NAME to A: under the same name.
std::string copyToA(const std::string& name) { return "c" + name + "{Enter}a{Enter}c"; }

// mcopy puts X.TXT on the image between filecm's two copies, while filecm
// waits for the next input drive with the FAT and root directory of its
// first copy cached. The second copy goes in beside X.TXT: a changed
// diskette, read anew.
TEST(SharedImage, MtoolsBetweenTwoCopiesOfARunningFilecm) {
  ZEL_REQUIRE_FAT_JUDGES();
  test::TempDir work;
  fs::path image = work.path() / "live.img";
  fattest::makeImage(image, 360);
  test::TestPc pc;
  pc.machine().headless = 1;  // filecm's pauses pass at once
  pc.driveC().write("ONE.TXT", std::string(3000, '1'));
  pc.driveC().write("TWO.TXT", std::string(6000, '2'));
  std::ofstream(work.path() / "x.txt", std::ios::binary) << std::string(1500, 'x');
  ASSERT_TRUE(applyMediaAction(pc.machine(), {MediaAction::Kind::Insert, 'A', image.string()}));
  pc.type(copyToA("one.txt"));
  size_t betweenCopies = pc.keys.keys.size();
  pc.type(copyToA("two.txt"));
  int mcopyStatus = -1;
  std::string screen;
  pc.keys.before[betweenCopies] = [&] {
    for (int row = 0; row < kScreenRows; ++row) screen += pc.row(row) + "\n";
    mcopyStatus = mtools("mcopy -i " + quoted(image) + " " + quoted(work.path() / "x.txt") + " ::X.TXT").exitCode;
  };
  EXPECT_THROW(runProgram(pc.services(), [](Services& services) { Filecm(services, "").run(); }), KeyScriptExhausted);
  ASSERT_EQ(mcopyStatus, 0);
  EXPECT_TRUE(fsckClean(image));
  EXPECT_TRUE(imageFile(image, "X.TXT", work) == std::string(1500, 'x')) << screen;
  EXPECT_TRUE(imageFile(image, "ONE.TXT", work) == std::string(3000, '1')) << screen;
  EXPECT_TRUE(imageFile(image, "TWO.TXT", work) == std::string(6000, '2'));
}

std::string zelut(const std::string& arguments) { return std::string(ZELUT_BIN_DIR) + "/zelut " + arguments; }

// A PC running filecm on A:=shared.img holds it. Between filecm's two
// copies, others try it: `zelut insert` into another PC and `zelut run
// --drive A=` are refused (status 1) with the holder named, a run that
// only reads it (--drive A=...:ro) is not, nor is an insert into the
// holder's own PC; a second PC
// whose A: already held the image runs filecm, which reads the diskette
// but writes nothing on it, after a notice that names the holder. Once the
// first PC has let go of it, the image goes into another PC.
TEST(SharedImage, AnImageHeldByARunningPcIsNeverWrittenByAnother) {
  ZEL_REQUIRE_FAT_JUDGES();
  test::TempDir work;
  fs::path image = work.path() / "shared.img";
  fattest::makeImage(image, 360);
  fs::path pc2 = work.path() / "pc2", pc3 = work.path() / "pc3", pc1 = work.path() / "pc1";
  ASSERT_EQ(fattest::run(zelut("insert --pc " + quoted(pc2) + " A: " + quoted(image))).exitCode, 0);
  std::ofstream(pc2 / "c" / "THREE.TXT", std::ios::binary) << std::string(2000, '3');
  std::string holder = "in use by the PC in " + pc1.string() + ", pid " + std::to_string(::getpid());
  {
    test::TestPc pc;
    pc.machine().headless = 1;
    ASSERT_TRUE(setHostPath(pc.machine().pcDirectory, pc1.string()));
    pc.driveC().write("ONE.TXT", std::string(3000, '1'));
    pc.driveC().write("TWO.TXT", std::string(6000, '2'));
    ASSERT_TRUE(applyMediaAction(pc.machine(), {MediaAction::Kind::Insert, 'A', image.string()}));
    pc.type(copyToA("one.txt"));
    size_t betweenCopies = pc.keys.keys.size();
    pc.type(copyToA("two.txt"));
    fattest::RunResult insert, runWithDrive, insertOwn;
    test::RunResult second, reader;
    std::string atSecond, afterSecond;
    pc.keys.before[betweenCopies] = [&] {
      insert = fattest::run(zelut("insert --pc " + quoted(pc3) + " A: " + quoted(image)));
      insertOwn = fattest::run(zelut("insert --pc " + quoted(pc1) + " A: " + quoted(image)));
      runWithDrive =
          fattest::run(zelut("run --pc " + quoted(pc3) + " --drive A=" + quoted(image) + " --keys x filecm"));
      atSecond = test::fileBytes(image);
      reader = test::runZelut("--pc " + quoted(pc3) + " --drive A=" + quoted(image) + ":ro --keys '' filecm");
      second = test::runZelut("--pc " + quoted(pc2) + " --keys 'cthree.txt{Enter}a{Enter}' filecm");
      afterSecond = test::fileBytes(image);
    };
    EXPECT_THROW(runProgram(pc.services(), [](Services& services) { Filecm(services, "").run(); }), KeyScriptExhausted);
    EXPECT_EQ(insert.exitCode, 1);
    EXPECT_NE(insert.output.find(holder), std::string::npos) << insert.output;
    EXPECT_EQ(insertOwn.exitCode, 0) << "the holder's own PC: " << insertOwn.output;
    EXPECT_EQ(runWithDrive.exitCode, 1);
    EXPECT_NE(runWithDrive.output.find(holder), std::string::npos) << runWithDrive.output;
    EXPECT_EQ(reader.status, 3) << reader.errors;
    EXPECT_EQ(second.status, 3) << second.errors;
    EXPECT_NE(second.screen.find("Drive A:"), std::string::npos) << second.screen;
    EXPECT_NE(second.screen.find("in use by the PC in"), std::string::npos) << second.screen;
    EXPECT_NE(second.screen.find(std::to_string(::getpid())), std::string::npos) << second.screen;
    EXPECT_TRUE(afterSecond == atSecond) << "the second PC wrote the image";
  }
  EXPECT_TRUE(fsckClean(image));
  EXPECT_EQ(mtools("mdir -b -i " + quoted(image) + " ::").output, "::/ONE.TXT\n::/TWO.TXT\n");
  EXPECT_TRUE(imageFile(image, "TWO.TXT", work) == std::string(6000, '2'));
  EXPECT_EQ(fattest::run(zelut("insert --pc " + quoted(pc3) + " A: " + quoted(image))).exitCode, 0);
}

// filecm started from the launcher writes the diskette that the launcher,
// its EXEC parent, holds: the holds of one PC are its own.
TEST(SharedImage, AChildOfTheLauncherWritesTheImageItsParentHolds) {
  ZEL_REQUIRE_FAT_JUDGES();
  test::TempDir work;
  fs::path image = work.path() / "a.img", pc = work.path() / "pc";
  fattest::makeImage(image, 360);
  ASSERT_EQ(fattest::run(zelut("init --pc " + quoted(pc))).exitCode, 0);
  std::ofstream(pc / "c" / "ONE.TXT", std::ios::binary) << std::string(3000, '1');
  test::RunResult run = test::runZelut("--pc " + quoted(pc) + " --drive A=" + quoted(image) +
                                       " --keys '{Enter}17{Enter}" + copyToA("one.txt") + "' utilmenu");
  EXPECT_EQ(run.status, 3) << run.errors;
  EXPECT_EQ(run.screen.find("in use"), std::string::npos) << run.screen;
  EXPECT_TRUE(fsckClean(image));
  EXPECT_TRUE(imageFile(image, "ONE.TXT", work) == std::string(3000, '1')) << run.screen;
}

}  // namespace
}  // namespace zel
