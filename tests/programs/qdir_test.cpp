// qdir run headless on FAT images made by mkfs.fat and mtools and on host
// folders; the figures judged by mdir and minfo.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/programs/programrun.h"

namespace zel {
namespace {

namespace fs = std::filesystem;
using test::ProgramRun;
using test::shellOutput;

// Rows and columns count from 0. The 54 columns are the width of one line as listLine() builds it.
constexpr int kFirstListRow = 9, kListColumn = 13, kLineColumns = 54;
constexpr char kDrivePrompt[] = "*  select drive - ( a, b, c, d, e, f ), or esc to stop : ";
constexpr char kStatisticsPrompt[] = "* Enter to list directory statistics, Esc to stop : ";

// Single quotes keep the shell from expanding anything in the text, which must itself contain no
// single quote.
std::string quoted(const std::string& text) { return "'" + text + "'"; }

// A whole-volume FAT image (8 MB FAT16 unless told) filled through mtools
// from host files whose times are set first.
class FatImage {
 public:
  // With -C mkfs.fat creates the image file itself and takes the size in units of 1024 bytes. An
  // empty label leaves out -n, which qdir later shows as "( no name )".
  explicit FatImage(const std::string& label = "", int kilobytes = 8192) : image_(dir_.path() / "disk.img") {
    std::string labelOption = label.empty() ? "" : "-n " + quoted(label) + " ";
    run("mkfs.fat " + labelOption + "-C " + quoted(image_.string()) + " " + std::to_string(kilobytes));
  }
  const fs::path& image() const { return image_; }
  // A file of `sizeBytes` zeros last written at `when` ("1996-05-07 13:45").
  void addFile(const std::string& dosPath, uintmax_t sizeBytes = 4, const std::string& when = "2001-01-01 10:00") {
    // One host file serves for each call: it is made anew, stretched with zeros to the size, and
    // only then dated, since resizing would change its time again. -m carries that time into the
    // image, and -o replaces an existing file without asking.
    fs::path source = dir_.path() / "source";
    fs::remove(source);
    std::ofstream(source, std::ios::binary).close();
    fs::resize_file(source, sizeBytes);
    run("touch -d " + quoted(when) + " " + quoted(source.string()));
    run("mcopy -m -o -i " + quoted(image_.string()) + " " + quoted(source.string()) + " " + quoted("::" + dosPath));
  }
  // `count` empty files F0000 ... copied in one mcopy into `dosDirectory`.
  void addManyFiles(const std::string& dosDirectory, int count) {
    // The names sort in the order of their numbers thanks to the four digits, which the paging
    // tests rely on: the file at position 12 is F0012.
    fs::path folder = dir_.path() / "many";
    fs::create_directories(folder);
    for (int index = 0; index < count; ++index) {
      char name[16];
      std::snprintf(name, sizeof(name), "F%04d", index);
      std::ofstream(folder / name).close();
    }
    run("mcopy -o -i " + quoted(image_.string()) + " " + quoted(folder.string()) + "/* " + quoted("::" + dosDirectory));
    fs::remove_all(folder);
  }
  // mmd makes one level at a time, so a parent has to be added before its sub directory.
  void addDirectory(const std::string& dosPath) {
    run("mmd -i " + quoted(image_.string()) + " " + quoted("::" + dosPath));
  }
  void setAttributes(const std::string& dosPath, const std::string& flags) {
    run("mattrib -i " + quoted(image_.string()) + " " + flags + " " + quoted("::" + dosPath));
  }
  std::string drive(char letter = 'C') const { return std::string("--drive ") + letter + "=" + image_.string(); }
  // The option and the root "::" follow the command, so `command` may bring options of its own, as
  // in "mdir -a".
  std::string mtool(const std::string& command) const {
    return shellOutput(command + " -i " + quoted(image_.string()) + " ::");
  }

 private:
  static void run(const std::string& command) {
    // Any status but 0 throws with the command and its output, so a test stops at the setup step
    // that failed and not at a later, misleading comparison.
    int status = -1;
    std::string output = shellOutput(command, &status);
    if (status != 0) throw std::runtime_error(command + ": " + output);
  }
  // Declared before image_, whose initializer uses this folder's path.
  test::TempDir dir_;
  fs::path image_;
};

// `count` cells of `row` from `column`, each cell one UTF-8 character.
std::string cells(const ProgramRun& run, int row, int column, size_t count) {
  const std::string& line = run.screen.at(row);
  size_t offset = 0;
  // Moves past one character: its first byte, then the bytes of the form 10xxxxxx that continue
  // it. The frame's "│" is three bytes (E2 94 82) but one cell, so plain byte offsets would be
  // wrong on framed rows.
  auto step = [&] {
    do ++offset;
    while (offset < line.size() && (static_cast<uint8_t>(line[offset]) & 0xC0) == 0x80);
  };
  // A line that ends early stops both loops, so the result is then shorter than `count` or empty,
  // without an exception. A row that does not exist does throw, through at().
  for (int cell = 0; cell < column && offset < line.size(); ++cell) step();
  size_t first = offset;
  for (size_t cell = 0; cell < count && offset < line.size(); ++cell) step();
  return line.substr(first, offset - first);
}

// The listing lines of the page on the screen: name, extension, time, date,
// size and attribute as shown from column 13.
std::vector<std::string> pageLines(const ProgramRun& run) {
  // Stops at the first blank row, so a short last page gives just its own entries and the prompt
  // below that blank row is not taken for one.
  std::vector<std::string> lines;
  for (int row = kFirstListRow; row < kFirstListRow + 12; ++row) {
    std::string line = cells(run, row, kListColumn, kLineColumns);
    if (line.find_first_not_of(' ') == std::string::npos) break;
    lines.push_back(line);
  }
  return lines;
}

std::string listLine(const char* name, const char* extension, const char* time, const char* date, const char* size,
                     const char* attribute) {
  // The columns add up to 54: name at 0, extension at 12, time at 20, date at 30, size at 42,
  // attribute at 52. The tests cut lines at these offsets, so a change of the format has to be
  // followed there. Name and extension are flush left, the others flush right.
  char line[kLineColumns + 1];
  std::snprintf(line, sizeof(line), "%-8s    %-3s     %5s     %8s    %6s    %2s", name, extension, time, date, size,
                attribute);
  return line;
}

// Removes blanks only. A text of nothing but blanks gives an empty string, which avoids a substr
// from npos.
std::string trimmed(const std::string& text) {
  size_t first = text.find_first_not_of(' ');
  return first == std::string::npos ? "" : text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// A figure of mdir's ("7 120 896 bytes free") without its blanks.
std::string mdirFigure(const std::string& listing, const std::string& what) {
  // The leftmost match counts. Asked for "bytes", it finds the total of the files, because mdir
  // prints that line before "bytes free". "102 050 bytes" gives "102050", and a text without the
  // figure gives an empty string.
  std::smatch match;
  if (!std::regex_search(listing, match, std::regex("([0-9 ]+) " + what))) return "";
  std::string digits = match[1];
  digits.erase(std::remove(digits.begin(), digits.end(), ' '), digits.end());
  return digits;
}

// The check in SetUp comes before the body of each TEST_F. The host folder test at the end is a
// plain TEST, as it builds no image.
class QdirTest : public ::testing::Test {
 protected:
  void SetUp() override { ZEL_REQUIRE_FAT_JUDGES(); }
};

// The root of a labelled disk: the label only in the header, the hidden
// directory with size 0, the plain one "[sdir]", both dates, the sizes cut
// to six digits, sorted by name.
TEST_F(QdirTest, RootListingSortedWithLabelDatesAndSizes) {
  // The files are added out of order so that the sorted listing cannot come from the order on the
  // disk.
  FatImage disk("ZELDISK");
  disk.addFile("ZERO.DAT", 0, "2004-11-30 23:59");
  disk.addFile("BIG.BIN", 1234567, "1996-05-07 08:05");
  // Its last six digits are 000005. The zeros must stay, which shows that the size is cut as text
  // and not reduced as a number.
  disk.addFile("MILLION.BIN", 1000005, "1996-12-01 00:00");
  disk.addDirectory("SECRET");
  disk.setAttributes("SECRET", "+h");
  disk.addDirectory("PLAIN");
  disk.addFile("A", 7, "2004-01-02 03:04");
  // Without keys the run stops at the first question, so this screen shows the title box and the
  // drive prompt.
  ProgramRun asked("qdir", "", disk.drive());
  EXPECT_EQ(cells(asked, 3, 3, 42), "\u2502        Quick Directory List            \u2502");
  EXPECT_EQ(cells(asked, 4, 3, 42), "\u2502" + std::string(40, '-') + "\u2502");
  EXPECT_EQ(cells(asked, 10, 3, sizeof(kDrivePrompt) - 1), kDrivePrompt);
  ProgramRun run("qdir", "c{Enter}", disk.drive());
  // In these tests status 3 goes with a program still waiting for a key when the script is used
  // up, and status 0 with one that has ended.
  ASSERT_EQ(run.result.status, 3) << "waits at the statistics question\n" << run.result.errors;
  // This is the clock that ProgramRun sets, so the header does not depend on the day of the test.
  EXPECT_EQ(cells(run, 2, 3, 35), "date = 02/03/01     time = 04:05:06");
  EXPECT_EQ(cells(run, 2, 38, 27), std::string(13, ' ') + "directory list");
  EXPECT_EQ(cells(run, 2, 66, 11), "( drive C )");
  EXPECT_EQ(cells(run, 4, 11, 60), "* volume name = ZELDISK       * directory name = root       ");
  EXPECT_EQ(cells(run, 6, 13, kLineColumns), "file        file     last       last        file  file");
  EXPECT_EQ(cells(run, 7, 13, kLineColumns), "name........ext......time.......date........size..attr");
  // mtools sets the archive bit on what it copies; its directories carry none.
  std::vector<std::string> expected = {
      listLine("A", "", "03:04", "01/02/04", "7", "20"),
      listLine("BIG", "BIN", "08:05", "05/07/96", "234567", "20"),
      listLine("MILLION", "BIN", "00:00", "12/01/96", "000005", "20"),
      listLine("PLAIN", "", "", "", "[sdir]", "10"),
      listLine("SECRET", "", "", "", "0", "12"),
      listLine("ZERO", "DAT", "23:59", "11/30/04", "0", "20"),
  };
  std::vector<std::string> shown = pageLines(run);
  // An ASSERT, because the loop below uses the same index for both lists.
  ASSERT_EQ(shown.size(), expected.size());
  for (size_t index = 0; index < shown.size(); ++index) {
    // The directories' times are mmd's (now): only their other columns count.
    if (expected[index].substr(52) != "20") {
      // Leaves out columns 20 to 37, the time and the date, and compares what stands on both sides
      // of them.
      EXPECT_EQ(shown[index].substr(0, 20), expected[index].substr(0, 20)) << index;
      EXPECT_EQ(shown[index].substr(38), expected[index].substr(38)) << index;
    } else {
      EXPECT_EQ(shown[index], expected[index]) << index;
    }
  }
  // Six entries fill rows 9 to 14 and row 15 stays blank, so the question is on row 16. With seven
  // entries it moves to row 17.
  EXPECT_EQ(cells(run, 16, 14, sizeof(kStatisticsPrompt) - 1), kStatisticsPrompt);
}

// The statistics judged by mdir's free bytes and file sizes and minfo's
// cluster size; the legend box above them.
TEST_F(QdirTest, StatisticsAgreeWithMtools) {
  FatImage disk("FIGURES");
  disk.addFile("ONE.TXT", 1);
  disk.addFile("TWO.TXT", 2049);
  disk.addFile("THREE.TXT", 100000);
  disk.addDirectory("SUB");
  ProgramRun run("qdir", "c{Enter}{Enter}", disk.drive());
  ASSERT_EQ(run.result.status, 3) << run.result.errors;
  // -a makes mdir count hidden files too.
  std::string listing = disk.mtool("mdir -a");
  std::string info = disk.mtool("minfo");
  std::smatch cluster;
  ASSERT_TRUE(std::regex_search(info, cluster, std::regex("cluster size: ([0-9]+) sectors"))) << info;
  uint64_t clusterBytes = std::stoul(cluster[1]) * 512;
  uint64_t allocated = 0;
  // Rounds each size up to whole clusters. With clusters of 2048 bytes, 1 takes 2048, 2049 takes
  // 4096 and 100000 takes 100352 (49 clusters). SUB adds nothing to this sum.
  for (uint64_t size : {1, 2049, 100000}) allocated += (size + clusterBytes - 1) / clusterBytes * clusterBytes;
  std::string free = mdirFigure(listing, "bytes free");
  ASSERT_FALSE(free.empty()) << listing;

  EXPECT_EQ(cells(run, 3, 3, 3), "\u250c\u2500\u2500");
  EXPECT_NE(run.screen[4].find("file attribute legend:"), std::string::npos);
  EXPECT_NE(run.screen[6].find("08 = volume ID, 10 = sub directory, 20 = archive record"), std::string::npos);
  EXPECT_EQ(cells(run, 10, 3, 40), "total bytes allocated ................. ");
  EXPECT_EQ(trimmed(cells(run, 12, 43, 8)), free);
  EXPECT_EQ(cells(run, 13, 3, 41), "total bytes this directory.............  ");
  EXPECT_EQ(trimmed(cells(run, 13, 44, 7)), mdirFigure(listing, "bytes"));
  // 1 + 2049 + 100000, written out so that the check does not rest on the parsing of mdir's text
  // alone.
  EXPECT_EQ(trimmed(cells(run, 13, 44, 7)), "102050");
  EXPECT_EQ(trimmed(cells(run, 14, 44, 7)), std::to_string(allocated));
  // The three files and SUB: a directory counts as an entry though it adds no bytes.
  EXPECT_EQ(cells(run, 15, 3, 48), "total entry count .....................        4");
  EXPECT_EQ(cells(run, 17, 16, 35), "* Enter to continue, Esc to stop : ");
  // The figure on row 11 has to be the difference of the rows around it, the total on row 10 less
  // the free bytes on row 12.
  uint64_t used = std::stoull(trimmed(cells(run, 10, 43, 8))) - std::stoull(trimmed(cells(run, 12, 43, 8)));
  EXPECT_EQ(trimmed(cells(run, 11, 43, 8)), std::to_string(used));

  ProgramRun again("qdir", "c{Enter}{Enter}{Enter}", disk.drive());
  ASSERT_EQ(again.result.status, 3) << again.result.errors;
  EXPECT_EQ(cells(again, 10, 3, sizeof(kDrivePrompt) - 1), kDrivePrompt) << "Enter starts a new pass";
  // At either question a key other than Enter ends the program with status 0, here "x".
  EXPECT_EQ(ProgramRun("qdir", "c{Enter}{Enter}x", disk.drive()).result.status, 0);
  EXPECT_EQ(ProgramRun("qdir", "c{Enter}x", disk.drive()).result.status, 0) << "no statistics: the end";
}

// A sub directory: "." and ".." are not listed; a 17-character name shows
// its first 11 characters.
TEST_F(QdirTest, SubDirectoryAndALongTypedName) {
  FatImage disk;
  // Each level is made before the next. The typed path has 17 characters, 6 + 1 + 6 + 1 + 3, and
  // its first 11 are "LEVEL1/LEVE".
  disk.addDirectory("LEVEL1");
  disk.addDirectory("LEVEL1/LEVEL2");
  disk.addDirectory("LEVEL1/LEVEL2/ABC");
  disk.addFile("LEVEL1/LEVEL2/ABC/INSIDE.TXT", 12, "1999-09-09 09:09");
  ProgramRun run("qdir", "cLEVEL1/LEVEL2/ABC{Enter}", disk.drive());
  ASSERT_EQ(run.result.status, 3) << run.result.errors;
  EXPECT_EQ(cells(run, 4, 11, 60), "* volume name = ( no name )   * directory name = LEVEL1/LEVE");
  // The file inside ABC is listed, so the whole typed path is used and only its display is cut.
  EXPECT_EQ(pageLines(run), std::vector<std::string>{listLine("INSIDE", "TXT", "09:09", "09/09/99", "12", "20")});
  EXPECT_EQ(cells(run, 10, 66, 1), " ") << "\"/ABC\" typed past the field is not shown";
}

// The error box on a framed background, the message at row 3, column 3,
// then the directory name and the continue question.
TEST_F(QdirTest, FailuresShowTheErrorBox) {
  // The root of this disk holds nothing but the volume label, which must not count as a file.
  FatImage labelOnly("ONLYLABEL");
  FatImage disk;
  disk.addFile("FILE.TXT");
  disk.addDirectory("EMPTY");
  struct Case {
    const FatImage* disk;
    const char* typed;
    const char* message;
    const char* name;
  } cases[] = {
      {&labelOnly, "", "* no files in directory * ", "root       "},
      {&disk, "EMPTY", "* no files in directory * ", "EMPTY      "},
      {&disk, "NOSUCHDIRECTORY12", "* path not found * ", "NOSUCHDIREC"},
  };
  for (const Case& test : cases) {
    ProgramRun run("qdir", std::string("c") + test.typed + "{Enter}", test.disk->drive());
    ASSERT_EQ(run.result.status, 3) << test.typed << run.result.errors;
    EXPECT_EQ(cells(run, 1, 1, 2), "\u250c\u2500") << "the box's top line";
    EXPECT_EQ(cells(run, 14, 58, 2), "\u2500\u2518") << "its bottom line";
    EXPECT_EQ(cells(run, 3, 3, std::strlen(test.message)), test.message) << test.typed;
    // The third character tells the messages apart: "* path not found" has 'p' and puts the name
    // on row 6, "* no files" has 'n' and puts it on row 4. The question follows two rows below the
    // name.
    int nameRow = test.message[2] == 'p' ? 6 : 4;
    EXPECT_EQ(cells(run, nameRow, 3, 30), std::string("* directory name = ") + test.name) << test.typed;
    EXPECT_EQ(cells(run, nameRow + 2, 3, 37), "* key 'c' to continue, esc to stop : ") << test.typed;
    // The dump has two hex digits per cell, so column 59 begins at character 118.
    std::vector<std::string> attrs = test::dumpLines(run.result.attrs);
    EXPECT_EQ(attrs.at(1).substr(2, 2), "1E") << "the box in 1Eh";
    EXPECT_EQ(attrs.at(14).substr(59 * 2, 2), "1E");
    EXPECT_EQ(attrs.at(0).substr(0, 2), "5F") << "on the framed background";
  }
  // The two answers to the question: Esc ends the program, "c" leads back to the drive prompt.
  EXPECT_EQ(ProgramRun("qdir", "cEMPTY{Enter}{Esc}", disk.drive()).result.status, 0);
  ProgramRun again("qdir", "cEMPTY{Enter}c", disk.drive());
  EXPECT_EQ(cells(again, 10, 3, sizeof(kDrivePrompt) - 1), kDrivePrompt);
}

// No option gives drive B a disk. The root itself cannot be read then, which has its own message,
// different from the one for a directory that does not exist.
TEST_F(QdirTest, EmptyDriveGivesTheRootPathError) {
  ProgramRun run("qdir", "b{Enter}", "");
  ASSERT_EQ(run.result.status, 3) << run.result.errors;
  EXPECT_EQ(cells(run, 3, 3, 37), "<=== root directory path error ===>  ");
  EXPECT_EQ(cells(run, 4, 3, 30), "* directory name = root       ");
  EXPECT_EQ(ProgramRun("qdir", "{Esc}", "").result.status, 0);
}

// 511 entries are listed; with one more the directory is refused, the
// 512th being the last entry of the directory.
TEST_F(QdirTest, FiveHundredElevenEntriesAndNoMore) {
  FatImage disk;
  disk.addDirectory("MANY");
  disk.addManyFiles("MANY", 511);
  ProgramRun listed("qdir", "cMANY{Enter}{PgDn}", disk.drive());
  ASSERT_EQ(listed.result.status, 3) << listed.result.errors;
  // One PgDn moves on by 12 lines, from F0000 to F0012.
  EXPECT_EQ(cells(listed, kFirstListRow, kListColumn, 12), "F0012       ");
  std::string toTheEnd;
  // 42 pages of 12 lines lead to entry 504, so the last page holds the seven entries F0504 to
  // F0510 and the question is on row 17.
  for (int page = 0; page < 42; ++page) toTheEnd += "{PgDn}";
  ProgramRun last("qdir", "cMANY{Enter}" + toTheEnd, disk.drive());
  std::vector<std::string> tail = pageLines(last);
  ASSERT_FALSE(tail.empty()) << last.result.errors;
  EXPECT_EQ(tail.back().substr(0, 5), "F0510");
  EXPECT_EQ(cells(last, 17, 14, sizeof(kStatisticsPrompt) - 1), kStatisticsPrompt) << "the end marker ends the pages";
  ProgramRun counted("qdir", "cMANY{Enter}" + toTheEnd + "{Enter}", disk.drive());
  EXPECT_EQ(cells(counted, 15, 3, 48), "total entry count .....................      511");

  // The same directory was listed just before, so this one file is what brings it to 512 entries
  // and makes qdir refuse it.
  disk.addFile("MANY/ZLAST", 1);
  ProgramRun refused("qdir", "cMANY{Enter}", disk.drive());
  ASSERT_EQ(refused.result.status, 3) << refused.result.errors;
  EXPECT_EQ(cells(refused, 3, 3, 47), "* too many files in directory - limit is 512 * ");
}

// The page start after each key script, on a directory of 30 files.
TEST_F(QdirTest, PagingKeys) {
  FatImage disk;
  disk.addDirectory("PAGES");
  disk.addManyFiles("PAGES", 30);
  // Besides Down and "n", keys without a meaning of their own ("x", F1) also go one line on. Going
  // back stops at the first file: five lines down and PgUp would be 5 - 12, and gives 0. After
  // PgDn the same keys give 12 + 5 - 12 = 5.
  struct Case {
    const char* keys;
    int firstShown;
  } cases[] = {
      {"", 0},
      {"{Down}", 1},
      {"n", 1},
      {"x", 1},
      {"{F1}", 1},
      {"{Down}{Up}", 0},
      {"nnp", 1},
      {"{Up}", 0},
      {"p", 0},
      {"{PgDn}", 12},
      {"{PgUp}", 0},
      {"{PgDn}{PgUp}", 0},
      {"nnnnn{PgUp}", 0},
      {"{PgDn}nnnnn{PgUp}", 5},
  };
  for (const Case& test : cases) {
    ProgramRun run("qdir", std::string("cPAGES{Enter}") + test.keys, disk.drive());
    ASSERT_EQ(run.result.status, 3) << test.keys << run.result.errors;
    char first[8];
    std::snprintf(first, sizeof(first), "F%04d", test.firstShown);
    EXPECT_EQ(cells(run, kFirstListRow, kListColumn, 5), first) << test.keys;
    // The furthest start in the table is 12, which shows files 12 to 23 of the 30, so each of
    // these pages is full.
    EXPECT_EQ(pageLines(run).size(), 12u) << test.keys;
    EXPECT_EQ(cells(run, 22, 6, 68), "[ \u2193 = next line, \u2191 = last line, PgDn = next page, PgUp = last page ]")
        << test.keys;
    EXPECT_EQ(cells(run, 23, 25, 25), "[   Press Esc to Stop   ]") << test.keys;
  }
  ProgramRun end("qdir", "cPAGES{Enter}{PgDn}{PgDn}", disk.drive());
  ASSERT_EQ(end.result.status, 3) << end.result.errors;
  // Two pages on, 24 of the 30 files are passed and six are left, which brings up the statistics
  // question.
  EXPECT_EQ(pageLines(end).size(), 6u);
  EXPECT_EQ(cells(end, 16, 14, sizeof(kStatisticsPrompt) - 1), kStatisticsPrompt);
  EXPECT_EQ(ProgramRun("qdir", "cPAGES{Enter}n{Esc}", disk.drive()).result.status, 0) << "Esc ends the program";
}

// A host folder on C: long and lower-case names are listed by their mapped
// 8.3 names, in the order of their bytes.
TEST(QdirHost, MappedNamesInByteOrder) {
  test::TempDir folder;
  for (const char* name : {"readme.txt", "Zeta.c", "a rather long file name.text", "MiXeD"}) {
    std::ofstream(folder.path() / name) << "12345";
  }
  fs::create_directory(folder.path() / "subdir");
  // Here the drive is the folder itself and not an image, so qdir works on names that need not fit
  // the 8.3 form.
  ProgramRun run("qdir", "c{Enter}", "--drive C=" + folder.path().string());
  ASSERT_EQ(run.result.status, 3) << run.result.errors;
  std::vector<std::string> lines = pageLines(run);
  ASSERT_EQ(lines.size(), 5u);
  std::vector<std::string> keys;
  // The first 16 columns hold the name, the gap, the extension and one blank. Cutting there keeps
  // times and sizes out of the order check.
  for (const std::string& line : lines) keys.push_back(line.substr(0, 16));
  // Strings compare byte by byte and the padding blank is lower than letters and digits, so a
  // shorter name comes before a longer one that starts with it.
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end())) << keys[0] << keys[1];
  auto has = [&](const std::string& key) { return std::find(keys.begin(), keys.end(), key) != keys.end(); };
  EXPECT_TRUE(has("README      TXT ")) << "lower case shown in upper case";
  EXPECT_TRUE(has("ZETA        C   "));
  EXPECT_TRUE(has("MIXED           "));
  EXPECT_TRUE(has("SUBDIR          "));
  for (const std::string& line : lines) {
    // The first character that is a lower-case letter or a blank must be a blank, so the name has
    // no lower-case letter up to its first blank. Looking further would trip over "[sdir]". This
    // also covers the long name, whose mapped form is not spelled out here.
    EXPECT_EQ(line.find_first_of("abcdefghijklmnopqrstuvwxyz "), line.find(' ')) << line;
    // The sub directory has no byte count in the size column. The files each hold the five bytes
    // "12345".
    if (line.substr(0, 6) != "SUBDIR") {
      EXPECT_EQ(trimmed(line.substr(42, 6)), "5") << line;
    }
  }
}

// The figure that ends the statistics row `row` (all its digits, however
// far they run left).
uint64_t statisticsFigure(const ProgramRun& run, int row) {
  std::smatch match;
  std::string text = cells(run, row, 3, 48);
  if (!std::regex_search(text, match, std::regex("([0-9]+) *$"))) return ~uint64_t{0};
  return std::stoull(match[1]);
}

// A host folder's disk figures against the host's own (stat -f, as df
// counts them: used = total less free blocks, free = blocks available):
// allocated is used plus free; nothing is more than the host has or than
// DOS can count (65524 clusters of 32 KB); used is not 0 on a file system
// that holds data. Within DOS's count both are the host's; past it the
// smaller stays the host's up to half the count. A margin allows for other
// processes writing meanwhile.
TEST(QdirHost, DiskFiguresAgreeWithTheHostFileSystem) {
  test::TempDir folder;
  std::ofstream(folder.path() / "A.TXT") << "data";
  ProgramRun run("qdir", "c{Enter}{Enter}", "--drive C=" + folder.path().string());
  ASSERT_EQ(run.result.status, 3) << run.result.errors;
  ASSERT_EQ(cells(run, 10, 3, 21), "total bytes allocated");
  uint64_t allocated = statisticsFigure(run, 10), used = statisticsFigure(run, 11), free = statisticsFigure(run, 12);
  std::istringstream host(shellOutput("stat -f -c '%S %b %f %a' " + quoted(folder.path().string())));
  uint64_t blockBytes = 0, blocks = 0, freeBlocks = 0, available = 0;
  ASSERT_TRUE(host >> blockBytes >> blocks >> freeBlocks >> available);
  uint64_t hostUsed = (blocks - freeBlocks) * blockBytes, hostFree = available * blockBytes;
  constexpr uint64_t kLimit = 65524ull * 32768, kHalf = 32762ull * 32768, kMargin = 64ull << 20;

  EXPECT_EQ(allocated, used + free);
  EXPECT_LE(allocated, kLimit);
  EXPECT_GT(used, 0u) << "the host file system holds data";
  EXPECT_LE(used, hostUsed + kMargin);
  EXPECT_LE(free, hostFree + kMargin);
  auto near = [](uint64_t a, uint64_t b) { return (a > b ? a - b : b - a) <= kMargin; };
  if (hostUsed + hostFree <= kLimit) {
    EXPECT_TRUE(near(used, hostUsed)) << used << " " << hostUsed;
    EXPECT_TRUE(near(free, hostFree)) << free << " " << hostFree;
  } else {
    EXPECT_EQ(allocated, kLimit);
    uint64_t smaller = std::min(hostUsed, hostFree);
    uint64_t shown = hostUsed <= hostFree ? used : free;
    EXPECT_TRUE(near(shown, std::min(smaller, kHalf))) << shown << " " << smaller;
  }
}

}  // namespace
}  // namespace zel
