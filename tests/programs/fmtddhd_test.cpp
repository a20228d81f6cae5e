// fmtddhd headless: DD and HD diskettes, quick and standard.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/programs/formatrun.h"

namespace zel {
namespace {

using test::FormatBench;

class FmtddhdTest : public ::testing::Test {
 protected:
  // expectFreshDiskette shells out to fsck.fat, minfo, mdir and mcopy, so the check for these
  // tools comes before a test body runs.
  void SetUp() override { ZEL_REQUIRE_FAT_JUDGES(); }
  // GoogleTest builds a new fixture for each test, so tests share no PC folder or images, while
  // the runs inside one test do share them.
  FormatBench bench;
};

TEST_F(FmtddhdTest, StandardHdThenQuickHdOverIt) {
  std::string image = bench.image("hd.img");
  auto run = bench.run("fmtddhd", "ahs{Esc}", "--drive A=" + image);
  ASSERT_EQ(run.result.status, 0) << run.result.errors;
  // 80 cylinders * 2 heads * 15 sectors * 512 bytes.
  EXPECT_EQ(std::filesystem::file_size(image), 1'228'800u);
  std::string bytes = test::fileBytes(image);
  // The root directory starts at sector 1 + 2 * 7 = 15, and offset 22 of its label entry is the
  // time word. The bench clock's 13:45:58 packs to 13 * 2048 + 45 * 32 + 58 / 2 = 28093.
  EXPECT_EQ(test::wordAt(bytes, 15 * 512 + 22), 28'093);
  test::expectFreshDiskette(image, test::kFreshHd);
  EXPECT_NE(bench.state().find("sectors_per_track = 15"), std::string::npos);
  ASSERT_EQ(bench.run("fmtddhd", "ahq{Esc}", "--drive A=" + image).result.status, 0);
  test::expectFreshDiskette(image, test::kFreshHd);
}

TEST_F(FmtddhdTest, EveryTypeKeyButLowerCaseHIsDd) {
  int number = 0;
  for (const char* key : {"d", "H", "{Esc}"}) {
    std::string image = bench.image("dd" + std::to_string(++number) + ".img");
    // An Esc at the type question picks DD instead of ending the program; only the final one stops
    // it.
    auto run = bench.run("fmtddhd", std::string("b") + key + "s{Esc}", "--drive B=" + image);
    ASSERT_EQ(run.result.status, 0) << key;
    test::expectFreshDiskette(image, test::kFreshDd);
  }
}

TEST_F(FmtddhdTest, ProgressCountsToTheLastCylinder) {
  std::string image = bench.image("last.img");
  std::ofstream(image + ".bad") << 79 * 30 + 20 << "\n";  // cylinder 79, head 1
  // Without a closing Esc the script runs out at the re-try question, which gives status 3 and
  // leaves the prompts on the screen to be read.
  auto run = bench.run("fmtddhd", "ahs", "--drive A=" + image);
  ASSERT_EQ(run.result.status, 3);
  EXPECT_TRUE(run.rowHas(11, " * drive ? - reply a or b ( or press esc to stop ) :  a"));
  EXPECT_TRUE(run.rowHas(13, " * DD ( 360 kb ) or HD ( 1.2 mb ) ? - reply d or h :  h"));
  EXPECT_TRUE(run.rowHas(15, " * quick or standard formatting ? - reply q or s   :  s"));
  EXPECT_TRUE(run.rowHas(17, " * current drive = \"a\", current track = 79 * "));
  EXPECT_TRUE(run.rowHas(19, " * error(s) while formatting, press return for re-try ! : "));
}

TEST_F(FmtddhdTest, HeadZeroFailureFormatsHeadOneOnHdOnly) {
  struct Case {
    const char* type;
    uint64_t badSector;  // head 0 of cylinder 5
    uintmax_t imageBytes;
  };
  // HD has 30 sectors per cylinder, so 6 * 30 covers both heads of cylinder 5 although head 0
  // failed. DD has 18, and 5 * 18 + 9 = 99 sectors end with head 0 of cylinder 5.
  for (Case c : {Case{"h", 5 * 30 + 3, 6 * 30 * 512}, Case{"d", 5 * 18 + 3, (5 * 18 + 9) * 512}}) {
    std::string image = bench.image(std::string("head0") + c.type + ".img");
    std::ofstream(image + ".bad") << c.badSector << "\n";
    auto run = bench.run("fmtddhd", std::string("a") + c.type + "s", "--drive A=" + image);
    ASSERT_EQ(run.result.status, 3);
    EXPECT_TRUE(run.rowHas(17, "current track =  5 * "));
    EXPECT_TRUE(run.rowHas(19, " * error(s) while formatting, press return for re-try ! : "));
    EXPECT_EQ(std::filesystem::file_size(image), c.imageBytes) << c.type << ": the last track laid down";
  }
}

TEST_F(FmtddhdTest, WriteProtectedAndHdInA360KbDrive) {
  test::Diskette locked;
  // Quick formatting reports the error on row 17, the row where a standard run shows its current
  // track.
  auto quick = bench.run("fmtddhd", "ahq", "--drive A=" + locked.image().string() + ":ro");
  ASSERT_EQ(quick.result.status, 3);
  EXPECT_TRUE(quick.rowHas(17, " * error(s) while formatting, press return for re-try ! : "));
  bench.configure("A = \"1.2M\"", "A = \"360K\"");
  std::string image = bench.image("small.img");
  auto hd = bench.run("fmtddhd", "ahs", "--drive A=" + image);
  ASSERT_EQ(hd.result.status, 3);
  EXPECT_TRUE(hd.rowHas(17, "current track =  0 * "));
  EXPECT_TRUE(hd.rowHas(19, " * error(s) while formatting, press return for re-try ! : "));
  // DD on the same drive and image path must still succeed after the refused HD attempt.
  ASSERT_EQ(bench.run("fmtddhd", "ads{Esc}", "--drive A=" + image).result.status, 0);
  test::expectFreshDiskette(image, test::kFreshDd);
}

}  // namespace
}  // namespace zel
