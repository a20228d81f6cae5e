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

TEST(DriveBay, ChangesTheDiskettes) {
  struct Case {
    const char* script;
    int row;
    const char* shows;
  };
  const Case cases[] = {
      {"{F12}e", 7, "A:  diskette    (empty)"},
      {"{F12}{Down}p", 8, "disk2.img                       protected"},
      {"{F12}{Down}pp", 8, "disk2.img                                   "},
      {"{F12}i{Down}{Enter}", 7, "A:  diskette    disk2.img"},
      {"{F12}i{Esc}", 7, "A:  diskette    disk1.img"},
      {"{F12}Bn", 8, "B:  diskette    new1.img"},
      {"{F12}Ce", 16, "only the diskettes in A: and B: change here"},
  };
  for (const Case& c : cases) {
    BayRun bay(c.script);
    EXPECT_NE(bay.row(c.row).find(c.shows), std::string::npos) << c.script << "\n" << bay.result.screen;
  }
  BayRun made("{F12}n");
  EXPECT_TRUE(std::filesystem::exists(made.pc.path() / "diskettes" / "new1.img"));
  EXPECT_TRUE(made.shows("a new diskette, new1.img, is in A:"));
}

}  // namespace
}  // namespace zel
