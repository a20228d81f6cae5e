// Pictures of the PC's screen: `zelut run --png`, the drive bay's S and
// `zelut screenshot`, read back with netpbm's pngtopnm and judged cell by
// cell against the text and attribute dumps of the same run.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/programs/diskette.h"
#include "tests/support/pngjudge.h"
#include "tests/support/testpc.h"

namespace zel {
namespace {
namespace fs = std::filesystem;

// A headless run on a fresh PC that leaves its final screen as a PNG too.
struct PictureRun {
  test::TempDir pc;
  test::TempDir out;
  test::RunResult result;
  test::DecodedPicture picture;

  PictureRun(const std::string& program, const std::string& script, const std::string& options = "") {
    result = test::runZelut("--pc " + pc.path().string() + " --clock \"1999-12-31 23:59:07\" --png " +
                            out.at("screen.png") + " " + options + " --keys '" + script + "' " + program);
    picture = test::decodePng(out.at("screen.png"));
  }
  std::vector<fs::path> screenshots() const {
    std::vector<fs::path> found;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(pc.path() / "screenshots", error)) found.push_back(entry.path());
    std::sort(found.begin(), found.end());
    return found;
  }
};

// While a program runs, blinking is off: attribute bit 7 is a bright
// background.
TEST(ScreenPicture, AgreesWithTheDumpsCellByCell) {
  ZEL_REQUIRE_JUDGES("pngtopnm");
  test::TempDir colours;  // frame and background with bit 7 set
  colours.write("zelutcfg.fil", std::string("\x04\r\n\xCF\r\n\x9E\r\n", 9));
  struct Case {
    const char* program;
    const char* script;
    std::string options;
  };
  const Case cases[] = {
      {"keyval", "A", ""},      {"keyval", "{F1}", "--drive C=" + colours.path().string()},
      {"keyval", "A{F12}", ""},  // the drive bay over the program
      {"utilmenu", "", ""},     {"utilmenu", "{Enter}", ""},
  };
  for (const Case& c : cases) {
    PictureRun run(c.program, c.script, c.options);
    SCOPED_TRACE(std::string(c.program) + " " + c.script + " " + c.options);
    ASSERT_EQ(run.result.status, 3) << run.result.errors;
    ASSERT_EQ(run.picture.width, 720) << run.picture.problem;
    ASSERT_EQ(run.picture.height, 400);
    EXPECT_EQ(test::pictureDisagreement(run.picture, run.result.screen, run.result.attrs, false), "")
        << run.result.screen << run.result.attrs;
  }
  PictureRun bright("keyval", "A", "--drive C=" + colours.path().string());
  ASSERT_EQ(bright.picture.width, 720) << bright.picture.problem;
  auto count = [&](uint32_t rgb) {
    return std::count(bright.picture.pixels.begin(), bright.picture.pixels.end(), rgb);
  };
  EXPECT_GT(count(test::kCgaRgb[0x0C]), 0) << "frame CFh: a bright red background";
  EXPECT_EQ(count(test::kCgaRgb[0x04]), 0) << "no dark red";
  EXPECT_EQ(bright.picture.at(40 * 9 + 8, 11 * 16 + 8), test::kCgaRgb[0x09]) << "background 9Eh: bright blue";
}

// S in the bay saves the program's screen, not the bay, in the PC's
// screenshots/ folder under a new name each time; the bay names the file.
TEST(ScreenPicture, DriveBaySavesTheProgramsScreen) {
  ZEL_REQUIRE_JUDGES("pngtopnm");
  PictureRun plain("keyval", "A");
  PictureRun bay("keyval", "A{F12}s");
  std::vector<fs::path> saved = bay.screenshots();
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_NE(bay.result.screen.find("screenshot saved: screenshots/" + saved[0].filename().string()), std::string::npos)
      << bay.result.screen;
  EXPECT_EQ(saved[0].filename().string().rfind("screen-", 0), 0u) << saved[0];
  test::DecodedPicture picture = test::decodePng(saved[0].string());
  EXPECT_EQ(picture.problem, "");
  EXPECT_TRUE(picture == plain.picture) << "the saved picture is keyval's screen without the bay";
  EXPECT_EQ(test::pictureDisagreement(picture, plain.result.screen, plain.result.attrs, false), "");

  PictureRun twice("keyval", "A{F12}ss{Esc}{F12}s");
  saved = twice.screenshots();
  ASSERT_EQ(saved.size(), 3u) << "three pictures, none written over";
  for (const fs::path& path : saved) EXPECT_TRUE(test::decodePng(path.string()) == plain.picture) << path;
}

TEST(ScreenPicture, FailuresAreNamed) {
  ZEL_REQUIRE_JUDGES("pngtopnm");
  test::TempDir pc;
  test::RunResult nowhere = test::runZelut("--pc " + pc.at("pc") + " --png /nonexistent/folder/k.png --keys A keyval");
  EXPECT_NE(nowhere.errors.find("cannot write /nonexistent/folder/k.png"), std::string::npos) << nowhere.errors;
  EXPECT_NE(nowhere.screen.find("the hex value of the key pressed was   :  41"), std::string::npos)
      << "the text dump is still written";

  std::string zelut = std::string(ZELUT_BIN_DIR) + "/zelut";
  int status = -1;
  // A pipe named for the picture gets it and stays a pipe.
  test::TempDir out;
  ASSERT_EQ(::mkfifo(out.at("pipe").c_str(), 0600), 0);
  std::string said = test::shellOutput("timeout 10 cat " + out.at("pipe") + " >" + out.at("got.png") + " & setsid -w " +
                                           zelut + " run --pc " + pc.at("pc") + " --png " + out.at("pipe") +
                                           " --keys A keyval </dev/null; wait",
                                       &status);
  EXPECT_EQ(status, 0) << said;
  EXPECT_EQ(fs::status(out.path() / "pipe").type(), fs::file_type::fifo);
  test::DecodedPicture piped = test::decodePng(out.at("got.png"));
  EXPECT_EQ(piped.width, 720) << piped.problem;

  // The bay cannot save where screenshots/ is a file.
  test::TempDir blocked;
  blocked.write("screenshots", "not a folder");
  test::RunResult refused = test::runZelut("--pc " + blocked.path().string() + " --keys 'A{F12}s' keyval");
  EXPECT_NE(refused.screen.find("cannot save a screenshot in screenshots/"), std::string::npos) << refused.screen;
  EXPECT_EQ(blocked.read("screenshots"), "not a folder");

  said = test::shellOutput(zelut + " screenshot --pc " + pc.at("none") + " " + pc.at("s.png"), &status);
  EXPECT_EQ(status, 1);
  EXPECT_NE(said.find("there is no PC in " + pc.at("none")), std::string::npos) << said;
  EXPECT_FALSE(pc.exists("none")) << "looking never makes a PC";
  said = test::shellOutput(
      zelut + " init --pc " + pc.at("pc") + " && " + zelut + " screenshot --pc " + pc.at("pc") + " " + pc.at("s.png"),
      &status);
  EXPECT_EQ(status, 1);
  EXPECT_NE(said.find("zelut screenshot: the PC in " + pc.at("pc") + " is not running"), std::string::npos) << said;
  EXPECT_FALSE(pc.exists("s.png"));
  said = test::shellOutput(zelut + " screenshot --pc " + pc.at("pc"), &status);
  EXPECT_EQ(status, 2) << "the file is required: " << said;
}

// --png and --screen through a link to a file: the file gets the picture or
// the text, the link stays; --png /dev/stdout into a pipe.
TEST(ScreenPicture, LinksAreFollowedAndStdoutIsWrittenInto) {
  ZEL_REQUIRE_JUDGES("pngtopnm");
  test::TempDir pc, out;
  out.write("real.png", "old");
  out.write("real.txt", "old");
  fs::create_symlink(out.path() / "real.png", out.path() / "link.png");
  fs::create_symlink(out.path() / "real.txt", out.path() / "link.txt");
  std::string zelut = std::string(ZELUT_BIN_DIR) + "/zelut run --pc " + pc.at("pc");
  int status = -1;
  std::string said = test::shellOutput("setsid -w " + zelut + " --png " + out.at("link.png") + " --screen " +
                                           out.at("link.txt") + " --keys A keyval </dev/null",
                                       &status);
  EXPECT_EQ(status, 3) << "keyval waits for another key: " << said;
  EXPECT_TRUE(fs::is_symlink(out.path() / "link.png"));
  EXPECT_TRUE(fs::is_symlink(out.path() / "link.txt"));
  EXPECT_EQ(test::decodePng(out.at("real.png")).width, 720);
  EXPECT_NE(out.read("real.txt").find("the hex value of the key pressed was   :  41"), std::string::npos);

  said = test::shellOutput(
      "setsid -w " + zelut + " --png /dev/stdout --keys A keyval </dev/null | cat >" + out.at("piped.png"), &status);
  EXPECT_EQ(status, 0) << said;
  EXPECT_EQ(test::decodePng(out.at("piped.png")).width, 720);
  EXPECT_TRUE(fs::is_symlink("/dev/stdout"));
}

}  // namespace
}  // namespace zel
