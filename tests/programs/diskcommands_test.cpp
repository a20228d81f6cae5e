// zelut disk format, import, export and list, and the drive bay's formatted
// diskettes: every image judged by fsck.fat and mtools, the format checked
// byte for byte against the format programs' own.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "runtime/platform/media/mediahold.h"
#include "runtime/platform/scriptkeys.h"
#include "runtime/platform/session/pcconfig.h"
#include "tests/programs/formatrun.h"
#include "tests/support/commandrun.h"
#include "tests/support/testpc.h"

namespace zel {
namespace {
namespace fs = std::filesystem;

using Output = test::CommandOutput;

// Starts zelut without a shell, so spaces, newlines, backslashes and asterisks in a word arrive as
// written. It names no PC: a test whose command depends on one passes --pc itself.
Output zelut(std::vector<std::string> words) {
  words.insert(words.begin(), std::string(ZELUT_BIN_DIR) + "/zelut");
  test::CommandCall call;
  call.argv = words;
  return test::runCommand(call);
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// For words that go through a shell. A path that itself holds a single quote would end the quoting
// early, so the names used with it must have none.
std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// "::" is how mtools names the root of the image given with -i. The folder goes to the shell
// without quotes, so it must hold no spaces or characters special to the shell.
std::string mdir(const fs::path& image, const std::string& folder = "::") {
  return test::shellOutput("mdir -i " + quoted(image) + " " + folder);
}

// The file `dosPath` of the image, read by mcopy.
std::string mcopyOut(const fs::path& image, const std::string& dosPath, const test::TempDir& scratch) {
  fs::path out = scratch.path() / "mcopy.out";
  // The output file has the same name at each call. Removing it first keeps a failed copy from
  // being mistaken for the contents of the previous one.
  fs::remove(out);
  int status = -1;
  test::shellOutput("mcopy -n -i " + quoted(image) + " '::" + dosPath + "' " + quoted(out), &status);
  // On failure a text stands in for the contents, so a comparison with the expected bytes fails
  // and shows why.
  return status == 0 ? test::fileBytes(out) : "(mcopy failed)";
}

// Makes the missing folders above the file and replaces a file already there. The stream is a
// temporary, closed at the end of the statement, so the bytes are written out before a command is
// run on the file.
void write(const fs::path& path, const std::string& contents) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << contents;
}

// The mtime of a host file, set as local time.
void touch(const fs::path& path, const char* moment) {
  // With -h a symbolic link itself is dated, not its target. The ASSERT leaves only this helper:
  // the calling test is marked as failed but goes on.
  ASSERT_EQ(std::system(("touch -h -d '" + std::string(moment) + "' " + quoted(path)).c_str()), 0);
}

// The newline that date prints is kept, so the expected texts end in "\n".
std::string mtimeText(const fs::path& path) {
  return test::shellOutput("date -r " + quoted(path) + " '+%Y-%m-%d %H:%M:%S'");
}

// gtest builds a new object for each test, so both folders start empty and nothing passes from one
// test to the next. pc holds a PC made by zelut init; work holds loose images and host files.
class DiskCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    ZEL_REQUIRE_FAT_JUDGES();
    // Fatal on purpose: after a fatal failure in SetUp gtest does not run the test's body, which
    // would otherwise fail in many places for want of a PC.
    ASSERT_EQ(zelut({"init", "--pc", pc.path().string()}).status, 0);
  }
  // A formatted 360 KB image in the work folder.
  fs::path formatted(const std::string& name, const std::string& size = "360") {
    // EXPECT and not ASSERT below, because a fatal assertion can stand only in a function that
    // returns void. The path comes back even if formatting failed, with the failure on record.
    fs::path image = work.path() / name;
    Output made = zelut({"disk", "format", image.string(), "--size", size, "--pc", pc.path().string()});
    EXPECT_EQ(made.status, 0) << made.errors;
    return image;
  }
  Output import(const fs::path& image, std::vector<std::string> paths) {
    // The image goes in as given: a full path names a loose image, while a bare name such as
    // "disk1.img" is looked up among the diskettes of the fixture's PC.
    std::vector<std::string> words = {"disk", "import", "--pc", pc.path().string(), image.string()};
    words.insert(words.end(), paths.begin(), paths.end());
    return zelut(words);
  }
  test::TempDir pc;
  test::TempDir work;
};

// The same clock gives the same label date: the images are equal to the
// last byte, and fresh diskettes to the outside tools.
TEST_F(DiskCommands, FormatWritesTheBytesOfTheFormatPrograms) {
  struct Case {
    const char* program;
    const char* keys;
    const char* size;
    const test::FreshDiskette& fresh;
  };
  // fmtddhd is run once for each size, so its 360 KB and 1.2 MB formats are both compared with
  // zelut's own.
  const Case cases[] = {
      {"fmt360", "as{Esc}", "360", test::kFreshDd},
      {"fmtddhd", "ads{Esc}", "360", test::kFreshDd},
      {"fmtddhd", "ahs{Esc}", "1200", test::kFreshHd},
  };
  test::FormatBench bench;
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program + std::string(" ") + c.size);
    std::string theirs = bench.image("program" + std::to_string(++number) + ".img");
    ASSERT_EQ(bench.run(c.program, c.keys, "--drive A=" + theirs).result.status, 0);
    fs::path ours = work.path() / ("ours" + std::to_string(number) + ".img");
    Output made = zelut({"disk", "format", ours.string(), "--size", c.size, "--clock", "2024-06-30 13:45:58"});
    ASSERT_EQ(made.status, 0) << made.errors;
    // EXPECT_TRUE on a comparison, not EXPECT_EQ, which would print two whole disk images when
    // they differ.
    EXPECT_TRUE(test::fileBytes(ours) == test::fileBytes(theirs)) << "the images differ";
    test::expectFreshDiskette(ours.string(), c.fresh);
  }
}

TEST_F(DiskCommands, FormatLabelsAndRefusesWhatItMustNotFormat) {
  fs::path labelled = work.path() / "label.img";
  // The label is given in small letters and read back as WORK 1, so this also checks that it is
  // stored in capitals.
  ASSERT_EQ(zelut({"disk", "format", labelled.string(), "--size", "1200", "--label", "work 1"}).status, 0);
  EXPECT_TRUE(has(mdir(labelled), "Volume in drive : is WORK 1")) << mdir(labelled);
  EXPECT_EQ(test::fsckComplaints(labelled.string()), "");

  fs::path full = formatted("full.img");
  write(work.path() / "a.txt", "keep me");
  // One file is enough to make the image count as holding data, which is what the first refusal
  // below and the later --force need.
  ASSERT_EQ(import(full, {(work.path() / "a.txt").string()}).status, 0);
  std::string before = test::fileBytes(full);
  fs::path folder = work.path() / "folder.img";
  fs::create_directory(folder);
  struct Case {
    std::vector<std::string> words;
    int status;
    const char* says;
  };
  // Status 2 is for words that are wrong in themselves, status 1 for sound words that meet
  // something they may not format. The clocks are refused as dates too: 2023 is no leap year, and
  // April has 30 days. The last row gives a bare name, which needs a PC to look it up in, and a
  // folder that has none.
  const Case cases[] = {
      {{full.string(), "--size", "360"}, 1, "holds data: --force formats it"},
      {{full.string(), "--size", "720"}, 2, "--size"},
      {{full.string(), "--size", "360", "--label", "much too long"}, 2, "1 to 11 characters"},
      {{full.string(), "--size", "360", "--label", "a*b"}, 2, "cannot be in a label"},
      {{full.string(), "--size", "360", "--label", "h\u00e9llo"}, 2, "'h\u00e9llo' holds a character outside ASCII"},
      {{full.string(), "--size", "360", "--clock", "yesterday"}, 2, "YYYY-MM-DD HH:MM:SS"},
      {{full.string(), "--size", "360", "--clock", "2023-02-29 10:00:00"}, 2, "not '2023-02-29 10:00:00'"},
      {{full.string(), "--size", "360", "--clock", "2024-04-31 10:00:00"}, 2, "not '2024-04-31 10:00:00'"},
      {{folder.string(), "--size", "360"}, 1, "no image file"},
      {{"nobox.img", "--size", "360", "--pc", (work.path() / "nopc").string()}, 1, "there is no PC in"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> words = {"disk", "format"};
    words.insert(words.end(), c.words.begin(), c.words.end());
    Output refused = zelut(words);
    EXPECT_EQ(refused.status, c.status) << c.words.front() << " " << refused.errors;
    EXPECT_TRUE(has(refused.errors, c.says)) << refused.errors;
    // Checked after each case, also where the target is another path, so the first refusal that
    // changes the image is the one reported.
    EXPECT_TRUE(test::fileBytes(full) == before) << "the image is as it was";
  }
  EXPECT_FALSE(fs::exists(work.path() / "nopc")) << "no PC is made for a refusal";
  // Each command lacks a required word: the size, the files to import, or the folder to export to.
  for (std::vector<std::string> words : std::vector<std::vector<std::string>>{
           {"disk", "format", full.string()}, {"disk", "import", full.string()}, {"disk", "export", full.string()}}) {
    Output usage = zelut(words);
    EXPECT_EQ(usage.status, 2) << words[1] << ": " << usage.errors;
    EXPECT_TRUE(usage.out.empty()) << words[1];
  }
  // The same image that was refused above. It must now be equal to a fresh diskette, so the file
  // put on it is gone.
  ASSERT_EQ(zelut({"disk", "format", full.string(), "--size", "360", "--force"}).status, 0);
  test::expectFreshDiskette(full.string(), test::kFreshDd);
}

// A name in the box is the box's image; a write-protected one stays as it is.
TEST_F(DiskCommands, BoxNamesAndWriteProtection) {
  Output made = zelut({"disk", "format", "disk1.img", "--size", "360", "--pc", pc.path().string()});
  ASSERT_EQ(made.status, 0) << made.errors;
  // A bare name is resolved to the diskettes folder of the PC given with --pc, not to the working
  // directory.
  fs::path boxed = pc.path() / "diskettes" / "disk1.img";
  test::expectFreshDiskette(boxed.string(), test::kFreshDd);
  // The protection is set on the drive, yet it is the image that the commands below name. The test
  // relies on disk1.img being the diskette in A: of a newly made PC.
  ASSERT_EQ(zelut({"protect", "--pc", pc.path().string(), "A:", "on"}).status, 0);
  std::string before = test::fileBytes(boxed);
  write(work.path() / "a.txt", "x");
  Output imported = import("disk1.img", {(work.path() / "a.txt").string()});
  EXPECT_EQ(imported.status, 1);
  EXPECT_TRUE(has(imported.errors, "write-protected")) << imported.errors;
  Output formattedAgain = zelut({"disk", "format", "disk1.img", "--size", "360", "--pc", pc.path().string()});
  EXPECT_EQ(formattedAgain.status, 1);
  EXPECT_TRUE(test::fileBytes(boxed) == before);
  std::string settings = test::fileBytes(pc.path() / "config.toml");
  // --force is given here so that a refusal cannot be the one for an image that holds data, which
  // --force lifts: the settings file stays out of reach even then.
  Output config = zelut(
      {"disk", "format", (pc.path() / "config.toml").string(), "--size", "360", "--pc", pc.path().string(), "--force"});
  EXPECT_EQ(config.status, 1);
  EXPECT_EQ(test::fileBytes(pc.path() / "config.toml"), settings) << "the PC's own files are never media";
}

// Host names become the 8.3 names a host folder shows them under, dates
// stay, and export gives the files back whole and dated; the image is sound.
TEST_F(DiskCommands, ImportAndExportKeepNamesDatesAndBytes) {
  fs::path image = formatted("names.img");
  fs::path host = work.path() / "host";
  struct Case {
    const char* hostName;
    const char* dosName;
  };
  // Spaces are dropped, characters DOS does not take become "_", and a changed name keeps six
  // characters and gets ~1. So "Long File Name.text" gives LONGFI~1.TEX with its extension cut to
  // three. "aux.txt" gets a tail because AUX is a DOS device. In the last row the two accented
  // letters, of two bytes each, become one "_" each: _N_CODE, cut to _N_COD~1.
  const Case cases[] = {
      {"readme.txt", "README.TXT"},
      {"Long File Name.text", "LONGFI~1.TEX"},
      {"aux.txt", "AUX~1.TXT"},
      {"a;b.c", "A_B~1.C"},
      {"deep/inner/x.bin", "DEEP/INNER/X.BIN"},
      {"new\nline.txt", "NEW_LI~1.TXT"},
      {"\xC3\xBCn\xC3\xAF code.txt", "_N_COD~1.TXT"},
  };
  std::vector<std::string> paths;
  for (const Case& c : cases) {
    // The contents repeat the host name, so a DOS name that leads to the wrong file shows at once.
    write(host / c.hostName, std::string("contents of ") + c.hostName);
    // The seconds are even because a FAT time counts them in steps of two; an odd second could not
    // come back unchanged from the export below.
    touch(host / c.hostName, "2001-02-03 04:05:06");
  }
  // The folder "deep" is passed, not the file inside it, so the import has to walk down by itself.
  // The 7 files reported are the six named here and x.bin; the folders are not counted.
  for (const char* top :
       {"readme.txt", "Long File Name.text", "aux.txt", "a;b.c", "deep", "new\nline.txt", "\xC3\xBCn\xC3\xAF code.txt"})
    paths.push_back((host / top).string());
  Output imported = import(image, paths);
  ASSERT_EQ(imported.status, 0) << imported.errors;
  EXPECT_TRUE(has(imported.out, "7 files imported")) << imported.out;
  EXPECT_EQ(test::fsckComplaints(image.string()), "");
  for (const Case& c : cases)
    EXPECT_EQ(mcopyOut(image, c.dosName, work), std::string("contents of ") + c.hostName) << c.dosName;
  std::string root = mdir(image);
  // 22 is the length of "contents of readme.txt": 12 characters and the 10 of the name. mdir shows
  // the time without its seconds.
  EXPECT_TRUE(has(root, "README   TXT        22 2001-02-03   4:05")) << root;

  fs::path out = work.path() / "out";
  fs::create_directory(out);
  // An older file whose name differs from README.TXT in case alone. The export must write to this
  // one and not put a second file beside it, which on a host that tells case apart would be
  // possible.
  write(out / "readme.txt", "an older readme");
  Output exported = zelut({"disk", "export", image.string(), out.string()});
  ASSERT_EQ(exported.status, 0) << exported.errors;
  EXPECT_EQ(test::fileBytes(out / "readme.txt"), "contents of readme.txt") << "the file of that 8.3 name is replaced";
  EXPECT_FALSE(fs::exists(out / "README.TXT"));
  EXPECT_EQ(test::fileBytes(out / "LONGFI~1.TEX"), "contents of Long File Name.text");
  EXPECT_EQ(test::fileBytes(out / "DEEP" / "INNER" / "X.BIN"), "contents of deep/inner/x.bin");
  EXPECT_EQ(mtimeText(out / "DEEP" / "INNER" / "X.BIN"), "2001-02-03 04:05:06\n");

  fs::path some = work.path() / "some";
  fs::create_directory(some);
  // Paths on the diskette may use backslashes, a drive letter and small letters. A folder chosen
  // this way arrives under its own last name, INNER, without the DEEP above it.
  Output one = zelut({"disk", "export", image.string(), "deep\\inner", "a:\\readme.txt", some.string()});
  ASSERT_EQ(one.status, 0) << one.errors;
  EXPECT_EQ(test::namesIn(some), (std::set<std::string>{"INNER", "README.TXT"}));
  Output missing = zelut({"disk", "export", image.string(), "NOSUCH.TXT", some.string()});
  EXPECT_EQ(missing.status, 1);
  EXPECT_TRUE(has(missing.errors, "NOSUCH.TXT")) << missing.errors;
  // An asterisk cannot be part of a DOS name, so this is a usage error with status 2, while the
  // sound name that was not found above gives 1.
  EXPECT_EQ(zelut({"disk", "export", image.string(), "bad*name", some.string()}).status, 2);

  // Two host files of one 8.3 name in one import: the first stays.
  fs::path twice = formatted("twice.img");
  // Both names shorten to LONGNA~1.TXT. A file already on the diskette from an earlier import
  // would be replaced, but within one import that would silently lose the first file, so the
  // second is refused.
  write(work.path() / "x" / "Long Name.txt", "first");
  write(work.path() / "y" / "Long Name.txt", "second");
  Output clash =
      import(twice, {(work.path() / "x" / "Long Name.txt").string(), (work.path() / "y" / "Long Name.txt").string()});
  EXPECT_EQ(clash.status, 1);
  EXPECT_TRUE(has(clash.errors, "\\LONGNA~1.TXT: another file imported now has that 8.3 name")) << clash.errors;
  EXPECT_EQ(mcopyOut(twice, "LONGNA~1.TXT", work), "first");

  // A file mtools wrote, with its date, comes out as mtools reads it.
  write(work.path() / "tools.dat", std::string(5000, 't'));
  touch(work.path() / "tools.dat", "1999-12-31 23:59:58");
  int status = -1;
  // mcopy -m keeps the host file's date instead of setting the present one. The && makes the
  // status cover both steps.
  test::shellOutput("mmd -i " + quoted(image) + " ::TOOLS && mcopy -m -i " + quoted(image) + " " +
                        quoted(work.path() / "tools.dat") + " ::TOOLS/TOOLS.DAT",
                    &status);
  ASSERT_EQ(status, 0);
  fs::path fromTools = work.path() / "fromtools";
  fs::create_directory(fromTools);
  ASSERT_EQ(zelut({"disk", "export", image.string(), "tools/tools.dat", fromTools.string()}).status, 0);
  EXPECT_EQ(test::fileBytes(fromTools / "TOOLS.DAT"), std::string(5000, 't'));
  EXPECT_EQ(mtimeText(fromTools / "TOOLS.DAT"), "1999-12-31 23:59:58\n");
}

// Names in a damaged or hostile directory ("..", a slash, a control
// character) never become host paths; the sound file beside them goes out.
TEST_F(DiskCommands, ExportWritesNoHostilePathOfTheImage) {
  fs::path image = formatted("hostile.img");
  for (const char* name : {"one.txt", "two.txt", "three.txt", "good.txt"}) write(work.path() / name, name);
  ASSERT_EQ(import(image, {(work.path() / "one.txt").string(), (work.path() / "two.txt").string(),
                           (work.path() / "three.txt").string(), (work.path() / "good.txt").string()})
                .status,
            0);
  std::string bytes = test::fileBytes(image);
  // The root folder of a 360 KB diskette starts after the boot sector and two FATs of two sectors
  // each: 1 + 2 * 2 = 5 sectors, byte 2560. Entries are 32 bytes, so the files are at 32, 64, 96
  // and 128 past it, and good.txt at 128 is left as it is.
  size_t root = 5 * 512;  // the label, then the four files
  // The name field is 11 bytes, eight for the name and three for the extension, padded with
  // spaces. The new texts must be just as long, or everything behind them in the image would move.
  bytes.replace(root + 32, 11, "..         ");
  bytes.replace(root + 64, 11, "A/B     TXT");
  bytes.replace(root + 96, 11, "X\nY     TXT");
  std::ofstream(image, std::ios::binary | std::ios::trunc) << bytes;
  // The target lies one level down so that a file written through ".." would land in "deep", where
  // the listing below would show it.
  fs::path out = work.path() / "deep" / "out";
  fs::create_directories(out);
  Output exported = zelut({"disk", "export", image.string(), out.string()});
  // Status 1 although GOOD.TXT is written: leaving something out is a failure even when the rest
  // goes through.
  EXPECT_EQ(exported.status, 1);
  EXPECT_EQ(test::namesIn(out), (std::set<std::string>{"GOOD.TXT"}));
  EXPECT_EQ(test::namesIn(work.path() / "deep"), (std::set<std::string>{"out"}));
  // The two are the names with the slash and with the newline. In the message below, the newline
  // is shown as "?", so a name from the image cannot break the line.
  EXPECT_TRUE(has(exported.errors, "2 left out")) << exported.errors;  // ".." is no entry to list
  EXPECT_TRUE(has(exported.errors, "\\X?Y.TXT: no valid 8.3 name")) << exported.errors;
}

// A failure is told in a line of plain words, never in the programs' own
// screen messages with their stars and line breaks.
TEST_F(DiskCommands, FailuresAreToldInPlainWords) {
  fs::path image = formatted("words.img");
  fs::path blank = work.path() / "blank.img";
  ASSERT_EQ(zelut({"disk", "new", blank.string()}).status, 0);
  fs::path zeros = work.path() / "zeros.img";
  // 368 640 bytes is 360 * 1024, the right size for a 360 KB diskette, so it must be refused for
  // its contents and not for its length.
  write(zeros, std::string(368640, '\0'));
  fs::path out = work.path() / "out";
  fs::create_directory(out);
  struct Case {
    std::vector<std::string> words;
    const char* told;
  };
  // The two missing paths are told apart: with NODIR absent the message speaks of a folder, not of
  // the file below it. In the last row the zeros are the target of the import, and the good image
  // is merely the file to bring in.
  const Case cases[] = {
      {{"disk", "export", image.string(), "nothere.txt", out.string()}, "\\NOTHERE.TXT: no such file"},
      {{"disk", "export", image.string(), "nodir/x.txt", out.string()}, "\\NODIR\\X.TXT: no such folder"},
      {{"disk", "export", blank.string(), out.string()}, "blank.img is a new diskette, never formatted"},
      {{"disk", "import", zeros.string(), image.string()}, "zeros.img holds no DOS file system"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words[2] + " " + c.words[3]);
    Output run = zelut(c.words);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(has(run.errors, c.told)) << run.errors;
    EXPECT_FALSE(has(run.errors, "*")) << run.errors;
    EXPECT_FALSE(has(run.errors, "\r")) << run.errors;
    EXPECT_FALSE(has(run.errors, "\n\n")) << run.errors;
  }

  // A read-only file on the diskette stays, and is named as such; a full
  // folder is told as full.
  write(work.path() / "locked.txt", "locked");
  ::chmod((work.path() / "locked.txt").c_str(), 0444);
  // The host file's missing write permission becomes the read-only attribute on the diskette. The
  // second import then meets it, where an ordinary file of that name would be replaced.
  ASSERT_EQ(import(image, {(work.path() / "locked.txt").string()}).status, 0);
  Output again = import(image, {(work.path() / "locked.txt").string()});
  EXPECT_EQ(again.status, 1);
  EXPECT_TRUE(has(again.errors, "\\LOCKED.TXT (6 bytes): a read-only file of that name is on the diskette"))
      << again.errors;
}

// What does not fit is left out whole and named; what fits goes on; the
// diskette stays sound and holds no piece of what was left out.
TEST_F(DiskCommands, AFullDisketteTakesWholeFilesOnly) {
  fs::path image = formatted("full.img");
  // An empty 360 KB diskette has 362 496 bytes free. The first file takes 204 800 and leaves 157
  // 696, too little for the second. The small file comes last to show that the import goes on
  // after one that did not fit.
  write(work.path() / "big1.bin", std::string(200 * 1024, '1'));
  write(work.path() / "big2.bin", std::string(200 * 1024, '2'));
  write(work.path() / "small.txt", "small");
  Output imported = import(image, {(work.path() / "big1.bin").string(), (work.path() / "big2.bin").string(),
                                   (work.path() / "small.txt").string()});
  EXPECT_EQ(imported.status, 1);
  EXPECT_TRUE(has(imported.out, "imported \\BIG1.BIN")) << imported.out;
  EXPECT_TRUE(has(imported.out, "imported \\SMALL.TXT")) << imported.out;
  EXPECT_TRUE(has(imported.errors, "\\BIG2.BIN (204 800 bytes): the diskette is full")) << imported.errors;
  EXPECT_EQ(test::fsckComplaints(image.string()), "");
  std::string root = mdir(image);
  // Together with fsck's check above, this shows that neither a directory entry nor lost clusters
  // remain of the file that was left out.
  EXPECT_FALSE(has(root, "BIG2")) << root;
  EXPECT_TRUE(has(root, "156 672 bytes free")) << root;  // 362 496 less 200 clusters and 1 of 1 KB

  // The root holds 112 entries, one of them the label.
  fs::path many = work.path() / "many";
  std::vector<std::string> names;
  // With the label in one of the 112 entries, 111 are free, so of 115 files the last four, F111 to
  // F114, are left out. One byte each keeps the data area far from full: the folder is what runs
  // out.
  for (int number = 0; number < 115; ++number) {
    write(many / ("f" + std::to_string(number) + ".txt"), "x");
    names.push_back((many / ("f" + std::to_string(number) + ".txt")).string());
  }
  fs::path rootFull = formatted("root.img");
  Output crowded = import(rootFull, names);
  EXPECT_EQ(crowded.status, 1);
  EXPECT_TRUE(has(crowded.out, "111 files imported")) << crowded.out;
  EXPECT_TRUE(has(crowded.errors, "4 left out")) << crowded.errors;
  EXPECT_TRUE(has(crowded.errors, "\\F114.TXT (1 byte): no room in its folder\n")) << crowded.errors;
  EXPECT_EQ(test::fsckComplaints(rootFull.string()), "");
  // The first two files are on the diskette already. They must go in although the root is full,
  // since replacing a file needs no new entry.
  names.resize(2);
  Output again = import(rootFull, names);
  EXPECT_EQ(again.status, 0) << "files of the same name are replaced: " << again.errors;
  EXPECT_TRUE(has(again.out, "2 files imported")) << again.out;
}

// A kill at any step of putting the image back leaves the old image or the
// new one, never a torn one.
TEST_F(DiskCommands, AKilledImportLeavesTheOldImageOrTheNew) {
  write(work.path() / "a.txt", std::string(3000, 'a'));
  // An import that runs to its end gives both images to compare with. The test relies on a second
  // import of the same file into the same bytes giving the same result.
  fs::path reference = formatted("reference.img");
  std::string before = test::fileBytes(reference);
  ASSERT_EQ(import(reference, {(work.path() / "a.txt").string()}).status, 0);
  std::string after = test::fileBytes(reference);
  for (int step = 1; step <= 4; ++step) {
    fs::path image = work.path() / ("killed" + std::to_string(step) + ".img");
    // Each step starts from a new copy of the old image, so what one kill leaves cannot help or
    // spoil the next.
    std::ofstream(image, std::ios::binary) << before;
    test::CommandCall call;
    call.argv = {std::string(ZELUT_BIN_DIR) + "/zelut", "disk", "import", image.string(),
                 (work.path() / "a.txt").string()};
    call.environment = {"ZELUT_KILL_AT_FILE_STEP=" + std::to_string(step)};
    // -1 stands for a run that was killed and did not exit by itself. It also proves that the step
    // was reached: a step that never came would let the import end with status 0.
    EXPECT_EQ(test::runCommand(call).status, -1) << "step " << step << ": killed";
    std::string left = test::fileBytes(image);
    // Kills at steps 1 to 3 come before the new image is in place and leave the old one; at step 4
    // it is in place already.
    EXPECT_TRUE(left == (step < 4 ? before : after)) << "step " << step;
    EXPECT_EQ(test::fsckComplaints(image.string()), "") << "step " << step;
  }
}

// Links, devices and FIFOs on the command line are refused before anything
// is written; inside a folder they are not shown, so not copied.
TEST_F(DiskCommands, LinksAndDevicesAreNeverImported) {
  fs::path image = formatted("links.img");
  std::string before = test::fileBytes(image);
  write(work.path() / "secret.txt", "secret");
  fs::create_symlink(work.path() / "secret.txt", work.path() / "link.txt");
  ASSERT_EQ(::mkfifo((work.path() / "fifo").c_str(), 0600), 0);
  write(work.path() / "plain.txt", "plain");
  struct Case {
    std::string path;
    const char* says;
  };
  // The link is refused although it leads to an ordinary file. Reading /dev/zero would not end,
  // and opening a FIFO for reading waits for a writer, so both must be turned down by their kind
  // before they are opened as files.
  const Case cases[] = {
      {(work.path() / "link.txt").string(), "is a symbolic link"},
      {"/dev/zero", "no file or folder"},
      {(work.path() / "fifo").string(), "no file or folder"},
      {(work.path() / "missing.txt").string(), "No such file"},
  };
  for (const Case& c : cases) {
    // The good file is named first. Had the import begun to write before looking at all its paths,
    // plain.txt would be in the image and the comparison below would fail.
    Output refused = import(image, {(work.path() / "plain.txt").string(), c.path});
    EXPECT_EQ(refused.status, 1) << c.path;
    EXPECT_TRUE(has(refused.errors, c.says)) << refused.errors;
    EXPECT_TRUE(test::fileBytes(image) == before) << c.path << ": nothing written";
  }
  fs::path folder = work.path() / "folder";
  write(folder / "real.txt", "real");
  // Inside a folder a link is passed over without an error, so the import still ends with 0.
  // Following the second link would walk through the whole of /dev.
  fs::create_symlink(work.path() / "secret.txt", folder / "link.txt");
  fs::create_symlink("/dev", folder / "dev");
  ASSERT_EQ(import(image, {folder.string()}).status, 0);
  std::string listing = mdir(image, "::FOLDER");
  EXPECT_TRUE(has(listing, "REAL     TXT")) << listing;
  EXPECT_FALSE(has(listing, "LINK")) << listing;
  EXPECT_FALSE(has(listing, "DEV")) << listing;

  // Export never writes through a link it finds where a file goes.
  fs::path out = work.path() / "out";
  fs::create_directory(out);
  // The link has the very name the export is about to write. Opening it for writing in the usual
  // way would follow it and overwrite secret.txt, so the test checks both the target's contents
  // and that the link is still there.
  fs::create_symlink(work.path() / "secret.txt", out / "REAL.TXT");
  Output exported = zelut({"disk", "export", image.string(), "folder\\real.txt", out.string()});
  EXPECT_EQ(exported.status, 1);
  EXPECT_TRUE(has(exported.errors, "not replaced")) << exported.errors;
  EXPECT_EQ(test::fileBytes(work.path() / "secret.txt"), "secret");
  EXPECT_TRUE(fs::is_symlink(out / "REAL.TXT"));
}

// A running PC's hold on an image: format and import are refused with the
// holder named and the image untouched; export and list read it.
TEST_F(DiskCommands, AnImageHeldByARunningPcIsNotWritten) {
  fs::path image = formatted("held.img");
  std::string before = test::fileBytes(image);
  test::TestPc running;
  ASSERT_TRUE(applyMediaAction(running.machine(), {MediaAction::Kind::Insert, 'A', image.string()}));
  // The running PC lives in this test's own process, so the pid that the refusals must name is
  // getpid(). The update comes after the diskette is inserted, since the hold is on what is in the
  // drives.
  MediaHolds holds(running.machine(), -1);
  holds.update();
  std::string holder = "pid " + std::to_string(::getpid());
  write(work.path() / "a.txt", "a");
  Output imported = import(image, {(work.path() / "a.txt").string()});
  EXPECT_EQ(imported.status, 1);
  EXPECT_TRUE(has(imported.errors, "in use by") && has(imported.errors, holder)) << imported.errors;
  // --force is for an image that holds data; it does not lift another process's hold.
  Output format = zelut({"disk", "format", image.string(), "--size", "360", "--force"});
  EXPECT_EQ(format.status, 1);
  EXPECT_TRUE(has(format.errors, holder)) << format.errors;
  EXPECT_TRUE(test::fileBytes(image) == before);
  fs::path out = work.path() / "out";
  fs::create_directory(out);
  // Reading is allowed while the image is held, so the status is 0, and the holder is named in a
  // note on stderr.
  Output exported = zelut({"disk", "export", image.string(), out.string()});
  EXPECT_EQ(exported.status, 0) << exported.errors;
  EXPECT_TRUE(has(exported.errors, holder)) << "a note names the holder: " << exported.errors;
}

// A disk command at work on an image holds it as a PC does; another is
// refused and told which process holds it, not a PC that is none.
TEST_F(DiskCommands, AnImageAnotherCommandWorksOnIsNotWritten) {
  fs::path image = formatted("busy.img");
  std::string before = test::fileBytes(image);
  ImageLock working(image.string(), true);  // as zelut disk import holds it
  // Without the hold the import below would simply succeed, so the test stops here if the lock was
  // not taken.
  ASSERT_TRUE(working.held());
  // Linux keeps a process's short name here, cut to 15 characters. Reading it gives the name as
  // the system knows it, whatever the test program is called.
  std::ifstream comm("/proc/self/comm");
  std::string name;
  std::getline(comm, name);
  write(work.path() / "a.txt", "a");
  Output imported = import(image, {(work.path() / "a.txt").string()});
  EXPECT_EQ(imported.status, 1);
  EXPECT_TRUE(has(imported.errors, "in use by pid " + std::to_string(::getpid()) + " (" + name + ")"))
      << imported.errors;
  EXPECT_FALSE(has(imported.errors, "the PC")) << imported.errors;
  EXPECT_TRUE(test::fileBytes(image) == before);
}

TEST_F(DiskCommands, ListShowsTheBoxAndStatusTheDrives) {
  std::string at = pc.path().string();
  ASSERT_EQ(zelut({"disk", "format", "disk2.img", "--size", "1200", "--label", "backup", "--pc", at}).status, 0);
  write(work.path() / "a.txt", std::string(1000, 'a'));
  ASSERT_EQ(import("disk2.img", {(work.path() / "a.txt").string()}).status, 0);
  // A full path into the diskettes folder puts the image in the box just as a bare name would, so
  // the list must show it.
  ASSERT_EQ(zelut({"disk", "new", (pc.path() / "diskettes" / "blank.img").string(), "--size", "360"}).status, 0);
  write(pc.path() / "diskettes" / "notes.txt", "not a diskette");
  Output list = zelut({"disk", "list", "--pc", at});
  ASSERT_EQ(list.status, 0) << list.errors;
  std::vector<std::string> lines = test::dumpLines(list.out);
  ASSERT_GE(lines.size(), 6u) << list.out;
  EXPECT_EQ(lines[1], "IMAGE                    BYTES  KIND             LABEL       FILES       FREE");
  EXPECT_EQ(lines[2], "blank.img               368640  unformatted      -               -          -");
  EXPECT_EQ(lines[3], "disk1.img                    0  unformatted      -               -          -");
  // The 1000 bytes of a.txt take two clusters of 512 bytes, so 1024 are gone from the 1 213 952
  // free on an empty 1.2 MB diskette: 1 212 928 remain.
  EXPECT_EQ(lines[4], "disk2.img              1228800  1.2 MB           BACKUP          1    1212928");
  EXPECT_EQ(lines[5], "notes.txt                   14  not a diskette   -               -          -");
  Output status = zelut({"status", "--pc", at});
  EXPECT_TRUE(has(status.out, "1.2 MB, label BACKUP, 1 file, 1 212 928 bytes free")) << status.out;

  // A longer name or kind widens its column: every row keeps to the heading's.
  write(pc.path() / "diskettes" / "a-diskette-of-long-name.img", "");
  write(pc.path() / "diskettes" / "half.img", "");
  write(pc.path() / "diskettes" / "half.img.tracks", "");
  Output wide = zelut({"disk", "list", "--pc", at});
  lines = test::dumpLines(wide.out);
  ASSERT_GE(lines.size(), 8u) << wide.out;
  EXPECT_TRUE(has(wide.out, "being formatted")) << wide.out;
  for (const char* heading : {"BYTES", "KIND", "LABEL", "FILES", "FREE"}) {
    // The position of the heading in its line; inside this loop the name hides the PC's folder of
    // the same name above.
    size_t at = lines[1].find(heading);
    bool leftAligned = std::string(heading) == "KIND" || std::string(heading) == "LABEL";
    // The column where a cell must have a character: the first of the heading for the text columns
    // KIND and LABEL, the last for the numbers, which end together. With BYTES at position 25 that
    // is 25 + 4 = 29. An absent value is printed as "-", so no cell is blank.
    size_t edge = leftAligned ? at : at + std::string(heading).size() - 1;
    for (size_t row = 2; row < lines.size(); ++row) {
      ASSERT_GT(lines[row].size(), edge) << wide.out;
      EXPECT_NE(lines[row][edge], ' ') << heading << " in: " << lines[row] << "\n" << wide.out;
      // The neighbour on the open side, left of a text or right of a number, must be a space, or
      // the cell has run over its edge. FREE is the last column, so its rows may end at the edge
      // and have no neighbour to check.
      size_t beside = leftAligned ? edge - 1 : edge + 1;
      if (beside < lines[row].size()) EXPECT_EQ(lines[row][beside], ' ') << heading << " in: " << lines[row];
    }
  }
}

// N in the drive bay makes a blank diskette or one fresh from a format,
// labelled and dated as the format programs label it.
TEST_F(DiskCommands, TheDriveBayMakesFormattedDiskettes) {
  struct Case {
    const char* keys;
    const test::FreshDiskette& fresh;
  };
  // One step down in the bay's list gives the 360 KB diskette, two steps the 1.2 MB one. Small and
  // capital N are both used, so that either must open the list.
  for (const Case& c :
       {Case{"{F12}n{Down}{Enter}{Esc}", test::kFreshDd}, Case{"{F12}N{Down}{Down}{Enter}{Esc}", test::kFreshHd}}) {
    // A new PC for each round, so the made diskette is called new1.img both times.
    test::TempDir bayPc;
    test::RunResult run = test::runZelut("--pc " + bayPc.path().string() + " --clock \"2024-06-30 13:45:58\" --keys '" +
                                         c.keys + "' keyval");
    EXPECT_EQ(run.status, 3) << run.errors;
    fs::path made = bayPc.path() / "diskettes" / "new1.img";
    test::expectFreshDiskette(made.string(), c.fresh);
    // The label is the first root entry, and the word at byte 22 of an entry is its time: hours *
    // 2048 + minutes * 32 + seconds / 2. For 13:45:58 that is 26 624 + 1 440 + 29 = 28 093. With
    // two sectors per FAT the word is at 5 * 512 + 22 = 2582.
    EXPECT_EQ(test::wordAt(test::fileBytes(made), (1 + 2 * c.fresh.sectorsPerFat) * 512 + 22), 28'093);
    // Read back from the PC's folder after the run has ended, so this checks what was saved, not
    // just what the running PC had in its drive.
    PcConfig config = loadPc(bayPc.path().string());
    EXPECT_EQ(config.drives[0].path, made.string()) << "it is in A:";
  }
}

}  // namespace
}  // namespace zel
