// bklarge spreads a file over 360 KB diskette images and rslarge joins the
// pieces again, headless with drive bay actions in the key script; every
// image is judged by dosfstools and mtools, every joined file by cmp.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/programs/killsweep.h"
#include "tests/programs/transferrun.h"

namespace zel {
namespace {

namespace fs = std::filesystem;
using test::Diskette;
using test::TempDir;
using test::TransferBench;
using test::TransferOutput;

constexpr int kScriptRanOut = 3;
constexpr size_t kMegabyte = 1'048'576;
constexpr char kContinue[] = " * press \"c\" to continue, or esc to stop *  ";
constexpr char kNextDiskette[] = " * insert next formatted disk, press \"c\" to continue or esc to stop ! *";
constexpr char kBklargeInputPrompt[] = " * select input drive; c, d, e, f ( or esc to stop ) :  ";

std::string insert(const Diskette& disk) { return "{insert A: " + disk.image().string() + "}"; }
std::string driveA(const Diskette& disk) { return "--drive A=" + disk.image().string(); }

// True when `cmp` finds the two files equal.
bool cmpEqual(const fs::path& a, const fs::path& b) {
  int status = -1;
  test::shellOutput("cmp '" + a.string() + "' '" + b.string() + "'", &status);
  return status == 0;
}

class LargeFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ZEL_REQUIRE_FAT_JUDGES();
    ZEL_REQUIRE_JUDGES("cmp");
  }
  void expectClean(const Diskette& disk) {
    std::string report;
    EXPECT_TRUE(disk.fsckClean(&report)) << disk.image() << "\n" << report;
  }
  TransferBench bench;
};

// A 1 MB file goes onto three diskettes, Enter at the last next-diskette
// question going on like 'c'; each piece but the last fills its diskette,
// and rslarge joins them into a file equal to the source.
TEST_F(LargeFileTest, OneMegabyteOverThreeDiskettesAndBack) {
  std::string source = test::patternBytes(kMegabyte, 21);
  bench.c.write("BIG.BIN", source);
  Diskette first, second, third;
  long capacity = test::freeBytes(first.image());
  ASSERT_GT(capacity, 300'000);
  TransferOutput run =
      bench.run("bklarge", "cbig.bin{Enter}a{Enter}" + insert(second) + "c" + insert(third) + "{Enter}", driveA(first));
  ASSERT_EQ(run.result.status, kScriptRanOut) << run.dump();
  EXPECT_TRUE(run.screenHas(kBklargeInputPrompt)) << "a new pass follows the end of file\n" << run.dump();
  std::string joined;
  for (const Diskette* disk : {&first, &second, &third}) {
    std::string piece = test::imageFile(disk->image(), "BIG.BIN");
    if (disk != &third) {
      EXPECT_EQ(static_cast<long>(piece.size()), capacity) << "a full diskette's piece";
    }
    joined += piece;
    expectClean(*disk);
  }
  EXPECT_TRUE(joined == source) << "the pieces in order are the source";

  run = bench.run("rslarge", "abig.bin{Enter}cjoined.bin{Enter}" + insert(second) + "c" + insert(third) + "c{Esc}",
                  driveA(first));
  ASSERT_EQ(run.result.status, 0) << run.dump();
  EXPECT_TRUE(cmpEqual(bench.c / "JOINED.BIN", bench.c / "BIG.BIN"));
}

// A file that fills its diskette exactly gives one piece and no question
// for another diskette; a piece given twice is appended twice.
TEST_F(LargeFileTest, ExactFitAndAPieceGivenTwice) {
  Diskette disk;
  std::string source = test::patternBytes(static_cast<size_t>(test::freeBytes(disk.image())), 4);
  bench.c.write("EXACT.BIN", source);
  TransferOutput run = bench.run("bklarge", "cexact.bin{Enter}a{Enter}", driveA(disk));
  ASSERT_EQ(run.result.status, kScriptRanOut) << run.dump();
  EXPECT_FALSE(run.screenHas(kNextDiskette)) << run.dump();
  EXPECT_TRUE(run.screenHas(kBklargeInputPrompt)) << run.dump();
  EXPECT_TRUE(test::imageFile(disk.image(), "EXACT.BIN") == source);
  EXPECT_EQ(test::freeBytes(disk.image()), 0);
  expectClean(disk);

  run = bench.run("rslarge", "aexact.bin{Enter}ctwice.bin{Enter}c{Esc}", driveA(disk));
  ASSERT_EQ(run.result.status, 0) << run.dump();
  EXPECT_TRUE(bench.c.read("TWICE.BIN") == source + source) << "nothing on the diskettes allows a check";
}

// A write-protected or empty drive at the next-diskette question ends the
// pass at the continue prompt; the complete piece and the source stay.
TEST_F(LargeFileTest, UnwritableNextDisketteLosesNothing) {
  std::string source = test::patternBytes(500'000, 8);
  bench.c.write("BIG.BIN", source);
  struct Case {
    std::string action;
    const char* message;
  };
  for (const Case& c :
       {Case{"{protect A: on}", " * disk write protected * "}, Case{"{eject A:}", " * drive not ready * "}}) {
    Diskette first, second;
    TransferOutput run =
        bench.run("bklarge", "cbig.bin{Enter}a{Enter}" + insert(second) + c.action + "c", driveA(first));
    ASSERT_EQ(run.result.status, kScriptRanOut) << run.dump();
    EXPECT_TRUE(run.screenHas(c.message)) << c.action << "\n" << run.dump();
    EXPECT_TRUE(run.screenHas("   * output file name = big.bin")) << run.dump();
    EXPECT_TRUE(run.screenHas(kContinue)) << run.dump();
    std::string piece = test::imageFile(first.image(), "BIG.BIN");
    EXPECT_EQ(static_cast<long>(piece.size()), test::freeBytes(second.image()));
    EXPECT_TRUE(source.compare(0, piece.size(), piece) == 0) << "the first piece is complete";
    EXPECT_TRUE(bench.c.read("BIG.BIN") == source);
    expectClean(first);
    expectClean(second);
  }
}

// The rest of a block that does not fit on the next diskette abandons the
// series: the output name line one empty line below the question, no DOS
// message, the continue prompt, sound diskettes.
TEST_F(LargeFileTest, RestThatDoesNotFitTheNextDiskette) {
  std::string source = test::patternBytes(400'000, 6);
  bench.c.write("BIG.BIN", source);
  Diskette first, crowded;
  crowded.addFile("FILL.BIN", test::patternBytes(static_cast<size_t>(test::freeBytes(crowded.image())) - 8'192, 2));
  TransferOutput run = bench.run("bklarge", "cbig.bin{Enter}a{Enter}" + insert(crowded) + "c", driveA(first));
  ASSERT_EQ(run.result.status, kScriptRanOut) << run.dump();
  int row = run.rowOf(kContinue);
  ASSERT_GT(row, 2) << run.dump();
  EXPECT_NE(run.screen[row - 4].find(kNextDiskette), std::string::npos) << run.dump();
  EXPECT_NE(run.screen[row - 2].find("   * output file name = big.bin  "), std::string::npos) << run.dump();
  EXPECT_FALSE(run.screenHas(" * write failure * ")) << run.dump();
  expectClean(first);
  expectClean(crowded);
}

// After the end of a piece, a diskette without it shows the DOS message
// and keeps the pieces joined so far; an output disk that fills keeps what
// was written and says so.
TEST_F(LargeFileTest, RslargeMissingPieceAndFullOutput) {
  std::string piece = test::patternBytes(300'000, 5);
  Diskette withPiece, without;
  withPiece.addFile("PART.BIN", piece);
  TransferOutput run =
      bench.run("rslarge", "apart.bin{Enter}cout.bin{Enter}" + insert(without) + "c", driveA(withPiece));
  ASSERT_EQ(run.result.status, kScriptRanOut) << run.dump();
  EXPECT_TRUE(run.screenHas(" * file not found * ")) << run.dump();
  EXPECT_TRUE(run.screenHas("   * input file name = part.bin")) << run.dump();
  EXPECT_TRUE(run.screenHas(" * press \"c\" to continue, or esc to stop :  ")) << run.dump();
  EXPECT_TRUE(bench.c.read("OUT.BIN") == piece);

  Diskette smallDisk;
  run = bench.run("rslarge", "apart.bin{Enter}cout.bin{Enter}c",
                  driveA(withPiece) + " --drive C=" + smallDisk.image().string());
  ASSERT_EQ(run.result.status, kScriptRanOut) << run.dump();
  EXPECT_TRUE(run.screenHas(" * ran out of space on output !!!!!! *")) << run.dump();
  std::string kept = test::imageFile(smallDisk.image(), "OUT.BIN");
  EXPECT_GT(kept.size(), piece.size());
  EXPECT_TRUE((piece + piece).compare(0, kept.size(), kept) == 0);
  expectClean(smallDisk);
}

// The end-of-piece dialogue, line by line at column 3 one blank line
// apart, on the program's framed background.
TEST_F(LargeFileTest, EndOfPieceDialogue) {
  Diskette disk;
  disk.addFile("PART.BIN", test::patternBytes(1'000, 3));
  TransferOutput run = bench.run("rslarge", "apart.bin{Enter}cout.bin{Enter}", driveA(disk));
  ASSERT_EQ(run.result.status, kScriptRanOut) << run.dump();
  const char* lines[] = {" *  End of file on input diskette file. ", " *  Remove this diskette and put the ",
                         " *  next diskette in input drive. ", " *  Then press \"c\" to continue. ",
                         " *  Or if there are no more diskettes, press Esc to stop !  "};
  constexpr size_t kColumn3 = 5;  // after the frame's "│" (three bytes of UTF-8) and two blanks
  for (int index = 0; index < 5; ++index)
    EXPECT_EQ(run.screen.at(2 + 2 * index).find(lines[index]), kColumn3) << index << "\n" << run.dump();
  std::vector<std::string> attrs = test::dumpLines(run.result.attrs);
  ASSERT_EQ(attrs.size(), 25u);
  EXPECT_EQ(attrs[0].substr(0, 2), "5F");
  EXPECT_EQ(attrs[2].substr(6, 2), "6E");
}

// A damaged sector on the output diskette: the write failure with the
// output's name line and two blanks, the continue prompt; Esc at the
// next-diskette question ends the program with the pieces in place.
TEST_F(LargeFileTest, WriteFailureAndEscAtTheNextDiskette) {
  std::string source = test::patternBytes(200'000, 15);
  bench.c.write("BIG.BIN", source);
  Diskette damaged;
  std::ofstream(damaged.image().string() + ".bad") << "300\n";
  TransferOutput run = bench.run("bklarge", "cbig.bin{Enter}a{Enter}", driveA(damaged));
  ASSERT_EQ(run.result.status, kScriptRanOut) << run.dump();
  int row = run.rowOf(" * write failure * ");
  ASSERT_GT(row, 0) << run.dump();
  EXPECT_NE(run.screen.at(row + 2).find("  * output file name = big.bin  "), std::string::npos) << run.dump();
  EXPECT_TRUE(run.screenHas(kContinue)) << run.dump();
  EXPECT_TRUE(bench.c.read("BIG.BIN") == source);

  std::string bigger = test::patternBytes(500'000, 16);
  bench.c.write("BIG.BIN", bigger);
  Diskette first;
  run = bench.run("bklarge", "cbig.bin{Enter}a{Enter}{Esc}", driveA(first));
  ASSERT_EQ(run.result.status, 0) << run.dump();
  std::string piece = test::imageFile(first.image(), "BIG.BIN");
  EXPECT_GT(piece.size(), 300'000u);
  EXPECT_TRUE(bigger.compare(0, piece.size(), piece) == 0);
  expectClean(first);
}

// Killed before any of its writes, bklarge leaves a sound diskette whose
// piece, if any, is the start of the source; the source is untouched.
TEST_F(LargeFileTest, KillAtAnyWriteLeavesASoundDiskette) {
  std::string source = test::patternBytes(200'000, 17);
  bench.c.write("BIG.BIN", source);
  Diskette disk;
  for (test::DisketteKind kind : {test::DisketteKind::Raw, test::DisketteKind::ImageDisk}) {
    SCOPED_TRACE(test::kindName(kind));
    TempDir work;
    auto pieceIsAPrefix = [&source](const fs::path& image) -> std::string {
      std::string piece = test::imageFile(image, "BIG.BIN");
      return source.compare(0, piece.size(), piece) == 0 ? "" : "the piece is not the source's start\n";
    };
    test::KillSweep sweep =
        test::sweepKills("bklarge", "cbig.bin{Enter}a{Enter}", test::diskette(disk.image(), kind, work), work, false,
                         2000, pieceIsAPrefix, {"--drive", "C=" + bench.c.path().string()});
    EXPECT_GT(sweep.killed, 5);
    EXPECT_EQ(sweep.failures, "");
    ASSERT_FALSE(sweep.finished.empty());
    EXPECT_TRUE(test::imageFile(sweep.finished, "BIG.BIN") == source);
    EXPECT_TRUE(bench.c.read("BIG.BIN") == source);
  }
}

// A host file past 4 GB - 1 bytes (sparse, 5 GB) is refused at its open in
// words, with its name line and the continue prompt: nothing is copied and
// nothing asks for a diskette. A file of exactly 4 GB - 1 bytes opens.
TEST(LargeFileHost, AFileOverFourGigabytesIsRefusedAtItsOpen) {
  struct Case {
    const char* program;
    const char* keys;
    const char* nameLine;
    const char* prompt;
  };
  const Case cases[] = {
      {"bklarge", "chuge.bin{Enter}", " * input file name = huge.bin", kContinue},
      {"filecm", "chuge.bin{Enter}", " * input path name = huge.bin", " * press 'c' to continue, or esc to stop : "},
      {"txtconv", "chuge.bin{Enter}", " * input file name = huge.bin", " * press \"c\" to continue, or esc to stop *"},
  };
  TransferBench bench;
  fs::path huge = bench.c.path() / "HUGE.BIN";
  std::ofstream(huge).close();
  fs::resize_file(huge, (uint64_t{1} << 32) + 1'000'000);
  Diskette disk;
  std::string before = disk.bytes();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    TransferOutput run = bench.run(c.program, c.keys, driveA(disk));
    ASSERT_EQ(run.result.status, kScriptRanOut) << run.dump();
    int row = run.rowOf(" * file too large for dos * ");
    ASSERT_GT(row, 0) << run.dump();
    EXPECT_NE(run.screen.at(row + 2).find(c.nameLine), std::string::npos) << run.dump();
    EXPECT_NE(run.screen.at(row + 4).find(c.prompt), std::string::npos) << run.dump();
  }
  EXPECT_TRUE(disk.bytes() == before) << "nothing written";

  fs::resize_file(huge, (uint64_t{1} << 32) - 1);
  TransferOutput largest = bench.run("bklarge", "chuge.bin{Enter}{Esc}", driveA(disk));
  EXPECT_EQ(largest.result.status, 0) << "the largest DOS file opens\n" << largest.dump();
}

// Without room for the work buffer, the programs that need it say how much
// memory there is on the caller's screen and end at a key; txtconv needs
// none.
TEST(LargeFileMemory, ShortageOfMemory) {
  struct Case {
    const char* program;
    bool needsBuffer;
  };
  for (const Case& c : {Case{"bklarge", true}, Case{"rslarge", true}, Case{"filecm", true}, Case{"txtconv", false}}) {
    TransferBench bench;
    bench.configure("[memory]\nfree_bytes = 40000\n");
    TransferOutput run = bench.run(c.program, "");
    EXPECT_EQ(run.result.status, kScriptRanOut) << c.program << "\n" << run.dump();
    EXPECT_EQ(run.screenHas("* only this much free memory available =  40000, code = 08"), c.needsBuffer)
        << c.program << "\n"
        << run.dump();
    TransferOutput ended = bench.run(c.program, c.needsBuffer ? "x" : "{Esc}");
    EXPECT_EQ(ended.result.status, 0) << c.program << "\n" << ended.dump();
  }
}

}  // namespace
}  // namespace zel
