// zelut disk list, export, import and format and zelut status on every
// kind of diskette file: a raw image, an ImageDisk file and a TeleDisk
// file of the same diskette. What they write is judged from outside: the
// tests' ImageDisk reader turns it into a raw image for fsck.fat and mtools.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/programs/archivefixture.h"
#include "tests/programs/diskette.h"
#include "tests/programs/formatrun.h"
#include "tests/support/commandrun.h"
#include "tests/support/imdjudge.h"
#include "tests/support/judges.h"
#include "tests/support/tempdir.h"
#include "tests/support/testpc.h"

namespace zel {
namespace {

namespace fs = std::filesystem;
using Output = test::CommandOutput;

constexpr const char* kClock = "2024-06-30 13:45:58";

Output zelut(std::vector<std::string> words) {
  words.insert(words.begin(), std::string(ZELUT_BIN_DIR) + "/zelut");
  test::CommandCall call;
  call.argv = words;
  return test::runCommand(call);
}

bool has(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// The file `dosPath` of a raw image, as mcopy reads it.
std::string mcopyOut(const fs::path& image, const std::string& dosPath) {
  int status = -1;
  std::string out = test::shellOutput("mcopy -n -i " + quoted(image) + " '::" + dosPath + "' -", &status);
  return status == 0 ? out : "(mcopy failed: " + out + ")";
}

// The raw image of what a diskette file holds now: the file itself, or what
// the tests' reader makes of an ImageDisk file.
std::string rawOf(const fs::path& file, const fs::path& scratch) {
  if (!test::isImageDiskFile(file)) return test::fileBytes(file);
  std::string said = test::imdToRaw(file, scratch);
  EXPECT_EQ(said, "");
  return said.empty() ? test::fileBytes(scratch) : std::string();
}

// The reader's summary without its header line's date.
std::string tracksOf(const fs::path& imd) {
  std::string summary = test::imdSummary(imd);
  return summary.substr(summary.find('\n') + 1);
}

struct Kind {
  const char* name;
  const char* file;
  const char* shown;  // the kind as list shows it
  bool writable;
};
const Kind kKinds[] = {
    {"raw", "d.img", "360 KB", true},
    {"ImageDisk", "d.imd", "360 KB IMD", true},
    {"TeleDisk", "d.td0", "360 KB TD0", false},
};

class DisketteKinds : public ::testing::Test {
 protected:
  void SetUp() override {
    ZEL_REQUIRE_FAT_JUDGES();
    ZEL_REQUIRE_JUDGES("python3");
    ASSERT_EQ(zelut({"init", "--pc", pc.path().string()}).status, 0);
    disk.addFile("KEEP.TXT", std::string(7000, 'k'));
    disk.addDirectory("SUB");
    disk.addFile("SUB/DEEP.TXT", "deep");
    // The same diskette three ways; the ImageDisk file from the TeleDisk
    // one, so that it carries a comment.
    fs::copy_file(disk.image(), work / "d.img");
    test::writeTeleDisk(work / "d.td0", disk.bytes(), true, "Letters 1991");
    ASSERT_EQ(test::convertDiskette(work / "d.td0", work / "d.imd").status, 0);
    work.write("note.txt", "a note");
  }
  std::string at() const { return pc.path().string(); }
  test::Diskette disk{"KINDS"};
  test::TempDir pc;
  test::TempDir work;
};

TEST_F(DisketteKinds, ListAndStatusShowTheDisketteOfEveryKind) {
  for (const Kind& kind : kKinds) fs::copy_file(work / kind.file, pc / "diskettes" / kind.file);
  work.write("cut.imd", test::fileBytes(work / "d.imd").substr(0, 900));
  fs::copy_file(work / "cut.imd", pc / "diskettes" / "cut.imd");
  work.write("new.imd", "");
  fs::copy_file(work / "new.imd", pc / "diskettes" / "new.imd");
  std::string free = test::shellOutput("mdir -i " + quoted(disk.image()) + " :: | grep 'bytes free'");
  free.erase(std::remove_if(free.begin(), free.end(), [](char c) { return !std::isdigit(c); }), free.end());

  Output list = zelut({"disk", "list", "--pc", at()});
  ASSERT_EQ(list.status, 0) << list.errors;
  std::vector<std::string> lines = test::dumpLines(list.out);
  auto row = [&](const std::string& name) {
    for (const std::string& line : lines)
      if (line.rfind(name + " ", 0) == 0) return line.substr(32);
    return std::string("(no row)");
  };
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    char expected[80];
    std::snprintf(expected, sizeof expected, "%-16s %-11s %5s %10s", kind.shown, "KINDS", "2", free.c_str());
    EXPECT_EQ(row(kind.file), expected) << list.out;
  }
  EXPECT_TRUE(has(row("cut.imd"), "unreadable IMD")) << list.out;
  EXPECT_TRUE(has(row("new.imd"), "unformatted IMD")) << list.out;

  ASSERT_EQ(zelut({"insert", "--pc", at(), "A:", "d.imd"}).status, 0);
  ASSERT_EQ(zelut({"insert", "--pc", at(), "B:", "d.td0"}).status, 0);
  Output status = zelut({"status", "--pc", at()});
  EXPECT_TRUE(has(status.out, "360 KB IMD, label KINDS, 2 files")) << status.out;
  EXPECT_TRUE(has(status.out, "360 KB TD0, label KINDS, 2 files")) << status.out;
}

TEST_F(DisketteKinds, ExportReadsEveryKind) {
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    fs::path out = work / (std::string("out-") + kind.name);
    fs::create_directory(out);
    Output exported = zelut({"disk", "export", "--pc", at(), (work / kind.file).string(), out.string()});
    ASSERT_EQ(exported.status, 0) << exported.errors;
    EXPECT_EQ(test::fileBytes(out / "KEEP.TXT"), std::string(7000, 'k'));
    EXPECT_EQ(test::fileBytes(out / "SUB" / "DEEP.TXT"), "deep");
  }
}

// Import and format write a raw image or an ImageDisk file as the drives
// write them, the ImageDisk file's header line and comment kept; a TeleDisk
// file is write-protected and stays as it was.
TEST_F(DisketteKinds, ImportAndFormatWriteEveryKindTheDrivesWrite) {
  test::FormatBench bench;
  ASSERT_EQ(bench.run("fmt360", "as{Esc}", "--drive A=" + bench.image("fmt360.img"), kClock).result.status, 0);
  std::string fresh = test::fileBytes(bench.image("fmt360.img"));
  struct Command {
    const char* name;
    std::vector<std::string> words;
  };
  const Command commands[] = {
      {"import", {"disk", "import", "--pc", at(), "FILE", work.at("note.txt")}},
      {"format", {"disk", "format", "--pc", at(), "FILE", "--size", "360", "--force", "--clock", kClock}},
  };
  for (const Command& command : commands)
    for (const Kind& kind : kKinds) {
      SCOPED_TRACE(std::string(command.name) + " " + kind.name);
      fs::path file = work / (std::string(command.name) + "-" + kind.file);
      fs::copy_file(work / kind.file, file, fs::copy_options::overwrite_existing);
      std::string before = test::fileBytes(file);
      std::vector<std::string> words = command.words;
      std::replace(words.begin(), words.end(), std::string("FILE"), file.string());
      Output done = zelut(words);
      if (!kind.writable) {
        EXPECT_EQ(done.status, 1);
        EXPECT_TRUE(has(done.errors, "write-protected")) << done.errors;
        EXPECT_EQ(test::fileBytes(file), before);
        continue;
      }
      ASSERT_EQ(done.status, 0) << done.errors;
      std::string raw = rawOf(file, work / "judged.img");
      work.write("judged.img", raw);
      if (std::string(command.name) == "import") {
        EXPECT_EQ(test::fsckComplaints(work.at("judged.img")), "");
        EXPECT_EQ(mcopyOut(work / "judged.img", "NOTE.TXT"), "a note");
        EXPECT_EQ(mcopyOut(work / "judged.img", "SUB/DEEP.TXT"), "deep");
      } else {
        test::expectFreshDiskette(work.at("judged.img"), test::kFreshDd);
        EXPECT_TRUE(raw == fresh) << "the sectors fmt360 writes";
      }
      if (test::isImageDiskFile(file)) {
        std::string was = test::imdSummary(work / kind.file), now = test::imdSummary(file);
        EXPECT_EQ(now.substr(0, now.find("\ntrack")), was.substr(0, was.find("\ntrack")))
            << "the header line and comment are kept";
        EXPECT_TRUE(has(now, "Letters 1991")) << now;
      }
    }
}

// disk format makes the ImageDisk file a format program makes on a new one
// in a drive, track records and compressed sectors alike.
TEST_F(DisketteKinds, FormatOfANewImageDiskFileLaysDownWhatTheFormatProgramsDo) {
  struct Case {
    const char* program;
    const char* keys;
    const char* size;
    const test::FreshDiskette& fresh;
  };
  const Case cases[] = {{"fmt360", "as{Esc}", "360", test::kFreshDd}, {"fmtddhd", "ahs{Esc}", "1200", test::kFreshHd}};
  test::FormatBench bench;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    fs::path theirs = bench.image(std::string(c.program) + ".imd");
    ASSERT_EQ(bench.run(c.program, c.keys, "--drive A=" + theirs.string(), kClock).result.status, 0);
    fs::path ours = work / (std::string(c.size) + ".imd");
    Output made = zelut({"disk", "format", ours.string(), "--size", c.size, "--clock", kClock});
    ASSERT_EQ(made.status, 0) << made.errors;
    EXPECT_EQ(tracksOf(ours), tracksOf(theirs));
    EXPECT_TRUE(rawOf(ours, work / "a.img") == rawOf(theirs, work / "b.img"));
    test::expectFreshDiskette(work.at("a.img"), c.fresh);
  }
}

TEST_F(DisketteKinds, WhatCannotBeDoneIsRefusedInWords) {
  work.write("cut.imd", test::fileBytes(work / "d.imd").substr(0, 900));
  struct Case {
    std::vector<std::string> words;
    const char* reason;
  };
  const Case cases[] = {
      {{"disk", "import", work.at("cut.imd"), work.at("note.txt")}, "cannot be read as ImageDisk"},
      {{"disk", "export", work.at("cut.imd"), work.path().string()}, "cannot be read as ImageDisk"},
      {{"disk", "format", work.at("cut.imd"), "--size", "360"}, "holds data: --force"},
      {{"disk", "format", work.at("new.td0"), "--size", "360"}, "TeleDisk image is only read"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> words = c.words;
    words.insert(words.begin() + 2, {"--pc", at()});
    Output done = zelut(words);
    EXPECT_EQ(done.status, 1) << words[1];
    EXPECT_TRUE(has(done.errors, c.reason)) << done.errors;
  }
  EXPECT_FALSE(fs::exists(work / "new.td0"));
}

}  // namespace
}  // namespace zel
