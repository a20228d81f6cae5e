// The drive bay, opened with F12 in headless runs of keyval: what it shows,
// what it changes, and that the program gets its screen back and never
// sees the key.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/programs/diskette.h"
#include "tests/support/testpc.h"

namespace zel {
namespace {

struct BayRun {
  test::TempDir pc;
  test::RunResult result;
  explicit BayRun(const std::string& script) { run(script); }
  void run(const std::string& script) {
    result = test::runZelut("--pc " + pc.path().string() + " --clock \"1999-12-31 23:59:07\" --keys '" + script +
                            "' keyval");
  }
  // The text of bay row `row` (a drive row is 7 + drive).
  std::string row(int index) const { return test::dumpLines(result.screen).at(index); }
  bool shows(const std::string& text) const { return result.screen.find(text) != std::string::npos; }
};

TEST(DriveBay, ClosingGivesTheProgramItsScreenBack) {
  BayRun plain("A");
  for (const char* script : {"{F12}{Esc}A", "{F12}{F12}A", "{F12}{Down}{Down}{F12}{F12}{Esc}A"}) {
    BayRun bay(script);
    EXPECT_EQ(bay.result.status, 3) << script;
    EXPECT_EQ(bay.result.screen, plain.result.screen) << script << ": keyval saw only A, on its own screen";
    EXPECT_EQ(bay.result.attrs, plain.result.attrs) << script;
  }
  BayRun open("{F12}");
  EXPECT_TRUE(open.shows(" Drive bay ")) << open.result.screen;
  EXPECT_NE(open.result.errors.find("waiting for the drive bay"), std::string::npos) << open.result.errors;
  EXPECT_NE(open.row(7).find("A:  diskette    disk1.img"), std::string::npos) << open.row(7);
  EXPECT_NE(open.row(9).find("C:  folder      " + (open.pc.path() / "c").string()), std::string::npos) << open.row(9);
  EXPECT_NE(open.row(10).find("D:  -"), std::string::npos);
}

// Keys in either case: A to F choose a drive, I N X P act on it.
TEST(DriveBay, ChangesTheDiskettes) {
  struct Case {
    const char* script;
    int row;
    const char* shows;
  };
  const Case cases[] = {
      {"{F12}x", 7, "A:  diskette    (empty)"},
      {"{F12}X", 7, "A:  diskette    (empty)"},
      {"{F12}{Down}p", 8, "disk2.img                       protected"},
      {"{F12}bP", 8, "disk2.img                       protected"},
      {"{F12}{Down}pp", 8, "disk2.img                                   "},
      {"{F12}bxai{Down}{Enter}", 7, "A:  diskette    disk2.img"},
      {"{F12}i{Down}{Enter}", 16, "is in drive B: already"},
      {"{F12}I{Esc}", 7, "A:  diskette    disk1.img"},
      {"{F12}Bn{Enter}", 8, "B:  diskette    new1.img"},
      {"{F12}n", 8, " 360 KB, formatted (label Formatted)"},
      {"{F12}n{Esc}", 7, "A:  diskette    disk1.img"},
      {"{F12}ex", 16, "only the diskettes in A: and B: change here"},
      {"{F12}xp", 16, "there is no diskette to write-protect"},
      {"{F12}", 13, "LPT1: file        lpt1.prn"},
      {"{F12}l", 13, "lpt1.prn                      offline"},
      {"{F12}L", 16, "LPT1 is offline (status 08h)"},
      {"{F12}ll", 16, "LPT1 is back online"},
  };
  for (const Case& c : cases) {
    BayRun bay(c.script);
    EXPECT_NE(bay.row(c.row).find(c.shows), std::string::npos) << c.script << "\n" << bay.result.screen;
  }
  BayRun made("{F12}n{Enter}");
  EXPECT_TRUE(std::filesystem::exists(made.pc.path() / "diskettes" / "new1.img"));
  EXPECT_TRUE(made.shows("a new diskette, new1.img, is in A:"));
  EXPECT_EQ(test::fileBytes(made.pc.path() / "diskettes" / "new1.img"), "") << "never formatted";
  BayRun formatted("{F12}n{Down}{Enter}");
  EXPECT_TRUE(formatted.shows("a formatted diskette, new1.img, is in A:")) << formatted.result.screen;
  BayRun leftAlone("{F12}n{Esc}");
  EXPECT_FALSE(std::filesystem::exists(leftAlone.pc.path() / "diskettes" / "new1.img"));
  BayRun help("{F12}");
  EXPECT_TRUE(help.shows("Up/Down or A-F: drive    I insert    N new    X eject")) << help.result.screen;
  EXPECT_TRUE(help.shows("P protect  L printer off/online  S screenshot  Esc/F12: back")) << help.result.screen;
}

// The printer line names each kind of LPT1 as config.toml sets it.
TEST(DriveBay, ShowsThePrintersKind) {
  struct Case {
    const char* settings;
    const char* shows;
  };
  const Case cases[] = {
      {"command = \"lp -d office\"", "LPT1: command     lp -d office"},
      {"kind = \"queue\"", "LPT1: queue       (the system's default)"},
      {"queue = \"office\"", "LPT1: queue       office"},
      {"kind = \"pdf\"\npaper = \"letter\"", "/prints/ letter"},
      {"status = 0x28", "LPT1: simulated"},
  };
  for (const Case& c : cases) {
    test::TempDir pc;
    pc.write("config.toml", std::string("[printer]\n") + c.settings + "\n");
    test::RunResult bay = test::runZelut("--pc " + pc.path().string() + " --keys '{F12}' keyval");
    std::string row = test::dumpLines(bay.screen).at(13);
    EXPECT_NE(row.find(c.shows), std::string::npos) << c.settings << "\n" << row;
  }
}

// What the bay changes lasts, as the same change made with the zelut
// command does; write protection goes with the diskette into another
// drive, and a new diskette made in a drive that held a protected one is
// not protected.
TEST(DriveBay, ChangesLastAndProtectionGoesWithTheDiskette) {
  BayRun bay("{F12}bp{Esc}");
  std::string config = test::fileBytes(bay.pc.path() / "config.toml");
  EXPECT_NE(config.find("\"diskettes/disk2.img\" = true"), std::string::npos) << config;
  bay.run("{F12}i{Down}{Enter}{Esc}");  // disk2.img into A: as well
  std::string status = test::shellOutput(std::string(ZELUT_BIN_DIR) + "/zelut status --pc " + bay.pc.path().string());
  std::string disk2 = (bay.pc.path() / "diskettes" / "disk2.img").string();
  EXPECT_NE(status.find("A:  diskette  " + disk2 + "  (write-protected)"), std::string::npos) << status;
  EXPECT_NE(status.find("B:  diskette  " + disk2 + "  (write-protected)"), std::string::npos) << status;
  bay.run("{F12}bn{Enter}{Esc}");
  status = test::shellOutput(std::string(ZELUT_BIN_DIR) + "/zelut status --pc " + bay.pc.path().string());
  std::string made = (bay.pc.path() / "diskettes" / "new1.img").string();
  EXPECT_NE(status.find("B:  diskette  " + made + "\n"), std::string::npos) << status;
  bay.run("{F12}x{Esc}");
  status = test::shellOutput(std::string(ZELUT_BIN_DIR) + "/zelut status --pc " + bay.pc.path().string());
  EXPECT_NE(status.find("A:  diskette  (empty)"), std::string::npos) << status;
}

}  // namespace
}  // namespace zel
