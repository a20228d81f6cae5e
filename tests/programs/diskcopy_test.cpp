// dskcopy, dskcomp and fmtcopy run headless on 360 KB images made and
// judged by dosfstools and mtools; damaged sectors come from "IMAGE.bad".
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/programs/diskette.h"
#include "tests/support/testpc.h"

namespace zel {
namespace {

namespace fs = std::filesystem;
using test::Diskette;
using test::TempDir;

constexpr size_t kImageBytes = 368'640;
constexpr size_t kBatchBytes = 46'080;  // five cylinders

constexpr char kCopyDone[] = " * successful disk copy ! more ? ( y or n ) :  ";
constexpr char kCopyFailed[] = " * un - successful disk copy ! more ? ( y or n ) :  ";
constexpr char kFormatCopyFailed[] = " * un - successful disk copy ! more ? ( y or n :  ) ";
constexpr char kCompareDone[] = " * successful disk compare ! more ? ( y or n ) ";
constexpr char kCompareFailed[] = " * un - successful disk compare ! more ? ( y or n ) ";
constexpr char kInputQuestion[] = " * select input drive ( a or b ) or esc to stop :  ";

// Deterministic bytes that differ from cylinder to cylinder.
std::string patternBytes(size_t count, unsigned seed) {
  std::string bytes(count, '\0');
  for (size_t index = 0; index < count; ++index) {
    seed = seed * 1103515245u + 12345u;
    bytes[index] = static_cast<char>(seed >> 16);
  }
  return bytes;
}

std::string readBytes(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

void writeBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Lists damaged logical sectors beside the image.
void damage(const fs::path& image, const std::string& sectors) {
  std::ofstream(image.string() + ".bad") << sectors << "\n";
}

// A source diskette with a label, small files and a file over most of its
// data area, and an output diskette formatted with other contents.
struct DiskettePair {
  Diskette source{"SOURCE"};
  Diskette output{"OUTPUT"};
  DiskettePair() {
    source.addFile("READ.ME", "read me\r\n");
    source.addFile("BIG.BIN", patternBytes(300'000, 7));
    output.addFile("OLD.TXT", "old");
  }
};

struct ProgramOutput {
  test::RunResult result;
  std::vector<std::string> screen;
  bool rowHas(int row, const std::string& text) const { return screen.at(row).find(text) != std::string::npos; }
  bool screenHas(const std::string& text) const {
    for (const std::string& row : screen)
      if (row.find(text) != std::string::npos) return true;
    return false;
  }
  std::string dump() const { return result.screen + result.errors; }
};

// One PC folder for the runs of a test; its config.toml may limit memory.
class CopyPc {
 public:
  // The PC's whole config.toml: drives not named there are empty.
  void configure(const std::string& text) const { std::ofstream(pc_.path() / "config.toml") << text; }
  void setFreeMemory(uint32_t bytes) const { configure("[memory]\nfree_bytes = " + std::to_string(bytes) + "\n"); }
  // The settings that outlast a program.
  std::string state() const { return readBytes(pc_.path() / "state.toml"); }
  // `drives` such as "--drive A=IMG --drive B=IMG:ro".
  ProgramOutput run(const std::string& program, const std::string& script, const std::string& drives) const {
    ProgramOutput run;
    run.result = test::runZelut("--pc " + pc_.path().string() + " --clock \"2001-02-03 04:05:06\" " + drives +
                                " --keys '" + script + "' " + program);
    run.screen = test::dumpLines(run.result.screen);
    return run;
  }

 private:
  TempDir pc_;
};

std::string drives(const fs::path& a, const fs::path& b, const std::string& bSuffix = "") {
  std::string text;
  if (!a.empty()) text += " --drive A=" + a.string();
  if (!b.empty()) text += " --drive B=" + b.string() + bSuffix;
  return text;
}

std::string mdirOf(const fs::path& image) { return test::shellOutput("mdir -i " + image.string() + " ::"); }

class DiskCopyTest : public ::testing::Test {
 protected:
  void SetUp() override { ZEL_REQUIRE_FAT_JUDGES(); }
  CopyPc pc;
};

// --- dskcopy ---

TEST_F(DiskCopyTest, DskcopyCopiesTheWholeDiskette) {
  struct Case {
    const char* script;
    bool towardsB;  // else from B to A
  };
  for (const Case& c : {Case{"ab{Enter}", true}, Case{"ba{Enter}", false}, Case{"AA{Enter}", true}}) {
    DiskettePair disks;
    const Diskette& from = c.towardsB ? disks.source : disks.output;
    const Diskette& to = c.towardsB ? disks.output : disks.source;
    std::string expected = from.bytes();
    ProgramOutput run = pc.run("dskcopy", c.script, drives(disks.source.image(), disks.output.image()));
    ASSERT_EQ(run.result.status, 3) << c.script << "\n" << run.dump();
    EXPECT_TRUE(to.bytes() == expected) << c.script << ": the copy is byte for byte the source";
    EXPECT_TRUE(from.bytes() == expected) << c.script << ": the source is unchanged";
    EXPECT_EQ(mdirOf(to.image()), mdirOf(from.image())) << c.script;
    EXPECT_TRUE(run.rowHas(10, kInputQuestion)) << c.script;
    EXPECT_TRUE(
        run.rowHas(18, std::string(" * input drive  = ") + (c.towardsB ? "a" : "b") + "  *  current track = 40 * "))
        << run.dump();
    EXPECT_TRUE(
        run.rowHas(20, std::string(" * output drive = ") + (c.towardsB ? "b" : "a") + "  *  current track = 40 * "))
        << run.dump();
    EXPECT_TRUE(run.rowHas(22, kCopyDone)) << run.dump();
  }
}

TEST_F(DiskCopyTest, DskcopyOnOneDriveCopiesInPlace) {
  DiskettePair disks;
  std::string before = disks.source.bytes();
  ProgramOutput run = pc.run("dskcopy", "aa{Enter}", drives(disks.source.image(), {}));
  ASSERT_EQ(run.result.status, 3) << run.dump();
  EXPECT_TRUE(run.rowHas(22, kCopyDone)) << run.dump();
  EXPECT_TRUE(disks.source.bytes() == before);
  EXPECT_TRUE(disks.source.fsckClean());
}

TEST_F(DiskCopyTest, DskcopyTwentyDiskettesInTheMemoryOfOne) {
  pc.setFreeMemory(55'296);  // exactly the one block
  DiskettePair disks;
  std::string script = "ab{Enter}";
  for (int pass = 1; pass < 20; ++pass) script += "yab{Enter}";
  ProgramOutput run = pc.run("dskcopy", script, drives(disks.source.image(), disks.output.image()));
  ASSERT_EQ(run.result.status, 3) << "waits at the 20th more question\n" << run.dump();
  EXPECT_TRUE(run.rowHas(22, kCopyDone)) << run.dump();
  EXPECT_TRUE(disks.output.bytes() == disks.source.bytes());
}

TEST_F(DiskCopyTest, DskcopyReadFailureOnCylinderSeven) {
  DiskettePair disks;
  damage(disks.source.image(), "130");  // inside cylinder 7: sectors 126 to 143
  std::string source = disks.source.bytes(), output = disks.output.bytes();
  ProgramOutput run = pc.run("dskcopy", "ab{Enter}", drives(disks.source.image(), disks.output.image()));
  ASSERT_EQ(run.result.status, 3) << run.dump();
  EXPECT_TRUE(run.rowHas(18, " * input drive  = a  *  current track =  8 * ")) << run.dump();
  EXPECT_TRUE(run.rowHas(20, " * read  error on drive a,  al = 04,  ah = 10,  lrn =  126")) << run.dump();
  EXPECT_TRUE(run.rowHas(22, kCopyFailed)) << run.dump();
  std::string after = disks.output.bytes();
  ASSERT_EQ(after.size(), kImageBytes);
  EXPECT_TRUE(after.compare(0, kBatchBytes, source, 0, kBatchBytes) == 0) << "cylinders 0 to 4 copied";
  EXPECT_TRUE(after.compare(kBatchBytes, std::string::npos, output, kBatchBytes) == 0) << "cylinders 5 to 39 unchanged";
}

TEST_F(DiskCopyTest, DskcopyWriteProtectedOutputFailsOnTheFirstWrite) {
  DiskettePair disks;
  std::string output = disks.output.bytes();
  ProgramOutput run = pc.run("dskcopy", "ab{Enter}", drives(disks.source.image(), disks.output.image(), ":ro"));
  ASSERT_EQ(run.result.status, 3) << run.dump();
  EXPECT_TRUE(run.rowHas(20, " * output drive = b  *  current track =  1 * ")) << run.dump();
  EXPECT_TRUE(run.rowHas(22, " * write error on drive b,  al = 00,  ah = 03,  lrn =    0")) << run.dump();
  EXPECT_TRUE(run.rowHas(24, kCopyFailed)) << run.dump();
  EXPECT_TRUE(disks.output.bytes() == output);
}

TEST_F(DiskCopyTest, DskcopyKeysThatEndOrGoOn) {
  struct Case {
    const char* script;
    int status;
    bool copied;
  };
  const Case cases[] = {
      {"{Esc}", 0, false},     {"a{Esc}", 0, false},    {"ab{Esc}", 0, false},   {"abx", 0, false},
      {"ab{Enter}Y", 0, true}, {"ab{Enter}n", 0, true}, {"ab{Enter}y", 3, true},  // a new pass waits at the input
                                                                                  // question
  };
  for (const Case& c : cases) {
    DiskettePair disks;
    std::string source = disks.source.bytes(), output = disks.output.bytes();
    ProgramOutput run = pc.run("dskcopy", c.script, drives(disks.source.image(), disks.output.image()));
    EXPECT_EQ(run.result.status, c.status) << c.script << "\n" << run.dump();
    EXPECT_TRUE(disks.source.bytes() == source) << c.script;
    EXPECT_TRUE(disks.output.bytes() == (c.copied ? source : output)) << c.script;
    if (c.status == 0) {
      EXPECT_FALSE(run.screenHas("drive")) << c.script << ": the caller's screen is back";
    }
  }
  DiskettePair disks;
  ProgramOutput again = pc.run("dskcopy", "ab{Enter}y", drives(disks.source.image(), disks.output.image()));
  EXPECT_TRUE(again.rowHas(10, std::string(kInputQuestion) + " ")) << again.dump();
  EXPECT_FALSE(again.screenHas("current track")) << "the new pass painted the screen afresh";
}

// --- the free memory report ---

TEST_F(DiskCopyTest, TooLittleMemoryTouchesNoDiskette) {
  struct Case {
    const char* program;
    uint32_t freeBytes;
    const char* shown;  // the largest free block in bytes
  };
  const Case cases[] = {
      {"dskcopy", 55'295, " 55280"},
      {"fmtcopy", 40'000, " 40000"},
      {"dskcomp", 40'000, " 40000"},  // the first block refused
      {"dskcomp", 60'000, " 13920"},  // the second block refused
  };
  for (const Case& c : cases) {
    CopyPc limited;
    limited.setFreeMemory(c.freeBytes);
    DiskettePair disks;
    std::string source = disks.source.bytes(), output = disks.output.bytes();
    std::string message = std::string("* only this much free memory available = ") + c.shown + ", code = 08";
    ProgramOutput waiting = limited.run(c.program, "", drives(disks.source.image(), disks.output.image()));
    EXPECT_EQ(waiting.result.status, 3) << c.program << ": waits for one key\n" << waiting.dump();
    EXPECT_TRUE(waiting.screenHas(message)) << c.program << "\n" << waiting.dump();
    ProgramOutput ended = limited.run(c.program, "ab{Enter}", drives(disks.source.image(), disks.output.image()));
    EXPECT_EQ(ended.result.status, 0) << c.program << ": one key ends it\n" << ended.dump();
    EXPECT_FALSE(ended.screenHas("memory")) << c.program << ": the caller's screen is back";
    EXPECT_TRUE(disks.source.bytes() == source && disks.output.bytes() == output) << c.program;
  }
}

// --- dskcomp ---

TEST_F(DiskCopyTest, DskcompFindsTheFirstDifference) {
  struct Case {
    const char* name;
    long changedByte;  // -1: none
    const char* line;  // row 19
    const char* question;
  };
  const Case cases[] = {
      {"identical", -1, kCompareDone, kCompareDone},
      {"last byte of sector 719", 368'639, "  *  non compare on byte 46080, current sector = 630", kCompareFailed},
      {"first byte of sector 90", 46'080, "  *  non compare on byte     1, current sector =  90", kCompareFailed},
  };
  for (const Case& c : cases) {
    DiskettePair disks;
    TempDir folder;
    fs::path copy = folder.path() / "copy.img";
    std::string source = disks.source.bytes(), bytes = source;
    if (c.changedByte >= 0) bytes[c.changedByte] = static_cast<char>(bytes[c.changedByte] ^ 0x5A);
    writeBytes(copy, bytes);
    ProgramOutput run = pc.run("dskcomp", "{Enter}", drives(disks.source.image(), copy));
    ASSERT_EQ(run.result.status, 3) << c.name << "\n" << run.dump();
    EXPECT_TRUE(run.rowHas(10, " * insert both diskettes, and press enter to start .")) << c.name;
    EXPECT_TRUE(run.rowHas(19, c.line)) << c.name << "\n" << run.dump();
    EXPECT_TRUE(run.rowHas(c.changedByte < 0 ? 19 : 21, c.question)) << c.name << "\n" << run.dump();
    std::string track = c.changedByte == 46'080 ? "10" : "40";
    EXPECT_TRUE(run.rowHas(15, " * input drive = a  *  current track = " + track + " * ")) << c.name << "\n"
                                                                                           << run.dump();
    EXPECT_TRUE(run.rowHas(17, " * input drive = b  *  current track = " + track + " * ")) << c.name << "\n"
                                                                                           << run.dump();
    EXPECT_TRUE(readBytes(copy) == bytes && disks.source.bytes() == source) << c.name << ": nothing written";
  }
}

// The second diskette's line counts the batch again from its start: after
// "10" on the first line the second shows " 6", never a stale "16".
TEST_F(DiskCopyTest, DskcompCountersAndRepliesStandWhereTheyShould) {
  DiskettePair disks;
  TempDir folder;
  fs::path copy = folder.path() / "copy.img";
  writeBytes(copy, disks.source.bytes());
  writeBytes(folder.path() / "copy.img.bad", "90\n");
  ProgramOutput run = pc.run("dskcomp", "{Enter}", drives(disks.source.image(), copy));
  ASSERT_EQ(run.result.status, 3) << run.dump();
  EXPECT_TRUE(run.rowHas(15, " * input drive = a  *  current track = 10 * ")) << run.dump();
  EXPECT_TRUE(run.rowHas(17, " * input drive = b  *  current track =  6 * ")) << run.dump();
}

TEST_F(DiskCopyTest, DskcopyRepliesStandTwoBlanksAfterTheirQuestions) {
  DiskettePair disks;
  ProgramOutput run = pc.run("dskcopy", "ab{Enter}", drives(disks.source.image(), disks.output.image()));
  ASSERT_EQ(run.result.status, 3) << run.dump();
  EXPECT_TRUE(run.rowHas(10, std::string(kInputQuestion) + "  a")) << run.dump();
  EXPECT_TRUE(run.rowHas(12, " * select output drive ( a or b ) or esc to stop :    b")) << run.dump();
}

TEST_F(DiskCopyTest, DskcompReadErrorsNameTheDriveAndTheBatch) {
  struct Case {
    const char* name;
    const char* config;  // the PC's config.toml
    const char* line;
  };
  const Case cases[] = {
      {"drive B empty", "[drives]\nB = \"\"\n", " * read error on drive b,  al = 02,  ah = 80,  lrn =    0"},
      {"a never formatted diskette in B", "[drives]\nB = \"diskettes/new.img\"\n",
       " * read error on drive b,  al = 08,  ah = 04,  lrn =    0"},
  };
  for (const Case& c : cases) {
    CopyPc own;
    own.configure(c.config);
    DiskettePair disks;
    ProgramOutput run = own.run("dskcomp", "{Enter}", drives(disks.source.image(), {}));
    ASSERT_EQ(run.result.status, 3) << c.name << "\n" << run.dump();
    EXPECT_TRUE(run.rowHas(15, " * input drive = a  *  current track =  5 * ")) << c.name << "\n" << run.dump();
    EXPECT_TRUE(run.rowHas(17, " * input drive = b  *  current track =  1 * ")) << c.name << "\n" << run.dump();
    EXPECT_TRUE(run.rowHas(19, c.line)) << c.name << "\n" << run.dump();
    EXPECT_TRUE(run.rowHas(21, kCompareFailed)) << c.name << "\n" << run.dump();
  }

  Diskette source;
  source.addFile("BIG.BIN", patternBytes(300'000, 3));
  TempDir folder;
  fs::path copy = folder.path() / "copy.img";
  writeBytes(copy, source.bytes());
  damage(source.image(), "130");  // cylinder 7, in the batch from sector 90
  ProgramOutput damaged = pc.run("dskcomp", "{Enter}", drives(source.image(), copy));
  ASSERT_EQ(damaged.result.status, 3) << damaged.dump();
  EXPECT_TRUE(damaged.rowHas(15, " * input drive = a  *  current track =  8 * ")) << damaged.dump();
  EXPECT_TRUE(damaged.rowHas(17, " * read error on drive a,  al = 04,  ah = 10,  lrn =   90")) << damaged.dump();
  EXPECT_TRUE(damaged.rowHas(19, kCompareFailed)) << damaged.dump();
}

TEST_F(DiskCopyTest, DskcompKeys) {
  DiskettePair disks;
  // One image in both drives: write-protected in both, as it must be there.
  const std::string both = drives(disks.source.image().string() + ":ro", disks.source.image(), ":ro");
  EXPECT_EQ(pc.run("dskcomp", "x", both).result.status, 0) << "any key but Enter stops";
  EXPECT_EQ(pc.run("dskcomp", "{Enter}Y", both).result.status, 0) << "upper-case Y ends";
  ProgramOutput again = pc.run("dskcomp", "{Enter}y", both);
  EXPECT_EQ(again.result.status, 3);
  EXPECT_FALSE(again.screenHas("current track")) << "a fresh pass\n" << again.dump();
  EXPECT_TRUE(again.rowHas(11, " * press any other key to stop !  ")) << again.dump();
}

// --- fmtcopy ---

TEST_F(DiskCopyTest, FmtcopyFormatsTheOutputThenCopies) {
  for (bool outputExists : {true, false}) {
    DiskettePair disks;
    TempDir folder;
    fs::path output = outputExists ? disks.output.image() : folder.path() / "new.img";
    if (!outputExists) std::ofstream(output).flush();  // a new diskette, never formatted
    ProgramOutput run = pc.run("fmtcopy", "ab{Enter}", drives(disks.source.image(), output));
    ASSERT_EQ(run.result.status, 3) << run.dump();
    EXPECT_TRUE(run.rowHas(18, " * input drive  = a  *  current track = 40 * ")) << run.dump();
    EXPECT_TRUE(run.rowHas(20, " * output drive = b  *  current track = 40 * ")) << run.dump();
    EXPECT_TRUE(run.rowHas(22, kCopyDone)) << run.dump();
    EXPECT_TRUE(readBytes(output) == disks.source.bytes()) << "formatted, then copied byte for byte";
    EXPECT_EQ(mdirOf(output), mdirOf(disks.source.image()));
    EXPECT_FALSE(fs::exists(output.string() + ".tracks")) << "a complete standard image";
    EXPECT_NE(pc.state().find("verify = true"), std::string::npos) << pc.state();
    EXPECT_NE(pc.state().find("sectors_per_track = 9"), std::string::npos) << pc.state();
  }
}

TEST_F(DiskCopyTest, FmtcopyFormatFailureCopiesNothing) {
  struct Case {
    const char* name;
    const char* suffix;
    const char* damaged;
    const char* cylinder;
  };
  for (const Case& c : {Case{"write-protected", ":ro", "", " 0"}, Case{"damaged cylinder 7", "", "130", " 7"}}) {
    DiskettePair disks;
    if (*c.damaged) damage(disks.output.image(), c.damaged);
    std::string output = disks.output.bytes();
    ProgramOutput run = pc.run("fmtcopy", "ab{Enter}", drives(disks.source.image(), disks.output.image(), c.suffix));
    ASSERT_EQ(run.result.status, 3) << c.name << "\n" << run.dump();
    EXPECT_TRUE(run.rowHas(18, std::string(" * formatting drive = b  *  current track = ") + c.cylinder + " * "))
        << c.name << "\n"
        << run.dump();
    EXPECT_TRUE(run.rowHas(20, kFormatCopyFailed)) << c.name << "\n" << run.dump();
    EXPECT_FALSE(run.screenHas("input drive  =")) << c.name << ": no copy attempted";
    std::string after = disks.output.bytes();
    if (*c.suffix) {
      EXPECT_TRUE(after == output) << c.name;
    }
    EXPECT_TRUE(after.find(patternBytes(300'000, 7).substr(0, 512)) == std::string::npos)
        << c.name << ": none of the source's data reached the output";
  }
}

TEST_F(DiskCopyTest, FmtcopyRefusesTheSameDriveBeforeFormatting) {
  for (const char* script : {"aa", "bb"}) {
    DiskettePair disks;
    std::string source = disks.source.bytes(), output = disks.output.bytes();
    ProgramOutput run =
        pc.run("fmtcopy", std::string(script) + "{Enter}", drives(disks.source.image(), disks.output.image()));
    ASSERT_EQ(run.result.status, 0) << script << ": Enter at the more question ends\n" << run.dump();
    ProgramOutput waiting = pc.run("fmtcopy", script, drives(disks.source.image(), disks.output.image()));
    ASSERT_EQ(waiting.result.status, 3) << script << "\n" << waiting.dump();
    EXPECT_TRUE(waiting.rowHas(14, " * input and output drive must differ ! * ")) << script << "\n" << waiting.dump();
    EXPECT_TRUE(waiting.rowHas(16, kFormatCopyFailed)) << script << "\n" << waiting.dump();
    EXPECT_FALSE(waiting.screenHas("insert the input")) << script;
    EXPECT_TRUE(disks.source.bytes() == source && disks.output.bytes() == output) << script << ": nothing formatted";
  }
  DiskettePair disks;
  ProgramOutput again = pc.run("fmtcopy", "aayab{Enter}", drives(disks.source.image(), disks.output.image()));
  ASSERT_EQ(again.result.status, 3) << again.dump();
  EXPECT_TRUE(again.rowHas(22, kCopyDone)) << "\"y\" asks for the drives again\n" << again.dump();
  EXPECT_TRUE(disks.output.bytes() == disks.source.bytes());
}

}  // namespace
}  // namespace zel
