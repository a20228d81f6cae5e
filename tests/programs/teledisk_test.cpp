// TeleDisk files from end to end: converted to ImageDisk and raw images,
// and in a drive, where programs read them and every write is refused as on
// a write-protected diskette. The TeleDisk files come from the tests' own
// writer; what we write is judged by the tests' ImageDisk reader, fsck.fat
// and mtools.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/programs/archivefixture.h"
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

std::string mdir(const fs::path& image) { return test::shellOutput("mdir -i '" + image.string() + "' ::/SUB"); }

bool fsckClean(const fs::path& image, std::string& report) {
  int status = -1;
  report = test::shellOutput("fsck.fat -n '" + image.string() + "'", &status);
  return status == 0 && !has(report, "Cluster") && !has(report, "Free cluster");
}

class TeleDiskFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    ZEL_REQUIRE_FAT_JUDGES();
    ZEL_REQUIRE_JUDGES("python3");
    disk.addFile("KEEP.TXT", std::string(7000, 'k'));
    disk.addDirectory("SUB");
    disk.addFile("SUB/DEEP.TXT", "deep");
  }
  test::Diskette disk{"ARCHIVED"};
  test::TempDir dir;
};

TEST_F(TeleDiskFiles, ConvertMakesImageDiskFilesAndRawImagesOfPlainAndCompressedOnes) {
  for (bool compressed : {false, true}) {
    SCOPED_TRACE(compressed ? "compressed" : "plain");
    fs::path td0 = dir / (compressed ? "packed.td0" : "plain.TD0");
    test::writeTeleDisk(td0, disk.bytes(), compressed, "Old letters");
    fs::path raw = dir / "out.img", imd = dir / "out.imd", judged = dir / "judged.img";

    test::CommandOutput made = test::convertDiskette(td0, raw);
    ASSERT_EQ(made.status, 0) << made.errors;
    EXPECT_TRUE(test::fileBytes(raw) == disk.bytes()) << "the raw image holds the diskette's sectors";
    EXPECT_FALSE(fs::exists(raw.string() + ".bad") || fs::exists(raw.string() + ".tracks"));
    std::string report;
    EXPECT_TRUE(fsckClean(raw, report)) << report;
    EXPECT_TRUE(has(mdir(raw), "DEEP     TXT")) << mdir(raw);

    made = test::convertDiskette(td0, imd);
    ASSERT_EQ(made.status, 0) << made.errors;
    int status = -1;
    std::string summary = test::imdSummary(imd, &status);
    ASSERT_EQ(status, 0) << summary;
    EXPECT_TRUE(has(summary, "Old letters")) << "the comment goes across\n" << summary;
    EXPECT_TRUE(has(summary, "track 39 1 mode 5 sectors 1,2,3,4,5,6,7,8,9 normal=9 packed=9")) << summary;
    ASSERT_EQ(test::imdToRaw(imd, judged), "");
    EXPECT_TRUE(test::fileBytes(judged) == disk.bytes());
    EXPECT_TRUE(fsckClean(judged, report)) << report;
    fs::remove(imd);
    fs::remove(raw);
  }
}

TEST_F(TeleDiskFiles, ProgramsReadOneInADriveAndCopyItOntoARawImage) {
  fs::path td0 = dir / "old.td0", copy = dir / "copy.img";
  test::writeTeleDisk(td0, disk.bytes(), true);
  std::string before = test::fileBytes(td0);
  test::Diskette blank;
  fs::copy_file(blank.image(), copy);

  test::RunResult listed =
      test::runZelut("--pc " + dir.at("pc") + " --drive A=" + td0.string() + " --keys 'a{Enter}' qdir");
  EXPECT_TRUE(has(listed.screen, "KEEP") && has(listed.screen, "TXT") && has(listed.screen, "SUB")) << listed.screen;

  test::RunResult copied = test::runZelut("--pc " + dir.at("pc") + " --drive A=" + td0.string() +
                                          " --drive B=" + copy.string() + " --keys 'ab{Enter}n' dskcopy");
  ASSERT_TRUE(copied.status == 0 || copied.status == 3) << copied.errors << copied.screen;
  EXPECT_TRUE(test::fileBytes(copy) == disk.bytes()) << "a copy of the diskette\n" << copied.screen;
  std::string report;
  EXPECT_TRUE(fsckClean(copy, report)) << report;
  EXPECT_TRUE(has(mdir(copy), "DEEP     TXT")) << mdir(copy);
  EXPECT_EQ(test::fileBytes(td0), before) << "reading never writes the file";
}

// A format or a copy onto it fails as on a write-protected diskette, and
// the file stays as it was.
TEST_F(TeleDiskFiles, AFormatOrACopyOntoOneIsRefusedAsOnAProtectedDiskette) {
  fs::path td0 = dir / "old.td0";
  test::writeTeleDisk(td0, disk.bytes(), false);
  std::string before = test::fileBytes(td0);
  struct Case {
    const char* program;
    const char* keys;
    std::string drives;
    const char* shown;
  };
  const Case cases[] = {
      {"fmt360", "as", " --drive A=" + td0.string(), " * error(s) while formatting, press return for re-try ! : "},
      {"dskcopy", "ab{Enter}", " --drive A=" + disk.image().string() + " --drive B=" + td0.string(),
       " * write error on drive b,  al = 00,  ah = 03,"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    test::RunResult run = test::runZelut("--pc " + dir.at("pc") + c.drives + " --keys '" + c.keys + "' " + c.program);
    EXPECT_EQ(run.status, 3) << run.errors;
    EXPECT_TRUE(has(run.screen, c.shown)) << run.screen;
    EXPECT_EQ(test::fileBytes(td0), before);
  }
}

}  // namespace
}  // namespace zel
