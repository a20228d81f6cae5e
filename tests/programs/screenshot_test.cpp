// Pictures of the PC's screen: `zelut run --png`, the drive bay's S and
// `zelut screenshot`, read back with netpbm's pngtopnm and judged cell by
// cell against the text and attribute dumps of the same run; and their
// glyphs and aspect, judged by a decoder of PNG and PSF fonts of its own
// (tests/support/picturejudge.py) against the console font they were drawn in.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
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

  // `config`, when given, is the fresh PC's config.toml.
  PictureRun(const std::string& program, const std::string& script, const std::string& options = "",
             const std::string& config = "") {
    if (!config.empty()) {
      int made = -1;
      test::shellOutput(std::string(ZELUT_BIN_DIR) + "/zelut init --pc " + pc.path().string(), &made);
      EXPECT_EQ(made, 0);
      pc.write("config.toml", config);
    }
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

constexpr char kDefaultFont[] = "/usr/share/consolefonts/default8x16.psf.gz";

// The judge's word on the picture of `run`, drawn in `font` at `aspect`
// ("square" or "4:3"); `lacking` the characters taken out of the font
// ("U+0065,U+2550"), which must be boxes.
std::string glyphJudgement(const PictureRun& run, const std::string& font, const std::string& aspect,
                           const std::string& lacking = "") {
  run.out.write("screen.txt", run.result.screen);
  run.out.write("attrs.txt", run.result.attrs);
  std::string command = std::string("python3 ") + ZELUT_SOURCE_DIR + "/tests/support/picturejudge.py " +
                        run.out.at("screen.png") + " " + run.out.at("screen.txt") + " " + run.out.at("attrs.txt") +
                        " " + font + " --aspect " + aspect + (lacking.empty() ? "" : " --lacking " + lacking);
  return test::shellOutput(command + " 2>&1");
}

// default8x16, uncompressed, with its Unicode table no longer naming `gone`
// (each moved to a private-use character), so that the font lacks them.
void writeFontWithout(const std::string& path, std::initializer_list<uint16_t> gone) {
  std::string font = test::shellOutput(std::string("gzip -dc ") + kDefaultFont);
  ASSERT_EQ(font.substr(0, 2), "\x36\x04") << "a PSF1 font";
  size_t table = 4 + (font[2] & 1 ? 512 : 256) * size_t(uint8_t(font[3]));
  uint16_t privateUse = 0xE000;
  for (uint16_t character : gone) {
    bool found = false;
    for (size_t at = table; at + 1 < font.size(); at += 2) {
      if (uint8_t(font[at]) != (character & 0xFF) || uint8_t(font[at + 1]) != character >> 8) continue;
      font[at] = char(privateUse & 0xFF);
      font[at + 1] = char(privateUse++ >> 8);
      found = true;
    }
    ASSERT_TRUE(found) << std::hex << character;
  }
  FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(std::fwrite(font.data(), 1, font.size(), file), font.size());
  ASSERT_EQ(std::fclose(file), 0);
}

// The glyphs are the console font's, read when the picture is drawn: the
// default font, and another one named in config.toml, which lacks two
// characters (a letter and a line character) that are then boxes and
// named; at both aspects, by the option and by the setting.
TEST(ScreenPicture, GlyphsAreTheFontsAtEitherAspect) {
  ZEL_REQUIRE_JUDGES("python3", "gzip");
  if (access(kDefaultFont, R_OK) != 0) ZEL_HOST_LACKS(kDefaultFont);
  test::TempDir fonts;
  writeFontWithout(fonts.at("lacking.psf"), {0x0065, 0x2550});
  struct Case {
    const char* program;
    const char* script;
    std::string settings;  // config.toml's [screenshot]
    std::string options;
    std::string font, aspect, lacking;
  };
  const std::string lacking = "font = \"" + fonts.at("lacking.psf") + "\"\n";
  const Case cases[] = {
      {"keyval", "A", "", "", kDefaultFont, "square", ""},
      {"utilmenu", "", "", "--aspect 4:3", kDefaultFont, "4:3", ""},
      {"utilmenu", "", "aspect = \"4:3\"\n", "", kDefaultFont, "4:3", ""},
      {"keyval", "A", "aspect = \"4:3\"\n", "--aspect square", kDefaultFont, "square", ""},
      {"utilmenu", "", lacking, "", fonts.at("lacking.psf"), "square", "U+0065,U+2550"},
      {"utilmenu", "", lacking + "aspect = \"4:3\"\n", "", fonts.at("lacking.psf"), "4:3", "U+0065,U+2550"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " [" + c.settings + "] " + c.options);
    PictureRun run(c.program, c.script, c.options, "[drives]\nC = \"c\"\n[screenshot]\n" + c.settings);
    ASSERT_EQ(run.result.status, 3) << run.result.errors;
    EXPECT_EQ(glyphJudgement(run, c.font, c.aspect, c.lacking), "ok\n");
    bool named =
        run.result.errors.find("lacks the code page 437 characters 65h CDh: drawn as boxes") != std::string::npos;
    EXPECT_EQ(named, !c.lacking.empty()) << run.result.errors;
  }
  // The drive bay saves such a picture all the same, and counts the boxes.
  PictureRun bay("keyval", "A{F12}s", "", "[drives]\nC = \"c\"\n[screenshot]\n" + lacking);
  ASSERT_EQ(bay.screenshots().size(), 1u);
  std::string name = bay.screenshots()[0].filename().string();
  EXPECT_NE(bay.result.screen.find("saved " + name + ", 2 characters as boxes"), std::string::npos)
      << bay.result.screen;
}

// A font that does not serve is said in words, and no picture is made; a
// setting that is no aspect is refused where it stands.
TEST(ScreenPicture, AFontThatDoesNotServeIsNamed) {
  ZEL_REQUIRE_JUDGES("gzip");
  test::TempDir fonts;
  fonts.write("text.psf", "not a font at all");
  struct Case {
    std::string settings;
    const char* said;
  };
  const Case cases[] = {
      {"font = \"" + fonts.at("none.psf.gz") + "\"", "does not serve: No such file or directory"},
      {"font = \"" + fonts.at("text.psf") + "\"", "does not serve: not a PC Screen Font"},
      {"font = \"/usr/share/consolefonts/cp850-8x14.psf.gz\"", "does not serve: its glyphs are 8 by 14 pixels"},
      {"aspect = \"16:9\"", "config.toml:21:10: bad aspect '16:9': use \"square\" or \"4:3\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    PictureRun run("keyval", "A{F12}s", "",
                   "[drives]\nC = \"c\"\n" + std::string(17, '\n') + "[screenshot]\n" + c.settings + "\n");
    EXPECT_EQ(run.result.status, 1);
    EXPECT_NE(run.result.errors.find(c.said), std::string::npos) << run.result.errors;
    EXPECT_FALSE(run.out.exists("screen.png"));
    EXPECT_TRUE(run.screenshots().empty());
    bool aspect = c.settings.rfind("aspect", 0) == 0;
    if (!aspect) EXPECT_NE(run.result.screen.find("no screenshot, the font: "), std::string::npos) << run.result.screen;
  }
  int status = -1;
  test::shellOutput(std::string(ZELUT_BIN_DIR) + "/zelut screenshot --aspect 16:9 x.png", &status);
  EXPECT_EQ(status, 2) << "an aspect of the command line that is none is a usage error";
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
