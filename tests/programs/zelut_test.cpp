// The zelut command's subcommands on PCs made by the tests, including a
// media change that reaches a running headless PC.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/platform/printer.h"
#include "runtime/platform/session/defaultpc.h"
#include "runtime/platform/session/pcconfig.h"
#include "tests/support/commandrun.h"
#include "tests/support/testpc.h"

namespace zel {
namespace {
namespace fs = std::filesystem;

using Output = test::CommandOutput;

// Content comes back as one string of bytes, so the equality checks below compare a file byte for
// byte, line ends included.
std::string readText(const fs::path& path) { return test::fileBytes(path); }

// `zelut ARGUMENTS` (words as a shell splits them) without a terminal.
Output zelut(const std::string& arguments) {
  // The words pass through /bin/sh, so key scripts with spaces or special characters need single
  // quotes in `arguments`, and a path holding a space would fall apart into two words. `exec` puts
  // zelut in the shell's place, so the status and both streams are the command's own.
  return test::runCommand({{"/bin/sh", "-c", "exec " + std::string(ZELUT_BIN_DIR) + "/zelut " + arguments}});
}

// A plain substring search: an empty `part` is found in any text, and a match may sit in the
// middle of a line. Checks that care where a line ends put "\n" in `part`.
bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(ZelutCommand, HelpVersionAndUsageErrors) {
  Output help = zelut("--help");
  EXPECT_EQ(help.status, 0);
  for (const char* word : {"run", "init", "status", "reset", "disk", "insert", "eject", "protect", "F12"})
    EXPECT_TRUE(has(help.out, word)) << word;
  Output version = zelut("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_TRUE(has(version.out, "zelut 0.1.0"));
  // One case for each sort of mistake: an unknown subcommand, a word that is neither on nor off, a
  // drive without an image, and a new image without a file name. A usage error is status 2 with
  // the reason on stderr and nothing on stdout, so a script reading stdout gets no stray text.
  for (const char* bad : {"bogus", "protect A: maybe", "insert A:", "disk new"}) {
    Output run = zelut(bad);
    EXPECT_EQ(run.status, 2) << bad;
    EXPECT_FALSE(run.errors.empty()) << bad;
    EXPECT_TRUE(run.out.empty()) << bad;
  }
  // The folder is left without an init. With no subcommand zelut is the launcher, and here it has
  // no terminal to draw on.
  test::TempDir pc;
  Output noTerminal = zelut("--pc " + pc.path().string());
  EXPECT_EQ(noTerminal.status, 2) << "the launcher needs a terminal";
  EXPECT_TRUE(has(noTerminal.errors, "terminal")) << noTerminal.errors;
  // Since --keys stands after keyval, it does not count as a key script for zelut. The message has
  // to explain this, as the user did type the option.
  Output keysInTail = zelut("--pc " + pc.path().string() + " run keyval --keys x");
  EXPECT_EQ(keysInTail.status, 2);
  EXPECT_TRUE(has(keysInTail.errors, "(before the program's name: after it, --keys is the program's own)"))
      << "a key script given after the program's name is said to be its tail: " << keysInTail.errors;
}

// A recording is of what is typed on a terminal: with a key script, before
// a command other than run, or with no terminal, it is refused, and no file
// (nor a temporary one) is left.
TEST(ZelutCommand, RecordingWithoutATerminalIsRefused) {
  test::TempDir pc, out;
  // Both pieces begin with a space so that they can be joined in any order below. The recording
  // goes to a folder of its own, which starts empty, so that anything found there later came from
  // the refused command.
  const std::string at = " --pc " + pc.path().string(), record = " --record " + out.at("keys");
  // `says` tells the two refusals apart. Where --record clashes with a key script or another
  // command, the message names the option; the last two command lines are well formed and fail
  // only for want of a terminal.
  const struct {
    std::string arguments;
    const char* says;
  } cases[] = {
      {"run" + at + record + " --keys a keyval", "--record"},
      {"run" + at + record + " --keys-file /dev/null keyval", "--record"},
      {at + record + " status", "--record"},
      {at + record + " run --keys a keyval", "--record"},
      {"run" + at + record + " keyval", "terminal"},
      {at + record, "terminal"},
  };
  for (const auto& c : cases) {
    Output run = zelut(c.arguments);
    EXPECT_EQ(run.status, 2) << c.arguments;
    EXPECT_TRUE(has(run.errors, c.says)) << c.arguments << ": " << run.errors;
    // Listing the whole folder, instead of looking for "keys" alone, also catches a temporary file
    // under another name.
    EXPECT_TRUE(test::namesIn(out.path()).empty()) << c.arguments;
  }
}

TEST(ZelutCommand, InitAndStatus) {
  test::TempDir pc;
  std::string at = " --pc " + pc.path().string();
  EXPECT_EQ(zelut("init" + at).status, 0);
  for (const char* file : {"config.toml", "c/zelut.mnu", "c/zelut.tbl", "diskettes/disk1.img"})
    EXPECT_TRUE(fs::exists(pc.path() / file)) << file;
  EXPECT_FALSE(fs::exists(pc.path() / "c/keyval")) << "the programs are built in: no entries on drive C";
  Output status = zelut("status" + at);
  EXPECT_EQ(status.status, 0);
  // Each string is searched for separately, so the order of the lines is not checked. "D:  -\n"
  // includes the line end to show that nothing follows the dash. The 589824 bytes are 576 * 1024.
  for (const std::string& line : std::vector<std::string>{
           "running: no", "A:  diskette  " + (pc.path() / "diskettes/disk1.img").string(),
           "C:  folder    " + (pc.path() / "c").string(), "D:  -\n", "LPT1: file " + (pc.path() / "lpt1.prn").string(),
           "free memory: 589824 bytes", "parameter table: DF 02 25 02 0F 1B FF 54 F6 0F 08", "verify: off"})
    EXPECT_TRUE(has(status.out, line)) << line << "\n" << status.out;
}

// The printer's kind as config.toml sets it, and the last failure of a
// print command, which a print run of the PC keeps.
TEST(ZelutCommand, StatusShowsThePrinter) {
  test::TempDir pc;
  std::string at = " --pc " + pc.path().string();
  ASSERT_EQ(zelut("init" + at).status, 0);
  // The config as init wrote it is kept in memory as the base for each case, so no setting carries
  // over from one case to the next.
  std::string config = readText(pc.path() / "config.toml");
  std::string file = (pc.path() / "lpt1.prn").string();
  struct Case {
    const char* setting;
    std::string shows;
  };
  // Without `kind`, the keys present decide it: `command` gives a command, `queue` a print queue,
  // and `status` a simulated printer even when a command is set as well. "cups" shows the same as
  // "queue". A status is printed as two hex digits, so 0x08 appears as 08h. The line end in each
  // string proves that nothing more is said.
  const Case cases[] = {
      {"command = \"lp -d office\"\n", "LPT1: command lp -d office  (bytes kept in " + file + ")\n"},
      {"status = 0x28\n", "LPT1: simulated status 28h (nothing printed)\n"},
      {"command = \"lp\"\nstatus = 0xC8\n", "LPT1: simulated status C8h (nothing printed)\n"},
      {"kind = \"queue\"\n", "LPT1: print queue (the system's default)  (bytes kept in " + file + ")\n"},
      {"queue = \"office\"\n", "LPT1: print queue office  (bytes kept in " + file + ")\n"},
      {"kind = \"cups\"\nqueue = \"office\"\n", "LPT1: print queue office  (bytes kept in " + file + ")\n"},
      {"kind = \"simulated\"\nstatus = 0x08\n", "LPT1: simulated status 08h (nothing printed)\n"},
      {"kind = \"pdf\"\n", "LPT1: PDF, a new file for each print run in " + (pc.path() / "prints").string() +
                               "  (A4, 80 columns; bytes kept in " + file + ")\n"},
      {"kind = \"pdf\"\npdf = \"/tmp/out\"\npaper = \"letter\"\ncolumns = 132\n",
       "LPT1: PDF, a new file for each print run in /tmp/out  (letter, 132 columns; bytes kept in " + file + ")\n"},
  };
  for (const Case& c : cases) {
    // Opening the stream empties the file, and the temporary stream is closed at the end of the
    // statement, so zelut reads a complete file. The setting is appended without a table header:
    // it belongs to the table the base config ends with, so these cases depend on that being the
    // printer's.
    std::ofstream(pc.path() / "config.toml") << config << c.setting;
    Output status = zelut("status" + at);
    EXPECT_TRUE(has(status.out, c.shows)) << c.setting << status.out;
  }
  // The same struct serves again, but `shows` is now looked for on stderr. A bad value in the
  // config gives status 1, where a bad command line gives 2. The messages list the accepted
  // values, so a new kind, paper or column count changes these texts too.
  const Case refused[] = {
      {"kind = \"fax\"\n",
       "bad printer kind 'fax': use \"file\", \"command\", \"queue\" (or \"cups\"), \"pdf\" or \"simulated\""},
      {"kind = \"simulated\"\n", "printer kind \"simulated\" needs a status, such as status = 0x08"},
      {"kind = \"command\"\n", "printer kind \"command\" needs a command, such as command = \"lp\""},
      {"kind = \"pdf\"\npaper = \"A5\"\n", "bad paper 'A5': use \"A4\" or \"letter\""},
      {"kind = \"pdf\"\ncolumns = 100\n", "bad printer columns 100: use 80 or 132"},
  };
  for (const Case& c : refused) {
    std::ofstream(pc.path() / "config.toml") << config << c.setting;
    Output status = zelut("status" + at);
    EXPECT_EQ(status.status, 1) << c.setting;
    EXPECT_TRUE(has(status.errors, c.shows)) << c.setting << status.errors;
  }
  // `false` is a command that takes the job and exits with 1, which gives a failure to record
  // without needing a real printer. The config must be written before loadPc below reads it.
  std::ofstream(pc.path() / "config.toml") << config << "command = \"false\"\n";
  auto machine = std::make_unique<MachineState>();
  bootMachine(*machine, loadPc(pc.path().string()));
  {
    // The byte is accepted even though the command is going to fail. The block destroys the
    // Printer before the next status, so the print run is over and its failure kept by the time
    // another process looks for it.
    Printer printer(*machine);
    ASSERT_TRUE(printer.output('x'));
  }
  Output status = zelut("status" + at);
  EXPECT_TRUE(has(status.out,
                  "LPT1 last failure: the print command \"false\" failed (exit status 1); the printed "
                  "bytes are in " +
                      file + "\n"))
      << status.out;
  // A failed command loses nothing: the byte is still in the file the message points to.
  EXPECT_EQ(readText(pc.path() / "lpt1.prn"), "x");
}

TEST(ZelutCommand, DiskNew) {
  test::TempDir dir;
  fs::path empty = dir.path() / "new.img", dd = dir.path() / "dd.img", hd = dir.path() / "hd.img";
  // Without --size the image has no bytes at all, unlike the two sized ones below, which have
  // their full length from the start.
  EXPECT_EQ(zelut("disk new " + empty.string()).status, 0);
  EXPECT_EQ(fs::file_size(empty), 0u) << "a new diskette, never formatted";
  EXPECT_EQ(zelut("disk new " + dd.string() + " --size 360").status, 0);
  // 360 KB is 360 * 1024 = 368640 bytes, and each of them must be F6h. The 1200 image is checked
  // by length only: 1200 * 1024 = 1228800.
  EXPECT_EQ(readText(dd), std::string(368640, '\xF6'));
  EXPECT_EQ(zelut("disk new " + hd.string() + " --size 1200").status, 0);
  EXPECT_EQ(fs::file_size(hd), 1228800u);
  // No --size here on purpose: had the image been overwritten, it would now be 0 bytes long, so
  // the length check below tells a kept file from a replaced one.
  Output again = zelut("disk new " + dd.string());
  EXPECT_EQ(again.status, 1);
  EXPECT_TRUE(has(again.errors, "exists")) << again.errors;
  EXPECT_EQ(fs::file_size(dd), 368640u) << "an existing image is kept";
  EXPECT_EQ(zelut("disk new " + (dir.path() / "x.img").string() + " --size 720").status, 2) << "a usage error";
  EXPECT_FALSE(fs::exists(dir.path() / "x.img"));
}

TEST(ZelutCommand, MediaChangesLastAndResetClearsSettings) {
  test::TempDir pc;
  std::string at = " --pc " + pc.path().string();
  ASSERT_EQ(zelut("init" + at).status, 0);
  test::TempDir elsewhere;
  elsewhere.write("mine.img", "");
  // The drive is written three ways in this test, "B", "a:" and "B:", and each must be accepted. A
  // full path names an image outside the PC, while the bare name in the next command is looked up
  // in the PC's diskettes folder.
  EXPECT_EQ(zelut("insert" + at + " B " + (elsewhere.path() / "mine.img").string()).status, 0);
  EXPECT_EQ(zelut("insert" + at + " a: disk2.img").status, 0) << "a name in the box, out of B: now";
  EXPECT_EQ(zelut("protect" + at + " B: on").status, 0);
  Output status = zelut("status" + at);
  EXPECT_TRUE(has(status.out, "A:  diskette  " + (pc.path() / "diskettes/disk2.img").string() + "\n")) << status.out;
  EXPECT_TRUE(has(status.out, (elsewhere.path() / "mine.img").string() + "  (write-protected)")) << status.out;
  // status prints the full path, but the config holds the path relative to the PC's folder.
  EXPECT_TRUE(has(readText(pc.path() / "config.toml"), "A = \"diskettes/disk2.img\"")) << "kept relative inside the PC";
  EXPECT_EQ(zelut("eject" + at + " A:").status, 0);
  EXPECT_TRUE(has(zelut("status" + at).out, "A:  diskette  (empty)"));

  struct Bad {
    const char* arguments;
    const char* says;
    int status;  // a drive that takes no diskette is a usage error
  };
  // Here --pc follows the subcommand's own arguments, while the calls above put it before them;
  // both places must work. C: is a drive but holds a folder, and Q: is none, so both are usage
  // errors. A missing image is a well-formed request that fails, hence 1.
  for (const Bad& bad :
       {Bad{"insert C: disk1.img", "not a diskette drive", 2}, Bad{"insert A: nosuch.img", "no diskette image", 1},
        Bad{"eject Q:", "not a diskette drive", 2}}) {
    Output run = zelut(std::string(bad.arguments) + at);
    EXPECT_EQ(run.status, bad.status) << bad.arguments;
    EXPECT_TRUE(has(run.errors, bad.says)) << run.errors;
  }

  // The settings as a run writes them, and as a hand may edit them.
  for (const char* state : {"# Settings that outlast a program, until the PC is reset.\nsectors_per_track = 9\n"
                            "verify = true\n",
                            "sectors_per_track = 9\nverify = true\n", "verify = true # on\n\nsectors_per_track=9\n"}) {
    // Each text replaces the whole file. The three differ in comments, blank lines, spacing and
    // key order, and must all be read as the same two settings.
    pc.write("state.toml", state);
    Output status = zelut("status" + at);
    // The fifth byte of the table follows sectors_per_track: 9 makes it 09, where a fresh PC shows
    // 0F. After the reset below it must be 0F again.
    EXPECT_TRUE(has(status.out, "DF 02 25 02 09")) << "settings from state.toml: " << state;
    EXPECT_TRUE(has(status.out, "verify: on")) << state;
  }
  EXPECT_EQ(zelut("reset" + at).status, 0);
  Output reset = zelut("status" + at);
  EXPECT_TRUE(has(reset.out, "DF 02 25 02 0F 1B")) << reset.out;
  EXPECT_TRUE(has(reset.out, "verify: off"));
}

// Write protection is the diskette's whatever name leads to it: a symbolic
// or hard link to a protected image is protected in a drive and refused by
// the disk commands, and protect off through the link takes it off.
TEST(ZelutCommand, ProtectionFollowsTheDisketteUnderAnyName) {
  test::TempDir pc, elsewhere;
  std::string at = " --pc " + pc.path().string();
  ASSERT_EQ(zelut("init" + at).status, 0);
  fs::path image = pc.path() / "diskettes" / "disk1.img";
  // Formatting gives the image real content, so that a later change can be seen and the import at
  // the end has a formatted diskette to write to. It has to come before the protection, which
  // refuses a format.
  ASSERT_EQ(zelut("disk format" + at + " disk1.img --size 360").status, 0);
  fs::path symbolic = elsewhere.path() / "symbolic.img", hard = elsewhere.path() / "hard.img";
  fs::create_symlink(image, symbolic);
  // A symbolic link can be resolved to the image's path, but a hard link is an equal name with no
  // path leading back. Comparing paths would miss it, so this case needs the identity of the file
  // itself. Hard links also require both temporary folders to be on one file system.
  fs::create_hard_link(image, hard);
  elsewhere.write("note.txt", "note");
  ASSERT_EQ(zelut("protect" + at + " A: on").status, 0);
  std::string before = readText(image);
  for (const fs::path& name : {symbolic, hard}) {
    Output imported = zelut("disk import" + at + " " + name.string() + " " + (elsewhere.path() / "note.txt").string());
    EXPECT_EQ(imported.status, 1) << name;
    EXPECT_TRUE(has(imported.errors, "write-protected")) << imported.errors;
    // --force does not override write protection.
    EXPECT_EQ(zelut("disk format" + at + " " + name.string() + " --size 360 --force").status, 1) << name;
  }
  EXPECT_EQ(readText(image), before) << "the protected diskette is as it was";
  // Protection must outlast the eject: the image then goes into another drive under another name
  // and is still shown as protected.
  ASSERT_EQ(zelut("eject" + at + " A:").status, 0);
  ASSERT_EQ(zelut("insert" + at + " B: " + hard.string()).status, 0);
  EXPECT_TRUE(has(zelut("status" + at).out, hard.string() + "  (write-protected)")) << zelut("status" + at).out;
  ASSERT_EQ(zelut("protect" + at + " B: off").status, 0);
  EXPECT_FALSE(has(zelut("status" + at).out, "(write-protected)")) << zelut("status" + at).out;
  // Protection was taken off through the hard link, and this write goes through the symbolic one.
  // It succeeds only if the change applied to the diskette and not to the name used.
  EXPECT_EQ(zelut("disk import" + at + " " + symbolic.string() + " " + (elsewhere.path() / "note.txt").string()).status,
            0);
}

// A child of the launcher runs zelut itself while the PC runs headless: the
// insert reaches the running machine, status reads it, reset is refused.
TEST(ZelutCommand, ReachesARunningPc) {
  test::TempDir pc;
  std::string at = " --pc " + pc.path().string();
  ASSERT_EQ(zelut("init" + at).status, 0);
  // The lock file exists and holds a pid, yet status must say "no": the presence of the file alone
  // does not mean that the PC is running.
  pc.write("machine.lock", "999999\n");  // stale: no such process
  EXPECT_TRUE(has(zelut("status" + at).out, "running: no"));

  fs::path report = pc.path() / "report";
  std::string bin = ZELUT_BIN_DIR;
  pc.write("diskettes/disk3.img", "");
  // The script passes no --pc, so each zelut in it has to find the PC it was started from. The
  // insert is silenced; status creates the report and reset appends its refusal with 2>>, so one
  // file holds both answers in order.
  std::string script = "#!/bin/sh\n" + bin + "/zelut insert A: disk3.img >/dev/null\n" + bin + "/zelut status > " +
                       report.string() + "\n" + bin + "/zelut reset 2>> " + report.string() + "\n";
  pc.write("c/probe", script);
  ::chmod((pc.path() / "c/probe").c_str(), 0755);
  // Two entries of 14 bytes each: "01 probe" is 8 characters plus 6 NULs, and "99" is 2 plus 12.
  // The NULs are added as counted strings because a NUL inside a literal would end it early.
  pc.write("c/zelut.tbl", std::string("01 probe") + std::string(6, '\0') + "99" + std::string(12, '\0'));
  // The keys choose entry 01, which starts the probe, and then leave with Esc. The call returns
  // after the session, so the report is complete when it is read below.
  test::RunResult run = test::runZelut(at + " --keys '{Enter}01{Enter}{Esc}' utilmenu");
  EXPECT_EQ(run.status, 0) << run.errors;
  std::string seen = readText(report);
  EXPECT_TRUE(has(seen, "running: yes")) << seen;
  EXPECT_TRUE(has(seen, "running: yes (pid ")) << seen;
  EXPECT_TRUE(has(seen, "A:  diskette  " + (pc.path() / "diskettes/disk3.img").string())) << seen;
  EXPECT_TRUE(has(seen, "the PC in " + pc.path().string() + " is running: pid ")) << seen;
  EXPECT_TRUE(has(zelut("status" + at).out, "running: no")) << "the lock goes with the session";
  EXPECT_EQ(readText(pc.path() / "machine.lock"), "") << "and its text with it";
}

// A path of `bytes` bytes inside `folder` (directories made on the way), to
// the file or directory named last.
fs::path pathOfLength(const fs::path& folder, size_t bytes, char last = 'x') {
  // Each round adds a slash and 200 letters, 201 bytes, while that still leaves the path shorter
  // than `bytes`. From a folder of 20 bytes towards 1023, four rounds give 824.
  fs::path path = folder;
  while (path.string().size() + 201 < bytes) path /= std::string(200, 'd');
  // The last name fills what remains after its slash: 1023 - 824 - 1 = 198 letters. It never
  // exceeds 200, which keeps it under the 255 bytes Linux allows for one name. `folder` must be
  // shorter than `bytes`, since an unsigned subtraction would wrap.
  size_t left = bytes - path.string().size() - 1;
  // Only the parents are made. The caller creates the last name, as a file or as a folder.
  fs::create_directories(path);
  return path / std::string(left, last);
}

// Paths are never cut to fit the machine record: a cut path names another
// file. One byte under the record's limit works; one byte over is refused
// by every way in, and nothing is formatted or changed.
TEST(ZelutCommand, PathsTooLongForTheMachineRecordAreRefusedNeverCut) {
  test::TempDir pc, images;
  std::string pcArgument = "--pc " + pc.path().string();
  ASSERT_EQ(zelut("init " + pcArgument).status, 0);
  // The different last letter matters: cut to 1023 bytes, the longer path would be as long as
  // `fits`, and with the same letter it could be the very same file, which would hide a cut.
  fs::path fits = pathOfLength(images.path(), 1023), tooLong = pathOfLength(images.path(), 1024, 'y');
  for (const fs::path& image : {fits, tooLong}) std::ofstream(image, std::ios::binary).close();
  fs::path cut = tooLong.string().substr(0, 1023);  // where a cut would land
  ASSERT_EQ(zelut("run " + pcArgument + " --drive A=" + fits.string() + " --keys 'aq{Esc}' fmt360").status, 0);
  // The image began empty, so its new length proves that the format reached the file with the
  // 1023-byte path.
  EXPECT_EQ(fs::file_size(fits), 9'216u);

  // Kept to show afterwards that none of the three refused attempts changed the config.
  std::string config = readText(pc.path() / "config.toml");
  Output run = zelut("run " + pcArgument + " --drive A=" + tooLong.string() + " --keys 'aq{Esc}' fmt360");
  EXPECT_EQ(run.status, 2);
  EXPECT_TRUE(has(run.errors, "at most 1023 bytes")) << run.errors;
  // The third way in is a path inside a key script. It is refused as part of the command line,
  // with status 2, before any key could start a format; the insert command below reports a
  // failure, status 1.
  Output script = zelut("run " + pcArgument + " --keys '{insert A: " + tooLong.string() + "}aq{Esc}' fmt360");
  EXPECT_EQ(script.status, 2);
  EXPECT_TRUE(has(script.errors, "at most 1023")) << script.errors;
  Output insert = zelut("insert " + pcArgument + " A: " + tooLong.string());
  EXPECT_EQ(insert.status, 1);
  EXPECT_TRUE(has(insert.errors, "longer than the PC takes")) << insert.errors;
  EXPECT_EQ(readText(pc.path() / "config.toml"), config);
  EXPECT_EQ(fs::file_size(tooLong), 0u);
  EXPECT_FALSE(fs::exists(cut));

  // The same rule for a folder as drive C. The folder is really created on the next line, so the
  // refusal can only come from its length and not from its absence.
  fs::path longFolder = pathOfLength(images.path() / "c", 1030);
  fs::create_directories(longFolder);
  Output folder = zelut("run " + pcArgument + " --drive C=" + longFolder.string() + " --keys '{Esc}' keyval");
  EXPECT_EQ(folder.status, 2);
  EXPECT_TRUE(has(folder.errors, "drive C")) << folder.errors;
}

// The zelut command changes only the keys concerned: the user's comments,
// order and other values stay, byte for byte. A config that does not parse
// is reported with its line and column by whichever command read it.
TEST(ZelutCommand, MediaChangesKeepTheRestOfTheConfigAndABrokenOneIsPlacedExactly) {
  test::TempDir pc;
  std::string at = " --pc " + pc.path().string();
  ASSERT_EQ(zelut("init" + at).status, 0);
  std::string before =
      "# my PC\n[drives]\n# the first drive\nA = \"diskettes/disk1.img\"  # keep\n"
      "B = \"diskettes/disk2.img\"\nC = \"c\"\n\n[memory]\nfree_bytes = 500000 # less\n";
  pc.write("config.toml", before);
  pc.write("diskettes/disk3.img", "");
  ASSERT_EQ(zelut("insert" + at + " A: disk3.img").status, 0);
  ASSERT_EQ(zelut("protect" + at + " A: on").status, 0);
  std::string after = readText(pc.path() / "config.toml");
  // The line of A is rewritten whole, so the comment at its end goes too, while the comments on
  // other lines and the blank lines stay. Protection is stored by the image's relative path in a
  // new table at the end, after one blank line.
  std::string expected =
      "# my PC\n[drives]\n# the first drive\nA = \"diskettes/disk3.img\"\n"
      "B = \"diskettes/disk2.img\"\nC = \"c\"\n\n[memory]\nfree_bytes = 500000 # less\n\n"
      "[protect]\n\"diskettes/disk3.img\" = true\n";
  EXPECT_EQ(after, expected);
  EXPECT_TRUE(has(zelut("status" + at).out, "free memory: 500000 bytes"));

  pc.write("config.toml", "[drives]\nA = \"diskettes/disk1.img\"\nB = = 3\n");
  for (const char* command : {"status", "insert", "run"}) {
    // Each command gets the arguments it needs to be valid. An incomplete command line would be a
    // usage error, status 2, and would not show how the broken config is reported.
    std::string rest = std::string(command) == "insert" ? " A: disk1.img" : command[0] == 'r' ? " --keys x keyval" : "";
    Output run = zelut(std::string(command) + at + rest);
    EXPECT_EQ(run.status, 1) << command;
    EXPECT_TRUE(has(run.errors, (pc.path() / "config.toml").string() + ":3:5: ")) << command << ": " << run.errors;
  }
}

// What a user of a Linux command expects: looking creates nothing, a
// missing image or folder is flagged, options after the program's name are
// its own command tail, sizes that are not offered are usage errors, and a
// program of the suite that is not built yet is named as such.
TEST(ZelutCommand, CommandLineAsUsersExpect) {
  test::TempDir pc;
  fs::path none = pc.path() / "none";
  Output nothing = zelut("status --pc " + none.string());
  EXPECT_EQ(nothing.status, 1);
  EXPECT_TRUE(has(nothing.errors, "there is no PC in " + none.string())) << nothing.errors;
  EXPECT_FALSE(fs::exists(none));
  fs::path file = pc.path() / "a-file";
  std::ofstream(file) << "not a PC";
  for (const char* command : {"status", "disk list"}) {
    Output aFile = zelut(std::string(command) + " --pc " + file.string());
    EXPECT_EQ(aFile.status, 1) << command;
    EXPECT_TRUE(has(aFile.errors, file.string() + " is no folder, so it holds no PC")) << aFile.errors;
    EXPECT_FALSE(has(aFile.errors, "zelut init")) << "init cannot make a PC there: " << aFile.errors;
  }

  std::string at = " --pc " + pc.path().string();
  ASSERT_EQ(zelut("init" + at).status, 0);
  // Two things go missing with different meanings: a missing image counts as a new diskette, but a
  // missing folder for drive C is only flagged. The folder is renamed, not deleted, so that it can
  // be put back for the runs below.
  fs::remove(pc.path() / "diskettes" / "disk2.img");
  fs::rename(pc.path() / "c", pc.path() / "gone");
  Output status = zelut("status" + at);
  EXPECT_TRUE(has(status.out, "disk2.img  (no such file yet: a new diskette)\n")) << status.out;
  EXPECT_TRUE(has(status.out, (pc.path() / "c").string() + "  (missing)\n")) << status.out;
  fs::rename(pc.path() / "gone", pc.path() / "c");

  test::TempDir screens;
  fs::path screen = screens.path() / "screen.txt";
  fs::path otherPc = screens.path() / "other";
  // The same command line has options on both sides of keyval. The screen file must appear and the
  // other PC must not, which shows that zelut stops reading its own options at the program's name.
  Output tail = zelut("run" + at + " --keys a --screen " + screen.string() + " keyval --pc " + otherPc.string());
  EXPECT_EQ(tail.status, 3) << tail.errors;
  EXPECT_TRUE(fs::exists(screen)) << "--screen before the name is zelut's";
  EXPECT_FALSE(fs::exists(otherPc)) << "--pc after the name is keyval's";
  fs::path image = screens.path() / "a.img";
  std::ofstream(image).flush();  // a new diskette
  // If --drive took more than one value, it would swallow fmt360 and leave no program to run. The
  // formatted length, 360 * 1024 bytes, confirms that both were understood.
  Output drives = zelut("run" + at + " --keys as{Esc} --drive A=" + image.string() + " fmt360");
  EXPECT_EQ(drives.status, 0) << "--drive right before the name takes one value: " << drives.errors;
  EXPECT_EQ(fs::file_size(image), 368'640u);
  Output disk = zelut("disk new " + (screens.path() / "x.img").string() + " --size 720");
  EXPECT_EQ(disk.status, 2);
  EXPECT_FALSE(fs::exists(screens.path() / "x.img"));
  // A program of the suite that this build does not have, if any is left.
  std::string missing;
  // Picks the first suite name without a file in the build's folder, so the check needs no change
  // as programs are added.
  for (std::string_view name : kUtilityNames)
    if (missing.empty() && !fs::exists(fs::path(ZELUT_BIN_DIR) / name)) missing = name;
  // With a complete build the test ends here, so a check that must always run belongs above this
  // line.
  if (missing.empty()) return;
  Output notBuilt = zelut("run" + at + " --keys {Esc} " + missing);
  EXPECT_EQ(notBuilt.status, 2);
  EXPECT_TRUE(has(notBuilt.errors, missing + " is one of the suite's programs, but this build does not have it yet"))
      << notBuilt.errors;
}

// A PC of earlier builds kept write protection by drive letter: the first
// change of that drive gives the protection to the image it held, and the
// image put in its place is not protected.
TEST(ZelutCommand, ProtectionByDriveLetterBecomesTheDisketteOwn) {
  test::TempDir pc;
  std::string at = " --pc " + pc.path().string();
  ASSERT_EQ(zelut("init" + at).status, 0);
  // The old form is written by hand: the key under [protect] is a drive letter, not an image path.
  // B is empty so that disk1.img can move there later.
  pc.write("config.toml", "[drives]\nA = \"diskettes/disk1.img\"\nB = \"\"\nC = \"c\"\n\n[protect]\nA = true\n");
  std::string disk1 = (pc.path() / "diskettes" / "disk1.img").string();
  EXPECT_TRUE(has(zelut("status" + at).out, "A:  diskette  " + disk1 + "  (write-protected)"));
  ASSERT_EQ(zelut("insert" + at + " A: disk2.img").status, 0);
  // disk1.img returns in the other drive. It can be shown as protected there only if the first
  // insert passed the protection from the letter A to the image.
  ASSERT_EQ(zelut("insert" + at + " B: disk1.img").status, 0);
  std::string status = zelut("status" + at).out;
  // The line end straight after the name shows that no "(write-protected)" follows: disk2.img did
  // not inherit the protection of the drive it went into.
  EXPECT_TRUE(has(status, "disk2.img\n")) << status;
  EXPECT_TRUE(has(status, "B:  diskette  " + disk1 + "  (write-protected)")) << status;
}

}  // namespace
}  // namespace zel
