// fmt360 headless: the diskettes it makes, judged by mtools and fsck.fat,
// and its dialogue on the screen dumps.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/programs/formatrun.h"

namespace zel {
namespace {

using test::FormatBench;

class Fmt360Test : public ::testing::Test {
 protected:
  void SetUp() override { ZEL_REQUIRE_FAT_JUDGES(); }
  FormatBench bench;
};

TEST_F(Fmt360Test, StandardFormatMakesAFreshDiskette) {
  std::string image = bench.image("new.img");
  auto run = bench.run("fmt360", "as{Esc}", "--drive A=" + image);
  ASSERT_EQ(run.result.status, 0) << run.result.errors;
  EXPECT_EQ(std::filesystem::file_size(image), 368'640u);
  EXPECT_FALSE(std::filesystem::exists(image + ".tracks"));
  std::string bytes = test::fileBytes(image);
  EXPECT_EQ(test::wordAt(bytes, 5 * 512 + 22), 28'093) << "13:45:58";
  EXPECT_EQ(test::wordAt(bytes, 5 * 512 + 24), (2024 - 1980) * 512 + 6 * 32 + 30);
  EXPECT_EQ(bytes.substr(12 * 512, 1), "\xF6") << "data sectors hold the fill byte";
  test::expectFreshDiskette(image, test::kFreshDd);
  EXPECT_NE(bench.state().find("sectors_per_track = 9"), std::string::npos);
  EXPECT_NE(bench.state().find("verify = true"), std::string::npos);
}

TEST_F(Fmt360Test, QuickFormatEmptiesAnEarlierDiskette) {
  test::Diskette old("OLDLABEL");
  old.addFile("A.TXT", "old contents");
  old.addDirectory("SUB");
  std::string image = old.image().string();
  // A quick format shows nothing on success: the screen is painted again.
  auto run = bench.run("fmt360", "bq", "--drive B=" + image);
  ASSERT_EQ(run.result.status, 3) << "waits at the drive question again";
  EXPECT_TRUE(run.rowHas(11, " * enter drive ( a or b ) - or press esc to stop :  "));
  for (int row = 12; row < 24; ++row) EXPECT_EQ(run.at(row, 1, 70), std::string(70, ' ')) << row;
  test::expectFreshDiskette(image, test::kFreshDd);
  // And again over the file mcopy left there.
  ASSERT_EQ(bench.run("fmt360", "bq{Esc}", "--drive B=" + image).result.status, 0);
  test::expectFreshDiskette(image, test::kFreshDd);
}

TEST_F(Fmt360Test, SecondDisketteInTheSameRun) {
  std::string first = bench.image("one.img"), second = bench.image("two.img"), third = bench.image("three.img");
  auto run =
      bench.run("fmt360", "as{insert A: " + second + "}as{insert A: " + third + "}aq{Esc}", "--drive A=" + first);
  ASSERT_EQ(run.result.status, 0) << run.result.errors;
  test::expectFreshDiskette(first, test::kFreshDd);
  test::expectFreshDiskette(second, test::kFreshDd);
  // The quick format of a new diskette lays down cylinder 0 alone.
  EXPECT_EQ(std::filesystem::file_size(third), 18u * 512);
  EXPECT_EQ(test::fileBytes(third).substr(5 * 512, 9), "Formatted");
}

TEST_F(Fmt360Test, KeysAreComparedExactly) {
  struct Case {
    const char* script;
    const char* what;
    bool formatted;  // all 40 cylinders
  };
  const Case cases[] = {
      {"A", "upper-case A repaints and asks again", false},
      {"x", "another key repaints", false},
      {"aQ{Esc}", "upper-case Q is a standard format", true},
      {"a{Esc}{Esc}", "Esc at the quick question is a standard format", true},
  };
  int number = 0;
  for (const Case& c : cases) {
    std::string image = bench.image("keys" + std::to_string(++number) + ".img");
    auto run = bench.run("fmt360", c.script, "--drive A=" + image);
    SCOPED_TRACE(c.what);
    std::error_code error;
    EXPECT_EQ(std::filesystem::file_size(image, error) == 368'640u, c.formatted);
    if (!c.formatted) {
      EXPECT_EQ(run.result.status, 3);
      EXPECT_TRUE(run.rowHas(11, "or press esc to stop :  "));
      EXPECT_EQ(run.at(11, 54, 3), "   ") << "a fresh screen: no echo of the key before";
      EXPECT_EQ(std::filesystem::file_size(image, error), 0u) << "still a new diskette";
    } else {
      EXPECT_EQ(run.result.status, 0) << run.result.errors;
    }
  }
}

TEST_F(Fmt360Test, WriteProtectedDisketteShowsTheRetryPrompt) {
  test::Diskette locked;
  std::string image = locked.image().string();
  std::string before = test::fileBytes(image);
  struct Case {
    const char* script;
    int promptRow;
  };
  for (Case c : {Case{"as", 17}, Case{"aq", 15}}) {
    auto run = bench.run("fmt360", c.script, "--drive A=" + image + ":ro");
    SCOPED_TRACE(c.script);
    ASSERT_EQ(run.result.status, 3);
    EXPECT_TRUE(run.rowHas(c.promptRow, " * error(s) while formatting, press return for re-try ! : "))
        << run.result.screen;
    if (c.promptRow == 17) {
      EXPECT_TRUE(run.rowHas(15, " * current drive = \"a\", current track =  0 * "));
    }
  }
  EXPECT_EQ(test::fileBytes(image), before);
  // Enter at the prompt: the drive question again; another key ends.
  auto retry = bench.run("fmt360", "as{Enter}", "--drive A=" + image + ":ro");
  EXPECT_EQ(retry.result.status, 3);
  EXPECT_TRUE(retry.rowHas(11, " * enter drive ( a or b ) - or press esc to stop :  "));
  EXPECT_EQ(retry.at(17, 1, 10), std::string(10, ' '));
  EXPECT_EQ(bench.run("fmt360", "asn", "--drive A=" + image + ":ro").result.status, 0);
}

TEST_F(Fmt360Test, DamagedCylinderStopsTheLoop) {
  std::string image = bench.image("bad.img");
  std::ofstream(image + ".bad") << (20 * 18 + 12) << "\n";  // cylinder 20, head 1
  auto run = bench.run("fmt360", "as", "--drive A=" + image);
  ASSERT_EQ(run.result.status, 3);
  EXPECT_TRUE(run.rowHas(15, " * current drive = \"a\", current track = 20 * "));
  EXPECT_TRUE(run.rowHas(17, " * error(s) while formatting, press return for re-try ! : "));
  std::string bytes = test::fileBytes(image);
  EXPECT_EQ(bytes.size(), 21u * 18 * 512) << "nothing formatted after cylinder 20";
  EXPECT_EQ(bytes.substr(512, 3), "\xF6\xF6\xF6") << "no FAT written";
}

TEST_F(Fmt360Test, ProgressLineCountsWithoutLeadingZeros) {
  std::string image = bench.image("count.img");
  for (int cylinder : {9, 10}) {
    std::ofstream(image + ".bad", std::ios::trunc) << cylinder * 18 << "\n";
    auto run = bench.run("fmt360", "as", "--drive A=" + image);
    std::string field = cylinder == 9 ? " 9" : "10";
    EXPECT_TRUE(run.rowHas(15, "current track = " + field + " * ")) << run.screen.at(15);
  }
}

// Whatever the file held, a standard format lays down a new 360 KB diskette
// and leaves a raw image of exactly that size.
TEST_F(Fmt360Test, StandardFormatOverAFileOfAnySizeMakesA360KbImage) {
  struct Start {
    const char* what;
    std::string bytes;
  };
  std::string quick;  // cylinder 0 of a quick format, its track map gone
  {
    std::string image = bench.image("quick.img");
    ASSERT_EQ(bench.run("fmt360", "aq{Esc}", "--drive A=" + image).result.status, 0);
    quick = test::fileBytes(image);
  }
  ASSERT_EQ(quick.size(), 9'216u);
  test::TempDir made;
  std::string small = (made.path() / "small.img").string(), large = (made.path() / "large.img").string();
  test::shellOutput("mkfs.fat -C '" + small + "' 180");
  test::shellOutput("mkfs.fat -C '" + large + "' 720");
  const Start starts[] = {
      {"a quick-formatted cylinder 0 without its track map", quick},
      {"a 180 KB single-sided diskette", test::fileBytes(small)},
      {"a 720 KB diskette", test::fileBytes(large)},
      {"1000 bytes of junk", std::string(1000, '\x5A')},
      {"one byte", std::string(1, '\0')},
  };
  for (const Start& start : starts) {
    SCOPED_TRACE(start.what);
    std::string image = bench.image("start.img");
    std::filesystem::remove(image + ".tracks");
    std::ofstream(image, std::ios::binary | std::ios::trunc) << start.bytes;
    // Junk is no diskette: the user says it is one.
    auto run = bench.run("fmt360", "as{Esc}", "--force --drive A=" + image);
    ASSERT_EQ(run.result.status, 0) << run.result.errors;
    EXPECT_EQ(std::filesystem::file_size(image), 368'640u);
    EXPECT_FALSE(std::filesystem::exists(image + ".tracks"));
    test::expectFreshDiskette(image, test::kFreshDd);
  }
}

}  // namespace
}  // namespace zel
