// filecm on a diskette image that other processes use while it runs: mtools
// adding a file between two copies, judged by mtools and fsck.fat.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace zel
