// The PC keeps to itself what is its own: one run at a time, held by a lock
// that a dead run cannot fake; media named so that they never reach the
// PC's own files; only diskettes in the diskette drives, one image in one
// drive; a PC that cannot be written, or a low file-size limit, still runs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/programs/diskette.h"
#include "tests/programs/formatrun.h"
#include "tests/support/commandrun.h"
#include "tests/support/judges.h"
#include "tests/support/testpc.h"

namespace zel {
namespace {
namespace fs = std::filesystem;

const std::string kBin = ZELUT_BIN_DIR;
const std::string kZelut = kBin + "/zelut";

using Output = test::CommandOutput;
using Call = test::CommandCall;

std::string readText(const fs::path& path) { return test::fileBytes(path); }
bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

Output zelut(std::vector<std::string> arguments, const fs::path& directory = {}) {
  arguments.insert(arguments.begin(), kZelut);
  return test::runCommand(Call{arguments, directory});
}

// A PC made by `zelut init`.
struct Pc {
  test::TempDir folder;
  Pc() { EXPECT_EQ(zelut({"init", "--pc", dir()}).status, 0); }
  std::string dir() const { return folder.path().string(); }
  fs::path at(const std::string& name) const { return folder.path() / name; }
};

// A second run, of any kind, while the PC runs is refused with status 1,
// naming the run that holds it; status names it too. A probe that the
// launcher starts tries them while the launcher holds the PC.
TEST(PcGuard, ASecondRunOnARunningPcIsRefusedAndNamesTheFirst) {
  Pc pc;
  fs::path report = pc.at("report");
  std::string script = "#!/bin/sh\n" + kZelut + " run --pc " + pc.dir() + " --keys x keyval 2>>" + report.string() +
                       "; echo \"run:$?\" >>" + report.string() + "\n" +
                       "env -u ZELUT_MACHINE_FD ZELUT_PC=" + pc.dir() + " " + kBin + "/keyval 2>>" + report.string() +
                       " </dev/null; echo \"alone:$?\" >>" + report.string() + "\n" + kZelut + " status --pc " +
                       pc.dir() + " >>" + report.string() + "\n";
  pc.folder.write("c/probe", script);
  ::chmod(pc.at("c/probe").c_str(), 0755);
  pc.folder.write("c/zelut.tbl", std::string("01 probe") + std::string(6, '\0') + "99" + std::string(12, '\0'));
  test::RunResult launcher = test::runZelut("--pc " + pc.dir() + " --keys '{Enter}01{Enter}{Esc}' utilmenu");
  EXPECT_EQ(launcher.status, 0) << launcher.errors;
  std::string seen = readText(report);
  std::string named = "the PC in " + pc.dir() + " is running: pid ";
  EXPECT_TRUE(has(seen, "zelut run: " + named)) << seen;
  EXPECT_TRUE(has(seen, ", utilmenu; end it first")) << seen;
  EXPECT_TRUE(has(seen, "run:1\n")) << seen;
  EXPECT_TRUE(has(seen, "keyval: " + named)) << seen;
  EXPECT_TRUE(has(seen, "alone:1\n")) << seen;
  EXPECT_TRUE(has(seen, "running: yes (pid ")) << seen;
  EXPECT_TRUE(has(seen, ", utilmenu)")) << seen;
  EXPECT_TRUE(has(zelut({"status", "--pc", pc.dir()}).out, "running: no")) << "the lock went with the launcher";
}

// A machine.lock left by a killed run whose pid now belongs to another
// process (here a sleep) fools nothing: the PC does not run, insert changes
// its configuration, reset works; a run starts.
TEST(PcGuard, AStaleLockWithALiveUnrelatedPidIsNoRun) {
  Pc pc;
  pid_t sleeper = ::fork();
  if (sleeper == 0) {
    ::execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  pc.folder.write("machine.lock", std::to_string(sleeper) + " 0 1 keyval\n");
  pc.folder.write("diskettes/disk3.img", "");
  Output status = zelut({"status", "--pc", pc.dir()});
  EXPECT_TRUE(has(status.out, "running: no")) << status.out;
  Output insert = zelut({"insert", "--pc", pc.dir(), "A:", "disk3.img"});
  EXPECT_EQ(insert.status, 0) << insert.errors;
  EXPECT_FALSE(has(insert.out, "running PC")) << insert.out;
  EXPECT_TRUE(has(readText(pc.at("config.toml")), "A = \"diskettes/disk3.img\""));
  EXPECT_EQ(zelut({"reset", "--pc", pc.dir()}).status, 0);

  // A run started over the stale text holds the PC and is reached: a probe
  // the launcher starts finds it running and puts a diskette into it.
  pc.folder.write("machine.lock", std::to_string(sleeper) + " 0 1 keyval\n");
  fs::path report = pc.at("report");
  pc.folder.write("diskettes/disk4.img", "");
  pc.folder.write("c/probe", "#!/bin/sh\n" + kZelut + " status --pc " + pc.dir() + " >" + report.string() + "\n" +
                                 kZelut + " insert --pc " + pc.dir() + " A: disk4.img >>" + report.string() + "\n");
  ::chmod(pc.at("c/probe").c_str(), 0755);
  pc.folder.write("c/zelut.tbl", std::string("01 probe") + std::string(6, '\0') + "99" + std::string(12, '\0'));
  EXPECT_EQ(test::runZelut("--pc " + pc.dir() + " --keys '{Enter}01{Enter}{Esc}' utilmenu").status, 0);
  std::string seen = readText(report);
  EXPECT_TRUE(has(seen, "running: yes (pid ")) << seen;
  EXPECT_FALSE(has(seen, "pid " + std::to_string(sleeper))) << seen;
  EXPECT_TRUE(has(seen, "sees it at its next disk access")) << seen;
  ::kill(sleeper, SIGKILL);
  ::waitpid(sleeper, nullptr, 0);
}

// --pc before the command or after it names the PC for every command that
// uses one, and the default PC (under a HOME of the test's own) is never
// made; an empty --pc is a usage error.
TEST(PcGuard, PcOptionBeforeOrAfterTheCommandAndNeverEmpty) {
  test::TempDir home;
  std::vector<std::string> environment = {"HOME=" + home.path().string(),
                                          "XDG_DATA_HOME=" + (home.path() / "data").string(), "ZELUT_PC="};
  test::TempDir pcs;
  std::string before = (pcs.path() / "before").string(), after = (pcs.path() / "after").string();
  Output early = test::runCommand(Call{{kZelut, "--pc", before, "run", "--keys", "x", "keyval"}, {}, 0, environment});
  EXPECT_EQ(early.status, 3) << early.errors;
  EXPECT_TRUE(fs::exists(fs::path(before) / "config.toml")) << "--pc before run";
  Output late = test::runCommand(Call{{kZelut, "run", "--pc", after, "--keys", "x", "keyval"}, {}, 0, environment});
  EXPECT_EQ(late.status, 3) << late.errors;
  EXPECT_TRUE(fs::exists(fs::path(after) / "config.toml")) << "--pc after run";
  pcs.write("p.prn", "hello\f");
  Output print =
      test::runCommand(Call{{kZelut, "print", "--pc", before, (pcs.path() / "p.prn").string()}, {}, 0, environment});
  EXPECT_NE(print.status, 2) << "print takes --pc after it: " << print.errors;
  EXPECT_FALSE(fs::exists(home.path() / "data")) << "the default PC is never made";

  for (std::vector<std::string> words :
       std::vector<std::vector<std::string>>{{"--pc", "", "status"},
                                             {"status", "--pc", ""},
                                             {"run", "--pc", "", "--keys", "x", "keyval"},
                                             {"--pc", "", "run", "--keys", "x", "keyval"},
                                             {"insert", "--pc", "", "A:", "disk1.img"},
                                             {"--pc", ""}}) {
    words.insert(words.begin(), kZelut);
    Output refused = test::runCommand(Call{words, {}, 0, environment});
    EXPECT_EQ(refused.status, 2) << words[1] << " " << words[2] << ": " << refused.errors;
    EXPECT_TRUE(has(refused.errors, "--pc needs a directory")) << refused.errors;
  }
  EXPECT_FALSE(fs::exists(home.path() / "data")) << "an empty --pc is not the default PC";
}

// The PC's own files are known however its folder is spelled, and a file
// of a folder whose name only starts as the PC's does is no own file of it.
TEST(PcGuard, OwnFilesAreKnownByTheirFolderNotByAPrefixOfItsName) {
  Pc pc;
  fs::path sibling = pc.folder.path().string() + "x";
  fs::create_directories(sibling);
  std::ofstream(sibling / "state.toml").close();  // an empty file: a new diskette
  for (const std::string& spelled : {pc.dir(), pc.dir() + "/", pc.dir() + "/c/.."}) {
    Output own =
        zelut({"run", "--pc", spelled, "--drive", "A=" + pc.at("state.toml").string(), "--keys", "Ax", "keyval"});
    EXPECT_EQ(own.status, 2) << spelled << ": " << own.errors;
    EXPECT_TRUE(has(own.errors, "one of the PC's own files")) << spelled << ": " << own.errors;
    Output other =
        zelut({"run", "--pc", spelled, "--drive", "A=" + (sibling / "state.toml").string(), "--keys", "Ax", "keyval"});
    EXPECT_EQ(other.status, 0) << spelled << ": " << other.errors;
  }
  fs::remove_all(sibling);
}

// A name in the box is a plain file name; anything else is a path. Neither
// reaches config.toml or another file of the PC's own, through "..", a link
// in the box or a key script run from another folder; a format afterwards
// leaves config.toml as it was, byte for byte.
TEST(PcGuard, BoxNamesAndKeyScriptPathsNeverReachThePcsOwnFiles) {
  Pc pc;
  std::string config = readText(pc.at("config.toml"));
  fs::create_symlink("../config.toml", pc.at("diskettes/link.img"));
  struct Case {
    std::string image;
    fs::path from;
  };
  const Case cases[] = {{"../config.toml", pc.at("diskettes")}, {"../config.toml", "/"},
                        {pc.at("config.toml").string(), "/"},   {"link.img", "/"},
                        {"./state.toml", pc.folder.path()},     {pc.at("diskettes/disk1.img.tracks").string(), "/"}};
  for (const Case& c : cases) {
    Output insert = zelut({"insert", "--pc", pc.dir(), "A:", c.image}, c.from);
    EXPECT_EQ(insert.status, 1) << c.image << " from " << c.from << ": " << insert.errors;
    Output drive = test::runCommand(
        Call{{kZelut, "run", "--pc", pc.dir(), "--drive", "A=" + c.image, "--keys", "as{Esc}", "fmt360"}, c.from});
    EXPECT_EQ(drive.status, 2) << c.image << " from " << c.from << ": " << drive.errors;
  }
  EXPECT_TRUE(has(zelut({"insert", "--pc", pc.dir(), "A:", "../config.toml"}, pc.at("diskettes")).errors,
                  "one of the PC's own files"));
  for (const char* script : {"{insert A: ../config.toml}as{Esc}", "{insert A: link.img}as{Esc}",
                             "{insert A: sub/../../config.toml}as{Esc}"}) {
    for (const fs::path& from : {fs::path("/"), pc.at("diskettes")}) {
      Output format = test::runCommand(Call{{kZelut, "run", "--pc", pc.dir(), "--keys", script, "fmt360"}, from});
      EXPECT_EQ(format.status, 2) << script << " from " << from << ": " << format.errors;
      EXPECT_TRUE(has(format.errors, "bad key script: {insert A: ")) << format.errors;
    }
  }
  EXPECT_FALSE(fs::exists("/config.toml")) << "a run from / made /config.toml";
  EXPECT_EQ(readText(pc.at("config.toml")), config) << "config.toml is as it was, byte for byte";
  EXPECT_EQ(fs::file_size(pc.at("diskettes/disk1.img")), 0u) << "the PC's diskette in A: was never formatted";

  // A bare name is the box's, from any folder; a relative path in a key
  // script lies in the box.
  fs::create_directories(pc.at("diskettes/sub"));
  pc.folder.write("diskettes/sub/mine.img", "");
  Output boxed = zelut({"insert", "--pc", pc.dir(), "A:", "disk2.img"}, "/");
  EXPECT_EQ(boxed.status, 1) << "disk2.img is in B: already";
  Output inSub = test::runCommand(
      Call{{kZelut, "run", "--pc", pc.dir(), "--keys", "{insert A: sub/mine.img}as{Esc}", "fmt360"}, "/"});
  EXPECT_EQ(inSub.status, 0) << inSub.errors;
  EXPECT_EQ(fs::file_size(pc.at("diskettes/sub/mine.img")), 368'640u) << "formatted in the box";
}

// A link from outside the PC's folder to one of its files is refused as a
// medium like the file itself: a hard link to config.toml, links to the
// printer's file (kept outside the PC here) once it is there, the
// printer's file named before it exists. Images of two names that
// are none of the PC's are media.
TEST(PcGuard, LinksFromElsewhereToThePcsOwnFilesAreRefused) {
  Pc pc;
  test::TempDir work;
  fs::path printer = work.path() / "printer.prn";
  std::string config = readText(pc.at("config.toml"));
  config.replace(config.find("file = \"lpt1.prn\""), std::string("file = \"lpt1.prn\"").size(),
                 "file = \"" + printer.string() + "\"");
  pc.folder.write("config.toml", config);
  fs::create_hard_link(pc.at("config.toml"), work.path() / "hard-config.img");
  fs::create_symlink(printer, work.path() / "to-printer.img");
  work.write("mine.img", "");
  fs::create_hard_link(work.path() / "mine.img", work.path() / "also-mine.img");
  auto refused = [&](const std::string& image, const std::string& when) {
    Output insert = zelut({"insert", "--pc", pc.dir(), "A:", image});
    EXPECT_EQ(insert.status, 1) << image << " " << when << ": " << insert.errors;
    EXPECT_TRUE(has(insert.errors, "one of the PC's own files")) << image << " " << when << ": " << insert.errors;
    Output drive = zelut({"run", "--pc", pc.dir(), "--drive", "A=" + image, "--keys", "as{Esc}", "fmt360"});
    EXPECT_EQ(drive.status, 2) << image << " " << when << ": " << drive.errors;
    EXPECT_TRUE(has(drive.errors, "one of the PC's own files")) << image << " " << when << ": " << drive.errors;
  };
  for (const char* name : {"hard-config.img", "printer.prn"})
    refused((work.path() / name).string(), "before the first print");
  EXPECT_FALSE(fs::exists(printer)) << "no run made the printer's file";
  work.write("printer.prn", "printed\n");
  fs::create_hard_link(printer, work.path() / "hard-printer.img");
  for (const char* name : {"hard-config.img", "to-printer.img", "printer.prn", "hard-printer.img"})
    refused((work.path() / name).string(), "after the first print");
  EXPECT_EQ(readText(printer), "printed\n");
  EXPECT_EQ(readText(pc.at("config.toml")), config);
  Output both = zelut({"run", "--pc", pc.dir(), "--drive", "A=" + (work.path() / "mine.img").string(), "--drive",
                       "B=" + (work.path() / "also-mine.img").string() + ":ro", "--keys", "as{Esc}", "fmt360"});
  EXPECT_EQ(both.status, 2) << "one image of two names in two drives, one of them writable";
  Output one = zelut({"run", "--pc", pc.dir(), "--drive", "A=" + (work.path() / "also-mine.img").string(), "--keys",
                      "as{Esc}", "fmt360"});
  EXPECT_EQ(one.status, 0) << one.errors;
  EXPECT_EQ(fs::file_size(work.path() / "mine.img"), 368'640u) << "formatted through its other name";
}

// A file that is not empty, has no diskette's size and carries no FAT boot
// sector (a PDF) is refused as a diskette, by insert and by --drive, unless
// --force; then it is one, and a format makes it a diskette fsck.fat and
// mdir accept.
TEST(PcGuard, OnlyDiskettesAreDiskettesUnlessForced) {
  ZEL_REQUIRE_JUDGES("fsck.fat", "mdir");
  Pc pc;
  test::TempDir work;
  std::string paper = "%PDF-1.4\n" + std::string(5000, 'x') + "\n%%EOF\n";
  work.write("paper.pdf", paper);
  std::string pdf = (work.path() / "paper.pdf").string();
  Output insert = zelut({"insert", "--pc", pc.dir(), "A:", pdf});
  EXPECT_EQ(insert.status, 1);
  EXPECT_TRUE(has(insert.errors, "is no diskette image: its 5016 bytes are no diskette's size")) << insert.errors;
  EXPECT_TRUE(has(insert.errors, "--force")) << insert.errors;
  Output drive = zelut({"run", "--pc", pc.dir(), "--drive", "A=" + pdf, "--keys", "as{Esc}", "fmt360"});
  EXPECT_EQ(drive.status, 2) << drive.errors;
  Output scripted = zelut({"run", "--pc", pc.dir(), "--keys", "{insert A: " + pdf + "}as{Esc}", "fmt360"});
  EXPECT_EQ(scripted.status, 2) << scripted.errors;
  EXPECT_EQ(readText(pdf), paper) << "the PDF is untouched";
  Output dir = zelut({"insert", "--pc", pc.dir(), "A:", work.path().string()});
  EXPECT_TRUE(has(dir.errors, "is a folder")) << dir.errors;

  EXPECT_EQ(zelut({"insert", "--pc", pc.dir(), "--force", "A:", pdf}).status, 0);
  EXPECT_TRUE(has(zelut({"status", "--pc", pc.dir()}).out, "A:  diskette  " + pdf));
  Output forced = zelut({"run", "--pc", pc.dir(), "--force", "--drive", "A=" + pdf, "--keys", "as{Esc}", "fmt360"});
  EXPECT_EQ(forced.status, 0) << forced.errors;
  EXPECT_EQ(fs::file_size(pdf), 368'640u);
  test::expectFreshDiskette(pdf, test::kFreshDd);
  // Formatted, it is a diskette without --force.
  EXPECT_EQ(zelut({"insert", "--pc", pc.dir(), "B:", pdf}).status, 1) << "in A: already";
  EXPECT_EQ(zelut({"eject", "--pc", pc.dir(), "A:"}).status, 0);
  EXPECT_EQ(zelut({"insert", "--pc", pc.dir(), "B:", pdf}).status, 0);
}

// One image in two drives (A: and B:, a diskette drive and C:) is refused
// before the program starts, by identity (a link or another spelling is the
// same image); write-protected in both, it is only read and goes in.
TEST(PcGuard, OneImageInTwoDrivesIsRefused) {
  ZEL_REQUIRE_JUDGES("mkfs.fat", "mdir");
  Pc pc;
  test::TempDir work;
  std::string image = (work.path() / "x.img").string();
  ASSERT_EQ(std::system(("mkfs.fat -C " + image + " 360 >/dev/null").c_str()), 0);
  std::string before = readText(image);
  fs::create_symlink(image, work.path() / "alias.img");
  std::string alias = (work.path() / "alias.img").string();
  struct Case {
    std::vector<std::string> drives;
  };
  const Case cases[] = {{{"C=" + image, "A=" + image}},
                        {{"A=" + image, "B=" + alias}},
                        {{"A=" + work.path().string() + "/./x.img", "D=" + alias}},
                        {{"A=" + image + ":ro", "B=" + image}}};
  for (const Case& c : cases) {
    std::vector<std::string> words = {"run", "--pc", pc.dir()};
    for (const std::string& drive : c.drives) words.insert(words.end(), {"--drive", drive});
    words.insert(words.end(), {"--keys", "c{Enter}{Esc}", "bkhdisk"});
    Output refused = zelut(words);
    EXPECT_EQ(refused.status, 2) << c.drives[0] << " " << c.drives[1] << ": " << refused.errors;
    EXPECT_TRUE(has(refused.errors, "one image cannot be in two drives at once")) << refused.errors;
  }
  EXPECT_EQ(readText(image), before) << "the image is untouched";
  Output readOnly = zelut({"run", "--pc", pc.dir(), "--drive", "A=" + image + ":ro", "--drive", "B=" + alias + ":ro",
                           "--keys", "x", "keyval"});
  EXPECT_EQ(readOnly.status, 3) << readOnly.errors;

  // insert, and {insert} in a key script, refuse the image in the other drive.
  Output insert = zelut({"insert", "--pc", pc.dir(), "A:", "disk2.img"});
  EXPECT_EQ(insert.status, 1);
  EXPECT_TRUE(has(insert.errors, "is in drive B: already")) << insert.errors;
  Output scripted = zelut({"run", "--pc", pc.dir(), "--keys", "{insert A: disk2.img}as{Esc}", "fmt360"});
  EXPECT_TRUE(has(scripted.errors, "{insert A:} refused: ")) << scripted.errors;
  EXPECT_EQ(fs::file_size(pc.at("diskettes/disk1.img")), 368'640u) << "the format went to the diskette in A:";
  EXPECT_EQ(fs::file_size(pc.at("diskettes/disk2.img")), 0u) << "the one in B: was never formatted";
}

// --drive paths that do not exist are a usage error before the program
// starts, for a diskette and a hard disk alike.
TEST(PcGuard, DrivePathsThatDoNotExistAreAUsageError) {
  Pc pc;
  test::TempDir work;
  for (const char* drive : {"A=", "B=", "C=", "D="}) {
    std::string missing = std::string(drive) + (work.path() / "nosuch").string();
    Output refused = zelut({"run", "--pc", pc.dir(), "--drive", missing, "--keys", "x", "keyval"});
    EXPECT_EQ(refused.status, 2) << missing;
    EXPECT_TRUE(has(refused.errors, "there is no " + (work.path() / "nosuch").string())) << refused.errors;
  }
  EXPECT_FALSE(fs::exists(work.path() / "nosuch"));
}

// A file-size limit of 64 KB stops no run: the machine record and its key
// script stay below it.
TEST(PcGuard, ARunUnderA64KbFileSizeLimitStarts) {
  Pc pc;
  test::TempDir work;
  std::string screen = (work.path() / "screen.txt").string();
  Output limited = test::runCommand(
      Call{{kZelut, "run", "--pc", pc.dir(), "--keys", "A{Enter}B", "--screen", screen, "keyval"}, {}, 64 * 1024});
  EXPECT_EQ(limited.status, 3) << limited.errors;
  EXPECT_FALSE(has(limited.errors, "machine record")) << limited.errors;
  EXPECT_TRUE(has(readText(screen), "the hex value of the key pressed was   :  42")) << readText(screen);
  // A key script longer than the limit allows is told, as a write past it is.
  std::string longScript(100 * 1024, 'x');
  Output tooLong =
      test::runCommand(Call{{kZelut, "run", "--pc", pc.dir(), "--keys", longScript, "keyval"}, {}, 64 * 1024});
  EXPECT_EQ(tooLong.status, 1) << tooLong.errors;
  EXPECT_TRUE(has(tooLong.errors, "File too large")) << tooLong.errors;
}

// A PC that cannot be written (a read-only bind mount in a mount namespace
// of its own, which stops root too): programs run and write nothing when
// nothing changed; a change of the settings that cannot be kept is told
// once and the program's status stands.
TEST(PcGuard, AReadOnlyPcRunsAndWritesNothing) {
  if (::access("/usr/bin/unshare", X_OK) != 0) ZEL_HOST_LACKS("/usr/bin/unshare, to make a read-only PC");
  Pc pc;
  ASSERT_EQ(test::runZelut("--pc " + pc.dir() + " --keys x keyval").status, 3);
  test::TempDir work;
  std::string image = (work.path() / "a.img").string();
  work.write("a.img", "");
  std::string mount = "mount --bind " + pc.dir() + " " + pc.dir() + " && mount -o remount,bind,ro " + pc.dir();
  // A mount namespace of its own, or one inside a user namespace where the
  // test is not root.
  std::string way, refusals;
  for (const char* option : {"-m", "-rm"}) {
    Output probe =
        test::runCommand(Call{{"/usr/bin/unshare", option, "sh", "-c", mount + " && touch " + pc.dir() + "/x"}});
    if (probe.status != 0 && has(probe.errors, "Read-only")) {
      way = option;
      break;
    }
    refusals += probe.errors;
  }
  if (way.empty()) ZEL_HOST_LACKS("a read-only bind mount: " << refusals);
  const std::string list = "find " + pc.dir() + " -printf '%p %s %T@ %C@\\n' | sort";
  std::string listingBefore = test::shellOutput(list);
  std::string runs = kZelut + " run --pc " + pc.dir() + " --keys 'A{Enter}{Esc}' keyval; echo \"keyval:$?\"; " +
                     kZelut + " run --pc " + pc.dir() + " --keys '{Esc}' showdbt; echo \"showdbt:$?\"; " + kZelut +
                     " run --pc " + pc.dir() + " --drive A=" + image + " --keys 'as{Esc}' fmt360; echo \"fmt360:$?\"";
  Output readOnly = test::runCommand(Call{{"/usr/bin/unshare", way, "sh", "-c", mount + " && " + runs}});
  EXPECT_TRUE(has(readOnly.out, "keyval:3\n")) << readOnly.out << readOnly.errors;
  EXPECT_TRUE(has(readOnly.out, "showdbt:0\n")) << readOnly.out << readOnly.errors;
  EXPECT_TRUE(has(readOnly.out, "fmt360:0\n")) << "the format changed the settings and stands\n"
                                               << readOnly.out << readOnly.errors;
  EXPECT_EQ(fs::file_size(image), 368'640u);
  size_t told = 0;
  for (size_t at = 0; (at = readOnly.errors.find("not kept", at)) != std::string::npos; ++at) ++told;
  EXPECT_EQ(told, 1u) << "the settings that cannot be kept are told once: " << readOnly.errors;
  EXPECT_EQ(test::shellOutput(list), listingBefore) << "nothing written";
}

}  // namespace
}  // namespace zel
