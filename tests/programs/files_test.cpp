// filecm and txtconv run headless between host folders, FAT images and
// diskettes; every image they write is judged by dosfstools and mtools,
// every copy compared with its source byte for byte.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <ctime>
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
constexpr char kRefusal[] = " * cant copy / move to same drive directory ! ";
constexpr char kContinue[] = " * press 'c' to continue, or esc to stop : ";
constexpr char kDiskFull[] = " * not enough room for this file on output disk ! * ";
constexpr char kNextDiskette[] = " * insert next formatted disk, press 'c' to continue or esc to stop ! *";
constexpr char kInputDrivePrompt[] = " * select input drive; a, b, c, d, e, f - esc to stop :  ";

// 2000-05-06 07:08:10 local time, as a host file's modification time.
void setOldDate(const fs::path& path) {
  std::tm moment{};
  moment.tm_year = 100;
  moment.tm_mon = 4;
  moment.tm_mday = 6;
  moment.tm_hour = 7;
  moment.tm_min = 8;
  moment.tm_sec = 10;
  moment.tm_isdst = -1;
  utimbuf times{std::mktime(&moment), std::mktime(&moment)};
  ASSERT_EQ(::utime(path.c_str(), &times), 0);
}

time_t modified(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_mtime : 0;
}

// A failure in the block loop, reported in the progress box (rows 1 to 16):
// the DOS message at row 11, the name line at row 13, the continue prompt
// at row 15, each at column 3, and the box's bottom border whole.
void expectReportInsideTheBox(const TransferOutput& run, const std::string& message, const std::string& nameLine) {
  constexpr size_t kColumn3 = 7;  // after the frame's and the box's "│" (three bytes each) and a blank
  EXPECT_EQ(run.screen.at(11).find(message), kColumn3) << run.dump();
  EXPECT_EQ(run.screen.at(13).find(nameLine), kColumn3) << run.dump();
  EXPECT_EQ(run.screen.at(15).find(kContinue), kColumn3) << run.dump();
  EXPECT_EQ(run.screen.at(16).find("│└─────"), 0u) << "the bottom border\n" << run.dump();
  EXPECT_NE(run.screen.at(16).find("─┘"), std::string::npos) << run.dump();
}

class FilecmTest : public ::testing::Test {
 protected:
  void SetUp() override { ZEL_REQUIRE_FAT_JUDGES(); }
  TransferBench bench;
};

// Copies from host C to a diskette in A and to host D keep the bytes and
// the date and time; the sizes around one work buffer.
TEST_F(FilecmTest, CopiesKeepBytesDateAndTime) {
  for (size_t size : {size_t{0}, size_t{64'512}, size_t{64'513}, size_t{150'000}}) {
    std::string source = test::patternBytes(size, static_cast<unsigned>(size));
    bench.c.write("IN.BIN", source);
    setOldDate(bench.c / "IN.BIN");
    Diskette a;
    TransferOutput run =
        bench.run("filecm", "cin.bin{Enter}a{Enter}ccin.bin{Enter}dout.bin{Enter}c", "--drive A=" + a.image().string());
    ASSERT_EQ(run.result.status, kScriptRanOut) << size << "\n" << run.dump();
    bool found = false;
    EXPECT_TRUE(test::imageFile(a.image(), "IN.BIN", &found) == source && found) << size;
    EXPECT_NE(test::mdirLine(a.image(), "IN.BIN").find("2000-05-06   7:08"), std::string::npos)
        << size << ": " << test::mdirLine(a.image(), "IN.BIN");
    std::string report;
    EXPECT_TRUE(a.fsckClean(&report)) << report;
    EXPECT_TRUE(bench.d.read("OUT.BIN") == source) << size;
    EXPECT_EQ(modified(bench.d / "OUT.BIN"), modified(bench.c / "IN.BIN")) << size;
    EXPECT_TRUE(bench.c.read("IN.BIN") == source) << size << ": the input is unchanged";
  }
}

// A move leaves the copy with the input's date and time and the input gone;
// from a diskette to a FAT image in the other diskette drive.
TEST_F(FilecmTest, MoveDeletesTheInputAfterTheCopy) {
  Diskette a, b;
  std::string source = test::patternBytes(70'000, 3);
  a.addFile("SUB.TXT", "x");
  a.addFile("MOVE.ME", source);
  std::string entry = test::mdirLine(a.image(), "MOVE.ME");
  TransferOutput run = bench.run("filecm", "amove.me{Enter}b{Enter}m",
                                 "--drive A=" + a.image().string() + " --drive B=" + b.image().string());
  ASSERT_EQ(run.result.status, kScriptRanOut) << run.dump();
  bool found = true;
  test::imageFile(a.image(), "MOVE.ME", &found);
  EXPECT_FALSE(found) << "the input is deleted";
  EXPECT_TRUE(test::imageFile(b.image(), "MOVE.ME") == source);
  EXPECT_EQ(test::mdirLine(b.image(), "MOVE.ME"), entry) << "name, size, date and time";
  std::string report;
  EXPECT_TRUE(a.fsckClean(&report)) << report;
  EXPECT_TRUE(b.fsckClean(&report)) << report;
}

// A full output diskette loses its partial copy; after 'c' the whole file
// goes onto the next diskette, as often as diskettes fill up. Esc at the
// question ends the program with no partial copy anywhere and, for a move,
// the input in place.
TEST_F(FilecmTest, FullDisketteStartsTheCopyAgainOnTheNext) {
  std::string source = test::patternBytes(200'000, 5);
  bench.c.write("BIG.BIN", source);
  Diskette nearlyFull, alsoFull, empty;
  nearlyFull.addFile("FILL.BIN", test::patternBytes(250'000, 1));
  alsoFull.addFile("FILL.BIN", test::patternBytes(300'000, 2));
  std::string fillBytes = nearlyFull.bytes().size() ? test::imageFile(nearlyFull.image(), "FILL.BIN") : "";
  TransferOutput run = bench.run("filecm",
                                 "cbig.bin{Enter}a{Enter}m{insert A: " + alsoFull.image().string() +
                                     "}c{insert A: " + empty.image().string() + "}c",
                                 "--drive A=" + nearlyFull.image().string());
  ASSERT_EQ(run.result.status, kScriptRanOut) << run.dump();
  for (const Diskette* full : {&nearlyFull, &alsoFull}) {
    bool found = true;
    test::imageFile(full->image(), "BIG.BIN", &found);
    EXPECT_FALSE(found) << "the partial copy is removed from " << full->image();
    std::string report;
    EXPECT_TRUE(full->fsckClean(&report)) << report;
  }
  EXPECT_TRUE(test::imageFile(nearlyFull.image(), "FILL.BIN") == fillBytes);
  EXPECT_TRUE(test::imageFile(empty.image(), "BIG.BIN") == source);
  EXPECT_FALSE(bench.c.exists("BIG.BIN")) << "the move ended with the input deleted";
  std::string report;
  EXPECT_TRUE(empty.fsckClean(&report)) << report;

  // Esc at the next-diskette question.
  bench.c.write("BIG.BIN", source);
  Diskette third;
  third.addFile("FILL.BIN", test::patternBytes(250'000, 1));
  run = bench.run("filecm", "cbig.bin{Enter}a{Enter}m{Esc}", "--drive A=" + third.image().string());
  EXPECT_EQ(run.result.status, 0) << run.dump();
  bool found = true;
  test::imageFile(third.image(), "BIG.BIN", &found);
  EXPECT_FALSE(found);
  EXPECT_TRUE(bench.c.read("BIG.BIN") == source) << "a move whose copy failed keeps its input";
  EXPECT_TRUE(third.fsckClean(&report)) << report;
}

// The full-disk screen, and the continue prompt after a write-protected or
// empty output drive: the input stays, nothing is created.
TEST_F(FilecmTest, FullDiskScreenAndUnwritableDrives) {
  std::string source = test::patternBytes(200'000, 5);
  bench.c.write("BIG.BIN", source);
  Diskette full;
  full.addFile("FILL.BIN", test::patternBytes(250'000, 1));
  TransferOutput run = bench.run("filecm", "cbig.bin{Enter}a{Enter}c", "--drive A=" + full.image().string());
  ASSERT_EQ(run.result.status, kScriptRanOut) << run.dump();
  EXPECT_EQ(run.rowOf(kDiskFull), 2) << run.dump();
  EXPECT_TRUE(run.screenHas("   * output path name = big.bin  ")) << run.dump();
  EXPECT_TRUE(run.screenHas(kNextDiskette)) << run.dump();

  struct Case {
    std::string script;
    const char* message;
  };
  Diskette protectedDisk;
  for (const Case& c : {Case{"{protect A: on}cbig.bin{Enter}a{Enter}", " * disk write protected * "},
                        Case{"{eject A:}cbig.bin{Enter}a{Enter}", " * drive not ready * "}}) {
    run = bench.run("filecm", c.script, "--drive A=" + protectedDisk.image().string());
    ASSERT_EQ(run.result.status, kScriptRanOut) << run.dump();
    EXPECT_TRUE(run.screenHas(c.message)) << c.script << "\n" << run.dump();
    EXPECT_TRUE(run.screenHas("   * output path name = big.bin")) << run.dump();
    EXPECT_TRUE(run.screenHas(kContinue)) << run.dump();
    EXPECT_TRUE(bench.c.read("BIG.BIN") == source);
  }
  std::string report;
  EXPECT_TRUE(protectedDisk.fsckClean(&report)) << report;
  EXPECT_TRUE(test::shellOutput("mdir -i '" + protectedDisk.image().string() + "' ::").find("BIG") ==
              std::string::npos);
}

// Every name of the input file is refused as the output, however typed;
// the input keeps its bytes. Another name in the same directory is copied.
TEST_F(FilecmTest, RefusesEveryNameOfTheInputItself) {
  std::string source = "the input file\r\n";
  struct Case {
    const char* output;  // after the output drive key
    bool refused;
  };
  for (const Case& c : {Case{"c{Enter}", true}, Case{"cIN.TXT{Enter}", true}, Case{"cin.txt{Enter}", true},
                        Case{"c.\\IN.TXT{Enter}", true}, Case{"cC:IN.TXT{Enter}", true}, Case{"c\\in.txt{Enter}", true},
                        Case{"ec:in.txt{Enter}", true}, Case{"csub\\..\\in.txt{Enter}", true}, Case{"d{Enter}", false},
                        Case{"ccopy.txt{Enter}", false}}) {
    bench.c.write("IN.TXT", source);
    bench.c.makeDirectory("SUB");
    TransferOutput run = bench.run("filecm", std::string("cin.txt{Enter}") + c.output + "c");
    if (c.refused) run = bench.run("filecm", std::string("cin.txt{Enter}") + c.output);
    ASSERT_EQ(run.result.status, kScriptRanOut) << c.output << "\n" << run.dump();
    EXPECT_TRUE(bench.c.read("IN.TXT") == source) << c.output;
    EXPECT_EQ(run.screenHas(kRefusal), c.refused) << c.output << "\n" << run.dump();
    if (c.refused) {
      EXPECT_EQ(run.rowOf(kRefusal), 3) << run.dump();
      EXPECT_TRUE(run.screenHas(" * input path name = in.txt")) << run.dump();
      EXPECT_TRUE(run.screenHas(kContinue)) << run.dump();
    }
  }
  EXPECT_TRUE(bench.c.read("COPY.TXT") == source);
  EXPECT_TRUE(bench.d.read("IN.TXT") == source);
}

// Two drive letters on one host folder or on folders one inside the other,
// or one diskette image in A and B, name the same files.
TEST_F(FilecmTest, RefusesTheInputThroughAnotherDriveOfTheSameMedium) {
  bench.c.write("IN.TXT", "host");
  TransferOutput run = bench.run("filecm", "cin.txt{Enter}e{Enter}", "--drive E=" + bench.c.path().string());
  ASSERT_EQ(run.result.status, kScriptRanOut) << run.dump();
  EXPECT_TRUE(run.screenHas(kRefusal)) << run.dump();
  EXPECT_EQ(bench.c.read("IN.TXT"), "host");

  // D: a folder inside C:'s folder.
  bench.c.makeDirectory("SUB");
  bench.c.write("SUB/IN.TXT", "inner");
  run = bench.run("filecm", "c\\sub\\in.txt{Enter}ein.txt{Enter}", "--drive E=" + bench.c.at("SUB"));
  ASSERT_EQ(run.result.status, kScriptRanOut) << run.dump();
  EXPECT_TRUE(run.screenHas(kRefusal)) << run.dump();
  EXPECT_EQ(bench.c.read("SUB/IN.TXT"), "inner");

  // One image in two drives only goes in write-protected in both.
  Diskette a;
  a.addFile("A.TXT", "image");
  run = bench.run("filecm", "aa.txt{Enter}bA.TXT{Enter}",
                  "--drive A=" + a.image().string() + ":ro --drive B=" + a.image().string() + ":ro");
  ASSERT_EQ(run.result.status, kScriptRanOut) << run.dump();
  EXPECT_TRUE(run.screenHas(kRefusal)) << run.dump();
  EXPECT_EQ(test::imageFile(a.image(), "A.TXT"), "image");
}

// Host files named like devices are read under their stand-ins; an output
// named PRN, NUL or CON (in any case, with an extension) is the device: the
// printer file gets the bytes, NUL and CON take them, each copy ends in a
// new pass, and no host file of those names is made or changed.
TEST_F(FilecmTest, DeviceNamesOpenTheDevicesAndHostFilesOfThoseNamesTheirStandIns) {
  bench.c.write("con.txt", "console file");
  bench.c.write("prn", "printer file");
  struct Case {
    const char* script;
    const char* printed;  // the printer file afterwards
  };
  for (const Case& c : {Case{"ccon~1.txt{Enter}cprn{Enter}c", "console file"},
                        Case{"cprn~1{Enter}dLpt1.txt{Enter}c", "console fileprinter file"},
                        Case{"ccon~1.txt{Enter}dnul{Enter}c", "console fileprinter file"},
                        Case{"cprn~1{Enter}cCON{Enter}c", "console fileprinter file"}}) {
    TransferOutput run = bench.run("filecm", c.script);
    ASSERT_EQ(run.result.status, kScriptRanOut) << c.script << "\n" << run.dump();
    EXPECT_TRUE(run.screenHas(kInputDrivePrompt)) << "a new pass: " << c.script << "\n" << run.dump();
    EXPECT_EQ(bench.printed(), c.printed) << c.script;
  }
  EXPECT_EQ(bench.c.read("con.txt"), "console file");
  EXPECT_EQ(bench.c.read("prn"), "printer file");
  std::vector<std::string> made;
  for (const TempDir* folder : {&bench.c, &bench.d})
    for (const auto& entry : fs::directory_iterator(folder->path())) made.push_back(entry.path().filename());
  std::sort(made.begin(), made.end());
  EXPECT_EQ(made, (std::vector<std::string>{"con.txt", "prn"}));
}

// Started with a name, the first pass opens it on the current drive and
// asks only the output questions; a second word is ignored. A name longer
// than the name field is refused.
TEST_F(FilecmTest, CommandLineStart) {
  bench.c.write("ARG.TXT", "from the command line");
  TransferOutput run = bench.run("filecm arg.txt second.txt", "d{Enter}c");
  ASSERT_EQ(run.result.status, kScriptRanOut) << run.dump();
  EXPECT_EQ(bench.d.read("ARG.TXT"), "from the command line");
  EXPECT_FALSE(bench.d.exists("SECOND.TXT"));
  EXPECT_TRUE(run.screenHas(kInputDrivePrompt)) << "the next pass is the full dialogue\n" << run.dump();

  run = bench.run("filecm arg.txt", "");
  EXPECT_EQ(run.result.status, kScriptRanOut);
  EXPECT_FALSE(run.screenHas("File Copy / Move")) << "no banner on the first pass\n" << run.dump();
  EXPECT_TRUE(run.screenHas(" * select output drive; a, b, c, d, e, f :  ")) << run.dump();

  std::string longName(30, 'n');
  run = bench.run("filecm " + longName, "");
  EXPECT_EQ(run.result.status, kScriptRanOut);
  EXPECT_TRUE(run.screenHas(" * input name on the command line is longer than 29 characters ! ")) << run.dump();
  EXPECT_TRUE(run.screenHas(kContinue)) << run.dump();
}

// The diskette taken out between the questions: the input's handle stays
// with the diskette it was opened on, so the copy fails instead of reading
// another diskette (an invalid disk change, shown in words inside the
// progress box), and the empty output goes again. A diskette that holds
// no file system fails at the create. Neither image is damaged.
TEST_F(FilecmTest, MediaChangeAndHostileDiskettes) {
  Diskette first, second;
  std::string source = test::patternBytes(30'000, 12);
  first.addFile("IN.BIN", source);
  std::string before = first.bytes();
  TransferOutput run = bench.run("filecm", "ain.bin{Enter}{insert A: " + second.image().string() + "}aout.bin{Enter}c",
                                 "--drive A=" + first.image().string());
  ASSERT_EQ(run.result.status, kScriptRanOut) << run.dump();
  expectReportInsideTheBox(run, " * invalid disk change * ", " * input path name = in.bin");
  EXPECT_TRUE(first.bytes() == before) << "the input diskette is untouched";
  bool found = true;
  test::imageFile(second.image(), "OUT.BIN", &found);
  EXPECT_FALSE(found) << "no partial copy under the output's name";
  std::string report;
  EXPECT_TRUE(second.fsckClean(&report)) << report;

  TempDir junk;
  junk.write("junk.img", test::patternBytes(368'640, 77));
  bench.c.write("IN.TXT", "text");
  run = bench.run("filecm", "cin.txt{Enter}aout.txt{Enter}", "--drive A=" + junk.at("junk.img"));
  ASSERT_EQ(run.result.status, kScriptRanOut) << run.dump();
  EXPECT_TRUE(run.screenHas(" * output path name = out.txt")) << run.dump();
  EXPECT_TRUE(run.screenHas(kContinue)) << run.dump();
  EXPECT_EQ(bench.c.read("IN.TXT"), "text");
}

// A damaged sector in the input: the read failure, the input's name line
// and the continue prompt; the partial copy is gone from the output drive.
TEST_F(FilecmTest, ReadFailureLeavesNoPartialCopy) {
  Diskette disk;
  disk.addFile("IN.BIN", test::patternBytes(100'000, 14));
  std::ofstream(disk.image().string() + ".bad") << "200\n";  // in the file's second block
  TransferOutput run = bench.run("filecm", "ain.bin{Enter}dout.bin{Enter}c", "--drive A=" + disk.image().string());
  ASSERT_EQ(run.result.status, kScriptRanOut) << run.dump();
  expectReportInsideTheBox(run, " * read failure * ", " * input path name = in.bin");
  EXPECT_FALSE(bench.d.exists("OUT.BIN"));
}

// A copy to PRN: the bytes printed, the date and time given to the device
// without a failure, the next pass at once. A printer that is not ready
// fails the write inside the box, and nothing tries to delete the device.
TEST_F(FilecmTest, CopyToThePrinter) {
  bench.c.write("IN.TXT", "printed text\r\n");
  TempDir printer;
  bench.configure("[printer]\nfile = \"" + printer.at("lpt1.prn") + "\"\n");
  TransferOutput run = bench.run("filecm", "cin.txt{Enter}cprn{Enter}c");
  ASSERT_EQ(run.result.status, kScriptRanOut) << run.dump();
  EXPECT_TRUE(run.screenHas(kInputDrivePrompt)) << "a new pass follows the copy\n" << run.dump();
  EXPECT_EQ(printer.read("lpt1.prn"), "printed text\r\n");

  bench.configure("[printer]\nfile = \"" + printer.at("lpt1.prn") + "\"\nstatus = 0x08\n");
  run = bench.run("filecm", "cin.txt{Enter}cprn{Enter}c");
  ASSERT_EQ(run.result.status, kScriptRanOut) << run.dump();
  expectReportInsideTheBox(run, " * write failure * ", " * output path name = prn  ");
  EXPECT_FALSE(run.screenHas("access denied")) << run.dump();
  EXPECT_EQ(printer.read("lpt1.prn"), "printed text\r\n") << "nothing more printed";
  EXPECT_EQ(bench.c.read("IN.TXT"), "printed text\r\n");
}

// Keys at the drive prompts: upper case and Esc stop the program; a name
// takes 29 characters, the 30th is not taken.
TEST_F(FilecmTest, DrivePromptKeysAndTheLongestName) {
  for (const char* key : {"A", "{Esc}", "g"}) {
    TransferOutput run = bench.run("filecm", key);
    EXPECT_EQ(run.result.status, 0) << key << "\n" << run.dump();
  }
  std::string name29 = "abcdefgh.txt\\" + std::string(16, 'x');
  ASSERT_EQ(name29.size(), 29u);
  bench.c.makeDirectory("ABCDEFGH.TXT");
  bench.c.write("ABCDEFGH.TXT/XXXXXXXX", "cut to 8.3 by DOS");
  TransferOutput run = bench.run("filecm", "c" + name29 + "yz{Enter}c{Enter}");
  ASSERT_EQ(run.result.status, kScriptRanOut) << run.dump();
  EXPECT_TRUE(run.screenHas(" * input path name = abcdefgh.txt\\xxxxxxxxxxxxxxxx ")) << run.dump();
}

// The refusal panel: the configured frame around the filecm box in 1Eh.
TEST_F(FilecmTest, RefusalPanelIsTheFramedFilecmBox) {
  bench.c.write("IN.TXT", "x");
  TransferOutput run = bench.run("filecm", "cin.txt{Enter}c{Enter}");
  ASSERT_EQ(run.result.status, kScriptRanOut) << run.dump();
  std::vector<std::string> attrs = test::dumpLines(run.result.attrs);
  ASSERT_EQ(attrs.size(), 25u);
  auto attributeAt = [&attrs](int row, int column) { return attrs[row].substr(column * 2, 2); };
  EXPECT_EQ(attributeAt(1, 1), "1E") << "the box";
  EXPECT_EQ(attributeAt(16, 59), "1E");
  EXPECT_EQ(attributeAt(0, 0), "5F") << "the default frame";
  EXPECT_EQ(attributeAt(5, 70), "6E") << "the default background";
  EXPECT_EQ(run.screen.at(1).substr(0, 9), "│┌─") << "the box at row 1, column 1";
}

// Killed before any of its writes, a copy between two files of one
// diskette leaves the image sound for fsck.fat and the input unchanged.
TEST_F(FilecmTest, KillAtAnyWriteLeavesTheInputAndASoundImage) {
  Diskette disk;
  std::string source = test::patternBytes(150'000, 9);
  disk.addFile("IN.BIN", source);
  for (test::DisketteKind kind : {test::DisketteKind::Raw, test::DisketteKind::ImageDisk}) {
    SCOPED_TRACE(test::kindName(kind));
    TempDir work;
    // The input stays whole until the move's delete, which comes only after
    // a complete copy.
    auto inputKept = [&source](const fs::path& image) -> std::string {
      bool found = false;
      std::string input = test::imageFile(image, "IN.BIN", &found);
      if (found) return input == source ? "" : "the input changed\n";
      return test::imageFile(image, "OUT.BIN") == source ? "" : "the input went before the copy was whole\n";
    };
    test::KillSweep sweep = test::sweepKills("filecm", "ain.bin{Enter}aout.bin{Enter}m",
                                             test::diskette(disk.image(), kind, work), work, false, 2000, inputKept);
    EXPECT_GT(sweep.killed, 5);
    EXPECT_EQ(sweep.failures, "");
    ASSERT_FALSE(sweep.finished.empty());
    EXPECT_TRUE(test::imageFile(sweep.finished, "OUT.BIN") == source);
    bool found = true;
    test::imageFile(sweep.finished, "IN.BIN", &found);
    EXPECT_FALSE(found);
  }
}

// --- txtconv ---

constexpr char kConvertRefusal[] = " * cant copy / convert to same drive directory ! ";

// What tr makes of `bytes` with the conversion txtconv applies: the bytes
// that are not text become blanks.
std::string trConverted(const TempDir& dir, const std::string& bytes) {
  dir.write("tr.in", bytes);
  int status = -1;
  test::shellOutput(
      "tr '\\000-\\006\\013\\016-\\037\\200-\\377' ' ' < '" + dir.at("tr.in") + "' > '" + dir.at("tr.out") + "'",
      &status);
  EXPECT_EQ(status, 0);
  return dir.read("tr.out");
}

// Every byte value, in files of one and two reads and more, converted as tr
// converts them; the copy has the input's length.
TEST(TxtconvTest, ConvertsEveryByteAsTrDoes) {
  ZEL_REQUIRE_JUDGES("tr");
  TransferBench bench;
  TempDir work;
  for (size_t size : {size_t{0}, size_t{256}, size_t{8'192}, size_t{8'193}, size_t{70'001}}) {
    std::string source(size, '\0');
    for (size_t index = 0; index < size; ++index) source[index] = static_cast<char>((index * 7 + index / 256) & 0xFF);
    bench.c.write("IN.BIN", source);
    TransferOutput run = bench.run("txtconv", "cin.bin{Enter}dout.txt{Enter}");
    ASSERT_EQ(run.result.status, kScriptRanOut) << size << "\n" << run.dump();
    std::string copy = bench.d.read("OUT.TXT");
    EXPECT_EQ(copy.size(), size);
    EXPECT_TRUE(copy == trConverted(work, source)) << size;
    EXPECT_TRUE(bench.c.read("IN.BIN") == source);
  }
  bench.c.write("EOF.TXT", "line one\r\n\ttab\fform\a\b\x1A");
  TransferOutput run = bench.run("txtconv", "ceof.txt{Enter}d{Enter}");
  ASSERT_EQ(run.result.status, kScriptRanOut) << run.dump();
  EXPECT_EQ(bench.d.read("EOF.TXT"), "line one\r\n\ttab\fform\a\b ") << "the end-of-file mark becomes a blank";
}

// "YYYY-MM-DD HH:MM" of a host file's modification time, local time.
std::string modifiedMinute(const fs::path& path) {
  time_t seconds = modified(path);
  char text[20] = {};
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", std::localtime(&seconds));
  return text;
}

// The DOS clock dates what txtconv writes on a host folder, a written file
// and an empty one, as it dates the same file on a diskette image.
TEST(TxtconvTest, TheDosClockDatesItsOutputOnAHostFolderAsOnAnImage) {
  ZEL_REQUIRE_FAT_JUDGES();
  TransferBench bench;
  bench.c.write("IN.TXT", "text\r\n");
  bench.c.write("EMPTY.TXT", "");
  Diskette disk;
  for (const char* keys :
       {"cin.txt{Enter}dout.txt{Enter}", "cempty.txt{Enter}dempty.txt{Enter}", "cin.txt{Enter}aout.txt{Enter}"}) {
    TransferOutput run = bench.run("txtconv", keys, "--drive A=" + disk.image().string());
    ASSERT_EQ(run.result.status, kScriptRanOut) << keys << "\n" << run.dump();
  }
  EXPECT_EQ(bench.d.read("OUT.TXT"), "text\r\n");
  EXPECT_EQ(modifiedMinute(bench.d.path() / "OUT.TXT"), "2001-02-03 04:05");
  EXPECT_EQ(modifiedMinute(bench.d.path() / "EMPTY.TXT"), "2001-02-03 04:05");
  std::string line = test::mdirLine(disk.image(), "OUT.TXT");
  EXPECT_NE(line.find("2001-02-03   4:05"), std::string::npos) << line;
}

// The output may not be the input, by any of its names; its bytes stay.
TEST(TxtconvTest, RefusesTheInputAsItsOutput) {
  TransferBench bench;
  for (const char* output : {"c{Enter}", "cIN.TXT{Enter}", "cc:\\in.txt{Enter}"}) {
    bench.c.write("IN.TXT", "text\x80\r\n");
    TransferOutput run = bench.run("txtconv", std::string("cin.txt{Enter}") + output);
    ASSERT_EQ(run.result.status, kScriptRanOut) << output << "\n" << run.dump();
    EXPECT_EQ(run.rowOf(kConvertRefusal), 3) << output << "\n" << run.dump();
    EXPECT_TRUE(run.screenHas(" * output file name = ")) << run.dump();
    EXPECT_TRUE(run.screenHas(" * press \"c\" to continue, or esc to stop *  ")) << run.dump();
    EXPECT_EQ(bench.c.read("IN.TXT"), "text\x80\r\n") << output;
  }
}

// A full output diskette loses its partial copy; the whole file is
// converted again onto the next diskette.
TEST(TxtconvTest, FullDisketteConvertsAgainOnTheNext) {
  ZEL_REQUIRE_FAT_JUDGES();
  TransferBench bench;
  TempDir work;
  std::string source = test::patternBytes(150'000, 11);
  bench.c.write("BIG.TXT", source);
  Diskette full, empty;
  full.addFile("FILL.BIN", test::patternBytes(250'000, 1));
  TransferOutput run = bench.run("txtconv", "cbig.txt{Enter}a{Enter}{insert A: " + empty.image().string() + "}c",
                                 "--drive A=" + full.image().string());
  ASSERT_EQ(run.result.status, kScriptRanOut) << run.dump();
  bool found = true;
  test::imageFile(full.image(), "BIG.TXT", &found);
  EXPECT_FALSE(found) << "the partial copy is removed";
  EXPECT_TRUE(test::imageFile(empty.image(), "BIG.TXT") == trConverted(work, source));
  std::string report;
  EXPECT_TRUE(full.fsckClean(&report)) << report;
  EXPECT_TRUE(empty.fsckClean(&report)) << report;
}

// Killed before any of its writes, a conversion on one diskette leaves the
// image sound and the input unchanged.
TEST(TxtconvTest, KillAtAnyWriteLeavesTheInputAndASoundImage) {
  ZEL_REQUIRE_FAT_JUDGES();
  Diskette disk;
  std::string source = test::patternBytes(150'000, 13);
  disk.addFile("IN.TXT", source);
  for (test::DisketteKind kind : {test::DisketteKind::Raw, test::DisketteKind::ImageDisk}) {
    SCOPED_TRACE(test::kindName(kind));
    TempDir work;
    auto inputKept = [&source](const fs::path& image) -> std::string {
      return test::imageFile(image, "IN.TXT") == source ? "" : "the input changed\n";
    };
    test::KillSweep sweep = test::sweepKills("txtconv", "ain.txt{Enter}aout.txt{Enter}",
                                             test::diskette(disk.image(), kind, work), work, false, 2000, inputKept);
    EXPECT_GT(sweep.killed, 5);
    EXPECT_EQ(sweep.failures, "");
    ASSERT_FALSE(sweep.finished.empty());
    EXPECT_EQ(test::imageFile(sweep.finished, "OUT.TXT").size(), source.size());
  }
}

}  // namespace
}  // namespace zel
