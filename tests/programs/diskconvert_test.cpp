// zelut disk convert between raw images and ImageDisk files, and the same
// work done by a program on either kind: the ImageDisk files judged by the
// tests' own reader, the raw images by fsck.fat and mtools.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/programs/diskette.h"
#include "tests/support/commandrun.h"
#include "tests/support/imdjudge.h"
#include "tests/support/judges.h"
#include "tests/support/tempdir.h"
#include "tests/support/testpc.h"

namespace zel {
namespace {

namespace fs = std::filesystem;

bool has(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }

class DiskConvertTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ZEL_REQUIRE_FAT_JUDGES();
    ZEL_REQUIRE_JUDGES("python3");
    disk.addFile("KEEP.TXT", std::string(7000, 'k'));
    disk.addDirectory("SUB");
    disk.addFile("SUB/DEEP.TXT", "deep");
  }
  test::Diskette disk;
  test::TempDir dir;
};

TEST_F(DiskConvertTest, ARawImageGoesToImageDiskAndBackUnchanged) {
  fs::path imd = dir / "d.IMD", back = dir / "back.img";
  test::CommandOutput made = test::convertDiskette(disk.image(), imd);
  ASSERT_EQ(made.status, 0) << made.errors;
  ASSERT_EQ(test::imdToRaw(imd, dir / "judged.img"), "");
  EXPECT_TRUE(test::fileBytes(dir / "judged.img") == disk.bytes()) << "the tests' reader finds the raw image's sectors";
  EXPECT_LT(fs::file_size(imd), 60'000u) << "sectors of one byte repeated are compressed records";
  made = test::convertDiskette(imd, back);
  ASSERT_EQ(made.status, 0) << made.errors;
  EXPECT_TRUE(test::fileBytes(back) == disk.bytes());
  EXPECT_FALSE(fs::exists(back.string() + ".tracks"));
  EXPECT_FALSE(fs::exists(back.string() + ".bad"));
}

TEST_F(DiskConvertTest, DamagedSectorsAndUnformattedTracksGoAcrossAsTheRawImagesSideFilesSayThem) {
  fs::path raw = dir / "d.img", imd = dir / "d.imd", back = dir / "back.img";
  fs::copy_file(disk.image(), raw);
  dir.write("d.img.bad", "# damaged\n5\n");
  // Cylinders 0 and 1 formatted, the rest never.
  dir.write("d.img.tracks",
            "sectors_per_track 9\nheads 2\ncylinders 40\ntrack 0 0 1ff\ntrack 0 1 1ff\ntrack 1 0 1ff\n"
            "track 1 1 1ff\n");
  test::CommandOutput made = test::convertDiskette(raw, imd);
  ASSERT_EQ(made.status, 0) << made.errors;
  int status = -1;
  std::string summary = test::imdSummary(imd, &status);
  ASSERT_EQ(status, 0) << summary;
  EXPECT_TRUE(has(summary, "track 0 0 mode 5 sectors 1,2,3,4,5,6,7,8,9 error=1 normal=8")) << summary;
  EXPECT_FALSE(has(summary, "track 2 0")) << "no record for a track never formatted\n" << summary;

  made = test::convertDiskette(imd, back);
  EXPECT_EQ(made.status, 1);
  EXPECT_TRUE(has(made.errors, "track 0/0 sector 6 has a data error")) << made.errors;
  EXPECT_TRUE(has(made.errors, "--force")) << made.errors;
  EXPECT_FALSE(fs::exists(back)) << "refused, nothing is written";

  made = test::convertDiskette(imd, back, {"--force"});
  ASSERT_EQ(made.status, 0) << made.errors;
  EXPECT_TRUE(has(test::fileBytes(back.string() + ".bad"), "\n5\n"));
  std::string tracks = test::fileBytes(back.string() + ".tracks");
  EXPECT_TRUE(has(tracks, "track 1 1 1ff\n") && !has(tracks, "track 2 0")) << tracks;
  EXPECT_EQ(test::fileBytes(back).substr(0, 512 * 36), disk.bytes().substr(0, 512 * 36));
}

TEST_F(DiskConvertTest, WhatCannotBeReadOrWrittenIsRefusedWithItsReason) {
  fs::path imd = dir / "d.imd";
  ASSERT_EQ(test::convertDiskette(disk.image(), imd).status, 0);
  std::string whole = test::fileBytes(imd);
  dir.write("cut.imd", whole.substr(0, whole.size() - 100));
  struct Case {
    fs::path in, out;
    const char* reason;
  };
  const Case cases[] = {
      {dir / "cut.imd", dir / "x.img", "cut.imd: the file ends inside"},
      {imd, dir / "x.td0", "TeleDisk images are only read"},
      {imd, imd, "is the file being read"},
      {dir / "missing.img", dir / "x.imd", "No such file"},
      {dir.path(), dir / "x.imd", "is not a file"},
  };
  for (const Case& c : cases) {
    test::CommandOutput made = test::convertDiskette(c.in, c.out);
    EXPECT_EQ(made.status, 1) << c.in << " " << c.out;
    EXPECT_TRUE(has(made.errors, c.reason)) << made.errors;
  }
  EXPECT_EQ(test::fileBytes(imd), whole);
  EXPECT_FALSE(fs::exists(dir / "x.img"));
}

// The same keys on a raw image and on an ImageDisk file give the same
// diskette: a format of a new one, a copy onto a blank one.
TEST_F(DiskConvertTest, AProgramMakesTheSameDisketteOnAnImageDiskFileAsOnARawImage) {
  struct Case {
    const char* program;
    const char* keys;
    const char* target;  // the drive written; the other holds the fixture
  };
  const Case cases[] = {{"fmt360", "as{Esc}", "A"}, {"dskcopy", "ab{Enter}n", "B"}};
  test::Diskette blank;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    bool copies = std::string(c.program) == "dskcopy";
    test::TempDir work;
    std::string results[2];
    for (int kind = 0; kind < 2; ++kind) {
      fs::path target = work / (kind == 0 ? "new.img" : "new.imd");
      if (!copies)
        work.write(target.filename().string(), "");
      else if (kind == 0)
        fs::copy_file(blank.image(), target);
      else
        ASSERT_EQ(test::convertDiskette(blank.image(), target).status, 0);
      std::string drives = std::string(" --drive ") + c.target + "=" + target.string();
      if (copies) drives += " --drive A=" + disk.image().string();
      test::RunResult run = test::runZelut("--pc " + work.at("pc") + " --clock \"2003-04-05 06:07:08\"" + drives +
                                           " --keys '" + c.keys + "' " + c.program);
      ASSERT_TRUE(run.status == 0 || run.status == 3) << run.errors << run.screen;
      if (kind == 0) {
        results[0] = test::fileBytes(target);
      } else {
        ASSERT_EQ(test::imdToRaw(target, work / "judged.img"), "");
        results[1] = test::fileBytes(work / "judged.img");
      }
    }
    EXPECT_EQ(results[0].size(), 368'640u);
    EXPECT_TRUE(results[0] == results[1]) << "the ImageDisk file holds the raw image's sectors";
    if (copies) EXPECT_TRUE(results[1] == disk.bytes()) << "a copy of the fixture";
    std::string report = test::shellOutput("fsck.fat -n '" + (work / "judged.img").string() + "'");
    EXPECT_FALSE(has(report, "Cluster")) << report;
  }
}

TEST_F(DiskConvertTest, DiskNewMakesAnImageDiskFileByItsExtension) {
  test::CommandOutput made = test::runCommand(
      {{std::string(ZELUT_BIN_DIR) + "/zelut", "disk", "new", dir.at("blank.IMD"), "--size", "1200"}, {}, 0, {}});
  ASSERT_EQ(made.status, 0) << made.errors;
  int status = -1;
  std::string summary = test::imdSummary(dir / "blank.IMD", &status);
  ASSERT_EQ(status, 0) << summary;
  EXPECT_TRUE(has(summary, "track 79 1 mode 3 sectors 1,2,3,4,5,6,7,8,9,10,11,12,13,14,15 normal=15 packed=15"))
      << summary;
  ASSERT_EQ(test::imdToRaw(dir / "blank.IMD", dir / "blank.raw"), "");
  EXPECT_EQ(test::fileBytes(dir / "blank.raw"), std::string(1'228'800, '\xF6'));
  made = test::runCommand({{std::string(ZELUT_BIN_DIR) + "/zelut", "disk", "new", dir.at("x.td0")}, {}, 0, {}});
  EXPECT_EQ(made.status, 1);
  EXPECT_TRUE(has(made.errors, "TeleDisk images are only read")) << made.errors;
  EXPECT_FALSE(fs::exists(dir / "x.td0"));
}

TEST_F(DiskConvertTest, AnImageDiskFileOfAnyNameIsADisketteToInsert) {
  fs::path imd = dir / "old.dsk";
  ASSERT_EQ(test::convertDiskette(disk.image(), dir / "old.imd").status, 0);
  fs::rename(dir / "old.imd", imd);
  test::RunResult inserted =
      test::runZelut("--pc " + dir.at("pc") + " --drive A=" + imd.string() + " --keys 'a{Enter}' qdir");
  EXPECT_FALSE(has(inserted.errors, "no diskette image")) << inserted.errors;
  EXPECT_TRUE(has(inserted.screen, "KEEP") && has(inserted.screen, "TXT")) << inserted.screen;
}

}  // namespace
}  // namespace zel
