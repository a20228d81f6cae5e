// recedit runs headless through `zelut run`: the records it shows and the
// files it patches, judged by cmp, mtools and fsck.fat, with write
// protection, a media change between keys, a full disk, a write that fails
// half-way and kills at every write.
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

constexpr char kRecordPrompt[] = " valid key-ins: n = next screen, p = prev screen, m = modify, c = cancel  ";
constexpr char kReceditContinue[] = " * press \"c\" to continue, esc to stop :  ";

// The bytes that differ as cmp -l lists them: (offset from 0, new byte).
std::vector<std::pair<long, int>> cmpChanges(const fs::path& before, const fs::path& after) {
  std::vector<std::pair<long, int>> changes;
  std::string out = shellOutput("cmp -l " + quoted(before.string()) + " " + quoted(after.string()));
  for (const std::string& line : test::dumpLines(out)) {
    long offset = 0;
    int was = 0, now = 0;
    if (std::sscanf(line.c_str(), "%ld %o %o", &offset, &was, &now) == 3) changes.emplace_back(offset - 1, now);
  }
  return changes;
}

class ReceditTest : public ::testing::Test {
 protected:
  void SetUp() override { ZEL_REQUIRE_JUDGES("cmp"); }
};

TEST_F(ReceditTest, ShowsLinesOfABlockAndStepsThroughTheFile) {
  FilePc pc;
  pc.write("TEN.BIN", "0123456789");
  pc.write("S64.BIN", std::string(64, 'A'));
  std::string bytes = randomBytes(400, 3);
  pc.write("R400.BIN", bytes);

  Screen ten = pc.run("recedit", "cten.bin{Enter}");
  ASSERT_EQ(ten.result.status, 3) << ten.result.errors;
  EXPECT_EQ(ten.text(1, 3, 28), "       0 1 2 3 4 5 6 7 8 9  ");
  EXPECT_EQ(ten.text(2, 3, 28), " 0000  30313233343536373839 ");
  EXPECT_EQ(ten.text(4, 3, 74), kRecordPrompt);
  Screen tenEnd = pc.run("recedit", "cten.bin{Enter}n");
  EXPECT_EQ(tenEnd.text(2, 3, 16), " * end of file *");
  EXPECT_EQ(tenEnd.text(6, 3, 41), kReceditContinue);

  Screen s64 = pc.run("recedit", "cs64.bin{Enter}");
  std::string hexA;
  for (int n = 0; n < 32; ++n) hexA += "41";
  EXPECT_EQ(s64.text(5, 3, 71), " 0020  " + hexA);
  EXPECT_EQ(s64.text(7, 3, 10), std::string(10, ' '));
  EXPECT_EQ(s64.text(8, 3, 8), " 0040   ") << "a third line with its offset only";
  EXPECT_EQ(s64.text(10, 3, 74), kRecordPrompt);

  auto hexOf = [&](size_t at, size_t count) {
    std::string hex;
    for (size_t n = at; n < at + count; ++n) {
      char digits[3];
      std::snprintf(digits, sizeof(digits), "%02X", static_cast<uint8_t>(bytes[n]));
      hex += digits;
    }
    return hex;
  };
  // p on the first block stays on it; n, n: the third block holds 16 bytes;
  // p goes back; m shows the same block again.
  struct Step {
    const char* keys;
    size_t shown;
  };
  for (const Step& step : {Step{"p", 0}, Step{"nn", 384}, Step{"nnp", 192}, Step{"nm", 192}}) {
    Screen run = pc.run("recedit", std::string("cr400.bin{Enter}") + step.keys);
    size_t count = std::min<size_t>(32, 400 - step.shown);
    EXPECT_EQ(run.text(2, 3, 7 + 2 * static_cast<int>(count)), " 0000  " + hexOf(step.shown, count)) << step.keys;
  }
  Screen last = pc.run("recedit", "cr400.bin{Enter}nn");
  EXPECT_EQ(last.text(4, 3, 74), kRecordPrompt) << "16 bytes: one line";
  Screen end = pc.run("recedit", "cr400.bin{Enter}nnn");
  EXPECT_EQ(end.text(2, 3, 16), " * end of file *");
  Screen next = pc.run("recedit", "cr400.bin{Enter}nnnccr400.bin{Enter}");
  EXPECT_EQ(next.text(2, 3, 71), " 0000  " + hexOf(0, 32)) << "a new file starts at its first block";
  Screen cancelled = pc.run("recedit", "cr400.bin{Enter}c");
  EXPECT_EQ(cancelled.result.status, 0) << "c closes the file and ends";
  EXPECT_EQ(test::fileBytes(pc.file("R400.BIN")), bytes);
}

// Each entry against the file before it: cmp lists exactly the bytes the
// entry changes, and the length stays.
TEST_F(ReceditTest, ModificationsChangeExactlyTheirBytes) {
  struct Case {
    const char* keys;  // after the file name
    std::vector<std::pair<long, int>> changes;
  };
  std::vector<std::pair<long, int>> sixteen, cut;
  for (int n = 0; n < 16; ++n) sixteen.emplace_back(0x10 + n, 0x60 + n);
  for (int n = 0; n < 8; ++n) cut.emplace_back(192 + 0xB8 + n, 0xA0 + n);
  const Case cases[] = {
      {"m20:41,42{Enter}", {{0x20, 0x41}, {0x21, 0x42}}},
      {"m20:4,1{Enter}", {{0x20, 0x41}}},
      {"m2A:41{Enter}", {}},                                       // an upper-case digit drops the entry
      {"m20:4A,1B,c{Enter}", {{0x20, 0x41}}},                      // upper-case digits skipped, the odd one left
      {"m20:{Enter}", {}},                                         // no byte at all
      {"m10:606162636465666768696a6b6c6d6e6f70{Enter}", sixteen},  // the 17th byte left out
      {"nmb8:a0a1a2a3a4a5a6a7a8a9{Enter}", cut},                   // cut at the block's end
      {"nnm00:ff{Enter}", {{384, 0xFF}}},                          // the short last block
  };
  for (const Case& c : cases) {
    FilePc pc;
    std::string bytes = randomBytes(400, 11);
    pc.write("F.BIN", bytes);
    pc.write("BEFORE", bytes);
    Screen run = pc.run("recedit", std::string("cf.bin{Enter}") + c.keys);
    EXPECT_EQ(run.result.status, 3) << c.keys << "\n" << run.result.errors;
    EXPECT_EQ(fs::file_size(pc.file("F.BIN")), 400u) << c.keys;
    std::vector<std::pair<long, int>> expected;
    for (auto change : c.changes)
      if (static_cast<uint8_t>(bytes[change.first]) != change.second) expected.push_back(change);
    EXPECT_EQ(cmpChanges(pc.file("BEFORE"), pc.file("F.BIN")), expected) << c.keys;
  }
  FilePc pc;
  pc.write("F.BIN", std::string(64, '\0'));
  Screen shown = pc.run("recedit", "cf.bin{Enter}m20:41,42{Enter}");
  EXPECT_EQ(shown.text(5, 3, 7 + 6), " 0020  414200") << "the block read again with its new bytes";
  EXPECT_EQ(shown.text(4, 3, 7 + 4), "       A B ");
  EXPECT_EQ(shown.text(10, 3, 74), kRecordPrompt);
  Screen dropped = pc.run("recedit", "cf.bin{Enter}mXY{Enter}");
  EXPECT_TRUE(dropped.shows(" * drive ? - a, b, c, d, e, or f - press esc to stop :  ")) << "a new pass";
  Screen refused = pc.run("recedit", "c" + std::string(30, 'n') + "{Enter}");
  EXPECT_TRUE(refused.shows(" * file name too long - at most 29 characters *")) << refused.result.screen;
  EXPECT_TRUE(refused.shows(kReceditContinue));
}

// A diskette in A: holding F.BIN (400 bytes), judged by mtools.
class ReceditDiskette {
 public:
  explicit ReceditDiskette(const std::string& bytes) {
    disk_.addFile("F.BIN", bytes);
    disk_.addFile("RO.BIN", bytes);
    shellOutput("mattrib -i " + quoted(disk_.image().string()) + " +r ::RO.BIN");
  }
  test::Diskette& disk() { return disk_; }
  const test::Diskette& disk() const { return disk_; }
  std::string file(const std::string& name) const {
    return shellOutput("mcopy -n -i " + quoted(disk_.image().string()) + " ::" + name + " -");
  }

 private:
  test::Diskette disk_;
};

class ReceditWriteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ZEL_REQUIRE_FAT_JUDGES();
    ZEL_REQUIRE_JUDGES("cmp");
  }
};

TEST_F(ReceditWriteTest, ReadOnlyFilesAndWriteProtectedDiskettesAreLeftAlone) {
  std::string bytes = randomBytes(400, 5);
  ReceditDiskette a(bytes);
  FilePc pc;
  std::string drive = "--drive A=" + a.disk().image().string();
  Screen readOnly = pc.run("recedit", "aro.bin{Enter}", drive);
  int denied = readOnly.rowOf(" * access denied  * ");
  ASSERT_GT(denied, 0) << readOnly.result.screen;
  EXPECT_EQ(readOnly.text(denied + 2, 3, 21), " * file name = ro.bin") << "one blank line lower, at column 3";
  EXPECT_TRUE(readOnly.shows(kReceditContinue));

  // DOS refuses to open a file for writing on a write-protected diskette.
  std::string image = a.disk().bytes();
  Screen protectedRun = pc.run("recedit", "af.bin{Enter}", drive + ":ro");
  int refused = protectedRun.rowOf(" * disk write protected * ");
  ASSERT_GT(refused, 0) << protectedRun.result.screen;
  EXPECT_EQ(protectedRun.text(refused + 2, 3, 20), " * file name = f.bin");
  EXPECT_TRUE(protectedRun.shows(kReceditContinue));
  EXPECT_EQ(a.disk().bytes(), image) << "nothing written";
}

// The diskette changed between the record prompt and the modification:
// the write fails and reaches neither diskette.
TEST_F(ReceditWriteTest, AMediaChangeBetweenKeysWritesNeitherDiskette) {
  std::string bytes = randomBytes(400, 5);
  ReceditDiskette first(bytes), second(randomBytes(400, 6));
  std::string firstImage = first.disk().bytes(), secondImage = second.disk().bytes();
  FilePc pc;
  Screen run = pc.run("recedit", "af.bin{Enter}{insert A: " + second.disk().image().string() + "}m20:41{Enter}",
                      "--drive A=" + first.disk().image().string());
  ASSERT_EQ(run.result.status, 3) << run.result.errors;
  // The message of code 22h (invalid disk change), the name, the prompt:
  // the last lines of the screen, which scrolled up under them.
  EXPECT_EQ(run.text(20, 3, 25), " * invalid disk change * ") << run.result.screen;
  EXPECT_EQ(run.text(22, 3, 22), " * file name = f.bin  ");
  EXPECT_EQ(run.text(24, 3, 41), kReceditContinue);
  EXPECT_EQ(first.disk().bytes(), firstImage);
  EXPECT_EQ(second.disk().bytes(), secondImage);
}

// On a diskette with no free cluster the patch goes in place: the file
// keeps its length and only its bytes change; fsck.fat finds nothing.
TEST_F(ReceditWriteTest, AFullDisketteTakesThePatchInPlace) {
  std::string bytes = randomBytes(400, 5);
  ReceditDiskette a(bytes);
  std::string free = shellOutput("mdir -i " + quoted(a.disk().image().string()) + " ::");
  std::smatch match;
  ASSERT_TRUE(std::regex_search(free, match, std::regex("([0-9 ]+) bytes free"))) << free;
  std::string digits = match[1];
  digits.erase(std::remove(digits.begin(), digits.end(), ' '), digits.end());
  test::Diskette& disk = a.disk();
  disk.addFile("FILLER", std::string(std::stoul(digits), 'f'));
  ASSERT_NE(shellOutput("mdir -i " + quoted(disk.image().string()) + " ::").find(" 0 bytes free"), std::string::npos);
  FilePc pc;
  Screen run = pc.run("recedit", "af.bin{Enter}nm10:41,42{Enter}", "--drive A=" + disk.image().string());
  ASSERT_EQ(run.result.status, 3) << run.result.errors;
  EXPECT_EQ(run.text(2, 3, 7 + 2 * 18).substr(7 + 32), "4142") << "the block shown again, changed";
  std::string now = a.file("F.BIN");
  ASSERT_EQ(now.size(), 400u);
  std::string expected = bytes;
  expected[192 + 0x10] = 0x41;
  expected[192 + 0x11] = 0x42;
  EXPECT_EQ(now, expected);
  std::string report;
  EXPECT_TRUE(disk.fsckClean(&report)) << report;
}

// A write that fails half-way (the host's file-size limit falls inside the
// block): the failure is reported, never a success, and the file keeps its
// length.
TEST_F(ReceditWriteTest, AWriteThatFailsHalfWayIsReportedAndKeepsTheLength) {
  FilePc pc;
  const uint64_t limitBytes = 64 * 1024;              // past the machine record and its key script
  const uint64_t blockAt = (limitBytes / 192) * 192;  // the block that holds the limit
  ASSERT_LT(blockAt, limitBytes);
  std::string bytes = randomBytes(static_cast<size_t>(limitBytes + 1000), 9);
  pc.write("BIG.BIN", bytes);
  std::string script =
      "cbig.bin{Enter}" + repeated("n", static_cast<int>(blockAt / 192)) + "m00:" + std::string(64, '0') + "{Enter}";
  rlimit previous{};
  getrlimit(RLIMIT_FSIZE, &previous);
  rlimit limit = previous;
  limit.rlim_cur = std::min<rlim_t>(limitBytes, previous.rlim_max);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  Screen run = pc.run("recedit", script);
  setrlimit(RLIMIT_FSIZE, &previous);
  ASSERT_EQ(run.result.status, 3) << run.result.errors;
  EXPECT_TRUE(run.shows(" * bytes written not equal to bytes read *")) << run.result.screen;
  EXPECT_TRUE(run.shows(" * file name = big.bin  ")) << run.result.screen;
  EXPECT_TRUE(run.shows(kReceditContinue)) << run.result.screen;
  EXPECT_FALSE(run.shows(kRecordPrompt)) << "no success shown";
  EXPECT_EQ(fs::file_size(pc.file("BIG.BIN")), bytes.size());
  std::string now = test::fileBytes(pc.file("BIG.BIN"));
  EXPECT_EQ(now.substr(0, blockAt), bytes.substr(0, blockAt));
  EXPECT_EQ(now.substr(blockAt, 16), std::string(16, '\0')) << "the part before the limit went to the file";
  EXPECT_EQ(now.substr(limitBytes), bytes.substr(limitBytes)) << "nothing past the limit";
}

// Killed before each of its writes: the image is never damaged and the
// file keeps its length.
TEST_F(ReceditWriteTest, AKillAtEveryWriteLeavesTheFileWhole) {
  std::string bytes = randomBytes(400, 5);
  ReceditDiskette a(bytes);
  test::TempDir work;
  test::KillSweep sweep = test::sweepKills("recedit", "af.bin{Enter}m20:41,42{Enter}c", a.disk().image(), work);
  EXPECT_GE(sweep.killed, 1);
  EXPECT_EQ(sweep.failures, "");
  EXPECT_EQ(sweep.finishedStatus, 0);
  std::string after = shellOutput("mcopy -n -i " + quoted(sweep.finished.string()) + " ::F.BIN -");
  std::string expected = bytes;
  expected[0x20] = 0x41;
  expected[0x21] = 0x42;
  EXPECT_EQ(after, expected);
  for (int n = 1; n <= sweep.killed; ++n) {
    fs::path image = work.path() / ("kill" + std::to_string(n) + ".img");
    if (!fs::exists(image)) continue;
    std::string killed = shellOutput("mcopy -n -i " + quoted(image.string()) + " ::F.BIN -");
    EXPECT_EQ(killed.size(), 400u) << "kill " << n;
  }
}

}  // namespace
}  // namespace zel
