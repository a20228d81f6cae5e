// What lptext, lpany and recedit do alike when a read fails: a damaged
// sector, a diskette changed between two blocks.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "tests/programs/diskette.h"
#include "tests/programs/fileprintrun.h"
#include "tests/programs/killsweep.h"
#include "tests/support/judges.h"

namespace zel {
namespace {

using namespace fileprinttest;

// A damaged sector under a file, and the diskette changed between two
// blocks: each reading program reports the failure in its panel and goes
// on to its prompt.
TEST(ReadFailures, DamagedSectorsAndAMediaChangeAreReported) {
  ZEL_REQUIRE_FAT_JUDGES();
  test::Diskette damaged, changed, other;
  damaged.addFile("F.TXT", std::string(3000, 'd'));
  // mkfs.fat's 360 KB layout: the data area, cluster 2 of the first file,
  // starts at sector 12; its second cluster (sectors 14, 15) is damaged.
  std::ofstream(damaged.image().string() + ".bad") << "14\n";
  changed.addFile("F.TXT", randomBytes(1000, 4));
  other.addFile("F.TXT", randomBytes(1000, 8));
  FilePc pc;
  std::string drive = "--drive A=" + damaged.image().string();
  Screen text = pc.run("lptext", "af.txt{Enter}l", drive);
  EXPECT_EQ(text.text(3, 3, 17), "* read failure * ") << text.result.screen;
  EXPECT_EQ(text.text(5, 3, 19), "* file name = f.txt");
  EXPECT_EQ(text.text(7, 5, 40), kLptextPagePrompt);
  Screen any = pc.run("lpany", "af.txt{Enter}l" + repeated("{Enter}", 4), drive);  // block 5 holds byte 1024
  EXPECT_EQ(any.text(3, 3, 17), "* read failure * ") << any.result.screen;
  EXPECT_EQ(any.text(5, 3, 19), "* file name = f.txt");
  Screen record = pc.run("recedit", "af.txt{Enter}" + repeated("n", 5), drive);
  EXPECT_TRUE(record.shows(" * read failure * ")) << record.result.screen;
  EXPECT_TRUE(record.shows(" * file name = f.txt"));

  // lpany reads its second block from the diskette put in after the first.
  Screen swapped = pc.run("lpany", "af.txt{Enter}l{insert A: " + other.image().string() + "}{Enter}",
                          "--drive A=" + changed.image().string());
  EXPECT_EQ(swapped.text(3, 3, 24), "* invalid disk change * ") << "code 22h: " << swapped.result.screen;
  EXPECT_EQ(swapped.text(5, 3, 19), "* file name = f.txt");
  EXPECT_EQ(swapped.text(7, 3, 40), kLpanyContinue);
}

}  // namespace
}  // namespace zel
