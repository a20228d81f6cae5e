// LPT1 end to end: programs that print, run headless through `zelut run`,
// on a PC whose printer is each of its kinds; the bytes in the printer file
// and wherever the kind sends them, and every failure told on the PC's
// screen, which the program gets back afterwards.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/programs/diskette.h"
#include "tests/programs/privatecups.h"
#include "tests/support/judges.h"
#include "tests/support/testpc.h"

namespace zel {
namespace {
namespace fs = std::filesystem;

// A print run with what a printer file must keep exactly: CR LF, form
// feeds, code page 437 bytes of the upper half, a NUL.
const std::string kPrintRun = std::string("HEADER\r\n\xC9\xCD\xBB box\r\n\0\f", 19) + "PAGE 2\r\n\f";

// A program that prints, how to make it print one run and end, and what
// the run is. Times of day in what it prints read "hh:mm:ss".
struct Printing {
  const char* name;
  std::string program;  // what `zelut run` starts
  std::string keys;     // the keys that print and end the program
  std::string after;    // the keys after its end (a launcher's)
  std::string input;    // C:\PRINT.TXT
  std::string bytes;    // what the printer file holds; empty: judged elsewhere, here only that it is the same
                        // on every kind
  // The PDF's lines in order, blanks run together, blank lines left out,
  // "\f" between pages (a subsequence of them), and its page count.
  std::vector<std::string> pdfLines;
  int pdfPages;
};

// lptext's page heading as the printer receives it.
std::string lptextHeading(const std::string& name) {
  return "\x0C==> text file = " + name + std::string(35 - name.size(), ' ') + std::string(21, ' ') + "page  01\r\n\n" +
         std::string(20, ' ') + "date = 02/03/01     time = hh:mm:ss\r\n" + std::string(80, '-') + "\r\n";
}

// testprint prints C:\PRINT.TXT; here it runs from the launcher, as a user
// starts a program, and the launcher's "more" prompt follows its end.
const Printing kTestprint{"testprint",
                          "utilmenu",
                          "{Enter}01{Enter}x",
                          "{Esc}",
                          kPrintRun,
                          kPrintRun,
                          {"HEADER", "╔═╗ box", "\f", "PAGE 2"},
                          2};

// Every program that prints, each on every kind of printer: lptext prints
// a text (its blank first and last sheets of form feeds leave no page),
// lpany one block of a file.
const std::vector<Printing> kPrintings = {
    kTestprint,
    {"lptext",
     "lptext",
     "cprint.txt{Enter}p{Esc}",
     "",
     "Hello\r\nWorld\r\n",
     lptextHeading("print.txt") + "Hello\r\nWorld\r\n\r\n\n\r\n\n\n***   total line count =    2\x0C\x0C",
     {"==> text file = print.txt page 01", "date = 02/03/01 time = hh:mm:ss", std::string(80, '-'), "Hello", "World",
      "*** total line count = 2"},
     1},
    {"lpany",
     "lpany",
     "cprint.txt{Enter}pp{Esc}{Esc}",
     "",
     "ABC",
     "",
     {"date = 02/03/01 time = hh:mm:ss * file name = print.txt", "A B C"},
     1},
};

std::string withoutTimes(const std::string& text) {
  return std::regex_replace(text, std::regex("time = [0-9]{2}:[0-9]{2}:[0-9]{2}"), "time = hh:mm:ss");
}

std::string record(const std::string& code, const std::string& name) {
  std::string bytes = code + " " + name;
  bytes.resize(14, '\0');
  return bytes;
}

// A PC with drive C in a folder of the test: the launcher's files, an entry
// for testprint and the text it prints.
struct PrintPc {
  test::TempDir pc;
  test::TempDir c;
  std::string printerSettings;

  explicit PrintPc(const std::string& settings, const std::string& text = kPrintRun) : printerSettings(settings) {
    c.write("zelut.mnu", "01 tprint\r\n02 tkill\r\n");
    c.write("zelut.tbl", record("01", "tprint") + record("02", "tkill") + record("99", ""));
    c.write("tprint", std::string("#!/bin/sh\nexec '") + ZELUT_BIN_DIR + "/testprint'\n");
    c.write("tkill", std::string("#!/bin/sh\nexec '") + ZELUT_BIN_DIR + "/testprint' kill\n");
    ::chmod(c.at("tprint").c_str(), 0755);
    ::chmod(c.at("tkill").c_str(), 0755);
    c.write("PRINT.TXT", text);
    pc.write("config.toml", "[drives]\nC = \"" + c.path().string() + "\"\n[printer]\n" + settings);
  }
  test::RunResult run(const Printing& printing, const std::string& script) const {
    return test::runZelut("--pc " + pc.path().string() + " --clock \"2001-02-03 04:05:06\" --keys '" + script + "' " +
                          printing.program);
  }
  std::string printerFile() const { return pc.read("lpt1.prn"); }
  std::string status() const {
    test::RunResult status = test::runZelut("status --pc " + pc.path().string());
    return status.screen + status.errors;
  }
};

bool shows(const test::RunResult& run, const std::string& text) { return run.screen.find(text) != std::string::npos; }

// The characters of a dump line, one string each.
std::vector<std::string> cells(const std::string& line) {
  std::vector<std::string> characters;
  for (size_t at = 0; at < line.size();) {
    size_t length = (uint8_t(line[at]) < 0x80)   ? 1
                    : (uint8_t(line[at]) < 0xE0) ? 2
                    : (uint8_t(line[at]) < 0xF0) ? 3
                                                 : 4;
    characters.push_back(line.substr(at, length));
    at += length;
  }
  return characters;
}

// The words of the notice on the screen, joined from the rows of its panel
// (columns 6 to 73, framed); empty when none is shown.
std::string noticeWords(const test::RunResult& run) {
  std::string words;
  for (const std::string& line : test::dumpLines(run.screen)) {
    std::vector<std::string> row = cells(line);
    if (row.size() < 80 || row[6] != "│" || row[73] != "│") continue;
    std::string inside;
    for (int column = 8; column < 72; ++column) inside += row[size_t(column)];
    while (!inside.empty() && inside.back() == ' ') inside.pop_back();
    if (inside.empty() || inside == "Press any key to go on") continue;
    words += (words.empty() ? "" : " ") + inside;
  }
  return words;
}

// `zelut ARGUMENTS`: what it printed on stdout.
std::string zelutOutput(const std::string& arguments) {
  std::string command = std::string(ZELUT_BIN_DIR) + "/zelut " + arguments + " 2>&1";
  std::string output;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, got);
    ::pclose(pipe);
  }
  return output;
}

// The failure `zelut status` shows for the PC; empty when none.
std::string statusFailure(const PrintPc& pc) {
  std::string status = zelutOutput("status --pc " + pc.pc.path().string());
  const std::string label = "LPT1 last failure: ";
  size_t at = status.find(label);
  if (at == std::string::npos) return "";
  at += label.size();
  return status.substr(at, status.find('\n', at) - at);
}

// What an outside tool printed on its standard output.
std::string toolOutput(const std::string& command) {
  std::string output;
  if (FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r")) {
    char buffer[4096];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, got);
    ::pclose(pipe);
  }
  return output;
}

// The PDF files the PC's PDF printer made, oldest name first.
std::vector<fs::path> pdfsOf(const PrintPc& pc) {
  std::vector<fs::path> pdfs;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(pc.pc.path() / "prints", error))
    if (entry.path().extension() == ".pdf") pdfs.push_back(entry.path());
  std::sort(pdfs.begin(), pdfs.end());
  return pdfs;
}

// The lines of the PC's one PDF as pdftotext lays them out, blanks run
// together, blank lines left out, "\f" between pages; a note when there is
// not exactly one PDF.
std::vector<std::string> pdfLines(const PrintPc& pc) {
  std::vector<fs::path> pdfs = pdfsOf(pc);
  if (pdfs.size() != 1) return {"(" + std::to_string(pdfs.size()) + " PDF files)"};
  std::istringstream text(withoutTimes(toolOutput("pdftotext -layout " + pdfs[0].string() + " -")));
  std::vector<std::string> lines;
  for (std::string line; std::getline(text, line);) {
    for (; !line.empty() && line[0] == '\f'; line.erase(0, 1)) lines.push_back("\f");
    line = std::regex_replace(line, std::regex(" +"), " ");
    line = std::regex_replace(line, std::regex("^ | $"), "");
    if (!line.empty()) lines.push_back(line);
  }
  while (!lines.empty() && lines.back() == "\f") lines.pop_back();
  return lines;
}

// Whether `wanted` appears in `lines` in order.
bool inOrder(const std::vector<std::string>& lines, const std::vector<std::string>& wanted) {
  size_t next = 0;
  for (const std::string& line : lines)
    if (next < wanted.size() && line == wanted[next]) ++next;
  return next == wanted.size();
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// A printer kind: its settings in config.toml (`out` is a folder of the
// test), and what it made of the print run besides the printer file
// (nullopt: nothing, as a file printer): the bytes of a command's input or
// a queue's job, the same as the printer file's; a PDF's lines (joined).
struct Kind {
  const char* name;
  std::vector<const char*> judges;
  std::function<std::string(const test::TempDir& out)> settings;
  std::function<std::optional<std::string>(const test::TempDir& out, const PrintPc& pc)> made;
  bool pdf = false;
};

// Whether what the kind made is right for the run, with what is wrong.
::testing::AssertionResult madeRight(const Kind& kind, const Printing& printing, const PrintPc& pc,
                                     const std::string& made) {
  if (!kind.pdf) {
    if (made == pc.printerFile()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << made.size() << " bytes, the printer file " << pc.printerFile().size();
  }
  std::vector<std::string> lines = pdfLines(pc);
  int pages = int(std::count(lines.begin(), lines.end(), "\f")) + 1;
  if (inOrder(lines, printing.pdfLines) && pages == printing.pdfPages) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << pages << " pages:\n" << joined(lines);
}

std::vector<Kind> printerKinds(const test::PrivateCups* cups) {
  return {
      {"file",
       {},
       [](const test::TempDir&) { return std::string("file = \"lpt1.prn\"\n"); },
       [](const test::TempDir&, const PrintPc&) { return std::optional<std::string>(); }},
      {"command",
       {},
       [](const test::TempDir& out) { return "command = \"tee " + out.at("tee.out") + "\"\n"; },
       [](const test::TempDir& out, const PrintPc&) { return std::optional<std::string>(out.read("tee.out")); }},
      {"the default queue",
       {"cupsd"},
       [](const test::TempDir&) { return std::string("kind = \"queue\"\n"); },
       [cups](const test::TempDir&, const PrintPc&) { return std::optional(cups->take("zeltest")); }},
      {"a named queue",
       {"cupsd"},
       [](const test::TempDir&) { return std::string("queue = \"office\"\n"); },
       [cups](const test::TempDir&, const PrintPc&) { return std::optional(cups->take("office")); }},
      {"pdf",
       {"pdftotext"},
       [](const test::TempDir&) { return std::string("kind = \"pdf\"\n"); },
       [](const test::TempDir&, const PrintPc& pc) { return std::optional(joined(pdfLines(pc))); },
       true},
  };
}

// The judges of `kind` that are missing (cupsd: also when it cannot run).
std::string missingJudges(const Kind& kind, const test::PrivateCups* cups) {
  std::string missing;
  for (const char* judge : kind.judges)
    if (test::judgePath(judge).empty() || (std::string(judge) == "cupsd" && !cups)) missing += judge;
  return missing;
}

// The service of the test's own, started once for the tests that need it;
// nullptr when it cannot run (the test then fails under CI, else skips).
const test::PrivateCups* sharedCups() {
  static std::unique_ptr<test::PrivateCups> cups;
  if (!cups && !test::judgePath("cupsd").empty()) cups = std::make_unique<test::PrivateCups>();
  return cups && cups->problem().empty() ? cups.get() : nullptr;
}

TEST(Printing, EveryKindKeepsTheBytesAndGivesThemOn) {
  const test::PrivateCups* cups = sharedCups();
  for (const Printing& printing : kPrintings) {
    for (const Kind& kind : printerKinds(cups)) {
      std::string what = std::string(printing.name) + " on " + kind.name;
      if (std::string missing = missingJudges(kind, cups); !missing.empty()) {
        if (test::judgesRequired()) ADD_FAILURE() << what << ": judge missing: " << missing;
        continue;
      }
      test::TempDir out;
      PrintPc pc(kind.settings(out), printing.input);
      test::RunResult run = pc.run(printing, printing.keys + printing.after);
      EXPECT_EQ(run.status, 0) << what << ": " << run.errors;
      if (printing.bytes.empty()) {
        EXPECT_NE(pc.printerFile(), "") << what;
      } else {
        EXPECT_EQ(withoutTimes(pc.printerFile()), printing.bytes) << what;
      }
      EXPECT_EQ(noticeWords(run), "") << what;
      EXPECT_EQ(statusFailure(pc), "") << what;
      if (std::optional<std::string> made = kind.made(out, pc)) {
        EXPECT_TRUE(madeRight(kind, printing, pc, *made)) << what;
      }
    }
  }
}

// A program killed (SIGKILL) once it has printed, before its end: every
// kind still has the whole run, from its printer file to its queue job and
// its PDF, which the helper finishes when the program's bytes stop.
TEST(Printing, AProgramKilledAfterPrintingLosesNothing) {
  const test::PrivateCups* cups = sharedCups();
  for (const Kind& kind : printerKinds(cups)) {
    if (std::string missing = missingJudges(kind, cups); !missing.empty()) {
      if (test::judgesRequired()) ADD_FAILURE() << kind.name << ": judge missing: " << missing;
      continue;
    }
    test::TempDir out;
    PrintPc pc(kind.settings(out));
    test::RunResult run = pc.run(kTestprint, "{Enter}02{Enter}{Esc}");
    EXPECT_EQ(run.status, 0) << kind.name << ": the launcher goes on: " << run.errors;
    EXPECT_EQ(pc.printerFile(), kPrintRun) << kind.name;
    std::optional<std::string> made = kind.made(out, pc);  // a queue's job is taken once
    if (!made) continue;
    auto start = std::chrono::steady_clock::now();
    while (!madeRight(kind, kTestprint, pc, *made) &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      made = kind.made(out, pc);
    }
    EXPECT_TRUE(madeRight(kind, kTestprint, pc, *made)) << kind.name;
  }
}

// The failure in the words of `zelut status`, on the PC's screen at once
// (a printer that cannot take the run: while the program prints) or when
// the job ends (one that fails with it: at the program's end); any key
// gives the screen back as it was; the printer file has every byte.
TEST(Printing, AFailingPrinterIsToldOnThePcsScreen) {
  struct Case {
    std::string settings;
    bool atOnce;  // shown at the first byte printed, else at the job's end
    std::string says;
    int cupsMaxRequestKb = 0;  // a service of the test's own with this limit; 0: none
    std::string cupsServer;    // else where the service is said to be
  };
  test::TempDir out;
  std::string none = out.at("none.sock");
  const Case cases[] = {
      {"command = \"zel-no-such-print-command -P lp1\"", true,
       "cannot start the print command \"zel-no-such-print-command -P lp1\": No such file or directory", 0, ""},
      {"command = \"false\"", false, "the print command \"false\" failed (exit status 1)", 0, ""},
      {"command = \"sh -c exit${IFS}7\"", false, "the print command \"sh -c exit${IFS}7\" failed (exit status 7)", 0,
       ""},
      {"command = \"head -c 1\"", false, "the print command \"head -c 1\" stopped reading what was printed", 0, ""},
      {"kind = \"pdf\"\npdf = \"config.toml\"", true, "cannot make the PDF folder ", 0, ""},
      {"queue = \"office\"", true, "the print service (CUPS) at " + none + " cannot be reached", 0, none},
      {"queue = \"closed\"", true, "the print queue \"closed\" is not accepting jobs", 1024, ""},
      {"queue = \"nosuch\"", true, "there is no print queue \"nosuch\"", 1024, ""},
      {"kind = \"queue\"", false, "the print queue \"zeltest\" refused the job: ", 64, ""},
  };
  // More than a pipe holds (a command that stops reading is seen to) and
  // than the service of the test takes from one request at its least.
  const std::string text = kPrintRun + std::string(200000, 'x');
  PrintPc good("", text);
  test::RunResult wellPrinted = good.run(kTestprint, kTestprint.keys);
  for (const Case& c : cases) {
    std::unique_ptr<test::PrivateCups> cups;
    if (c.cupsMaxRequestKb > 0) {
      if (test::judgePath("cupsd").empty()) {
        if (test::judgesRequired()) ADD_FAILURE() << c.settings << ": judge missing: cupsd";
        continue;
      }
      cups = std::make_unique<test::PrivateCups>(c.cupsMaxRequestKb);
      ASSERT_EQ(cups->problem(), "");
    }
    if (!c.cupsServer.empty()) setenv("CUPS_SERVER", c.cupsServer.c_str(), 1);
    PrintPc pc(c.settings + "\n", text);
    test::RunResult shown = pc.run(kTestprint, c.atOnce ? "{Enter}01{Enter}" : kTestprint.keys);
    EXPECT_EQ(shown.status, 3) << c.settings << ": the notice waits for a key";
    EXPECT_NE(shown.errors.find("waiting for the PC's notice"), std::string::npos) << c.settings << shown.errors;
    std::string words = noticeWords(shown);
    EXPECT_NE(words.find(c.says), std::string::npos) << c.settings << "\n" << shown.screen;
    EXPECT_EQ(words, statusFailure(pc)) << c.settings << ": the words of zelut status";
    EXPECT_NE(words.find("the printed bytes are in " + pc.pc.at("lpt1.prn")), std::string::npos) << words;
    EXPECT_TRUE(shows(shown, " Printer ")) << shown.screen;
    // A run that ends at the notice has printed the first byte, or all.
    std::string printed = c.atOnce ? text.substr(0, 1) : text;
    EXPECT_TRUE(pc.printerFile() == printed) << c.settings << ": " << pc.printerFile().size() << " bytes";

    test::RunResult back = pc.run(kTestprint, c.atOnce ? "{Enter}01{Enter}{Enter}x" : kTestprint.keys + "{Enter}");
    EXPECT_EQ(back.status, 3) << c.settings;
    EXPECT_EQ(noticeWords(back), "") << c.settings;
    EXPECT_EQ(back.screen, wellPrinted.screen) << c.settings << ": the screen as it was";
    EXPECT_EQ(back.attrs, wellPrinted.attrs) << c.settings;
    EXPECT_TRUE(pc.printerFile() == printed + text) << c.settings << ": " << pc.printerFile().size() << " bytes";
    if (!c.cupsServer.empty()) unsetenv("CUPS_SERVER");
  }
  test::RunResult ownScreen = good.run(kTestprint, "{Enter}01{Enter}");
  PrintPc pc("command = \"zel-no-such-print-command\"\n", text);
  test::RunResult inProgram = pc.run(kTestprint, "{Enter}01{Enter}{Enter}");
  EXPECT_EQ(inProgram.screen, ownScreen.screen) << "the program's own screen, given back";
  EXPECT_EQ(inProgram.attrs, ownScreen.attrs);
}

// lpany and lptext started on their own.
const Printing kLpany{"lpany", "lpany", "cprint.txt{Enter}pp{Esc}{Esc}", "", kPrintRun, "", {}, 1};
const Printing kLptext{"lptext", "lptext", "cprint.txt{Enter}p{Esc}", "", kPrintRun, "", {}, 1};

bool processGone(const std::string& pidFile) {
  std::ifstream file(pidFile);
  int pid = 0;
  return (file >> pid) && pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH;
}

// A print command that never reads (a shell that becomes `sleep 3600`,
// keeping its pid in a file): what it cannot take waits in the PC, which
// asks at the deadline whether to wait on or drop the job; the key answers
// at once, D ends the command, and the printer file has every byte.
TEST(Printing, ACommandThatTakesNoBytesIsAskedAbout) {
  test::TempDir out;
  std::string command = "sh -c echo${IFS}$$>" + out.at("pid") + ";exec${IFS}sleep${IFS}3600";
  const std::string text = std::string(600000, 'x');  // more than a pipe and what the PC holds for it
  PrintPc pc("command = \"" + command + "\"\ndeadline = 0.3\n", text);

  test::RunResult asked = pc.run(kTestprint, "{Enter}01{Enter}");
  EXPECT_EQ(asked.status, 3) << asked.errors;
  std::string words = noticeWords(asked);
  EXPECT_EQ(words.find("the print command \"sh -c"), 0u) << asked.screen;
  EXPECT_NE(words.find("takes no bytes"), std::string::npos) << asked.screen;
  EXPECT_TRUE(shows(asked, "W: wait for it    D: drop the print job")) << asked.screen;
  EXPECT_TRUE(processGone(out.at("pid"))) << "a run that ends there ends the command too";
  EXPECT_EQ(pc.printerFile(), text.substr(0, pc.printerFile().size()));

  fs::remove(pc.pc.path() / "lpt1.prn");
  test::RunResult dropped = pc.run(kTestprint, "{Enter}01{Enter}d{Enter}x{Esc}");
  EXPECT_EQ(dropped.status, 0) << dropped.errors << dropped.screen;
  EXPECT_TRUE(processGone(out.at("pid"))) << "D ends the command";
  EXPECT_TRUE(pc.printerFile() == text) << pc.printerFile().size() << " bytes in the printer file";
  EXPECT_NE(statusFailure(pc).find("took no bytes; the print job was dropped"), std::string::npos) << statusFailure(pc);

  // One that takes every byte and then does not end is asked about at the
  // end of the job.
  PrintPc reads("command = \"sh -c cat>/dev/null;echo${IFS}$$>" + out.at("pid2") +
                    ";exec${IFS}sleep${IFS}3600\"\ndeadline = 0.3\n",
                text);
  test::RunResult unended = reads.run(kTestprint, kTestprint.keys);
  EXPECT_EQ(unended.status, 3) << unended.errors;
  EXPECT_NE(noticeWords(unended).find("has not ended: the whole print run went to it 0.3 s ago"), std::string::npos)
      << unended.screen;
  EXPECT_TRUE(processGone(out.at("pid2")));
  EXPECT_TRUE(reads.printerFile() == text);
}

// A print service that takes the connection and never answers is told as
// such at its deadline, not as a queue that is missing.
TEST(Printing, ASilentPrintServiceDoesNotAnswer) {
  test::TempDir out;
  std::string path = out.at("silent.sock");
  int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 16), 0);  // connections wait in its backlog, unanswered
  setenv("CUPS_SERVER", path.c_str(), 1);
  for (const char* settings : {"queue = \"office\"", "kind = \"queue\""}) {
    PrintPc pc(std::string(settings) + "\ndeadline = 0.3\n");
    test::RunResult shown = pc.run(kTestprint, "{Enter}01{Enter}");
    EXPECT_EQ(shown.status, 3) << settings << shown.errors;
    std::string words = noticeWords(shown);
    EXPECT_NE(words.find("the print service (CUPS) at " + path + " does not answer (waited 0.3 s)"), std::string::npos)
        << settings << "\n"
        << shown.screen;
    EXPECT_EQ(words.find("there is no"), std::string::npos) << words;
    EXPECT_EQ(words, statusFailure(pc));
  }
  unsetenv("CUPS_SERVER");
  ::close(listener);
}

// A key script that runs out while a failing print command's job is still
// open (in the program, at the printer's notice, in the drive bay): status
// 3, the screen files of that moment, the failure on stderr, the PC's lock
// released.
TEST(Printing, AKeyScriptThatRunsOutWithAFailingCommand) {
  struct Case {
    std::string script;
    std::string onScreen;
  };
  const Case cases[] = {
      {"cprint.txt{Enter}pp", "press enter for next buffer"},
      {"cprint.txt{Enter}pp{Esc}{Esc}", "the print command \"/bin/false\" failed (exit status 1)"},
      {"cprint.txt{Enter}pp{F12}", " Drive bay "},
  };
  for (const Case& c : cases) {
    PrintPc pc("command = \"/bin/false\"\n");
    test::RunResult run = pc.run(kLpany, c.script);
    EXPECT_EQ(run.status, 3) << c.script << ": " << run.errors;
    EXPECT_TRUE(shows(run, c.onScreen)) << c.script << "\n" << run.screen;
    EXPECT_EQ(run.attrs.size(), 25u * 161u) << c.script << ": the attributes are written too";
    EXPECT_NE(run.errors.find("the print command \"/bin/false\" failed (exit status 1)"), std::string::npos)
        << c.script << ": " << run.errors;
    EXPECT_EQ(run.errors.find("terminate"), std::string::npos) << run.errors;
    std::string lock = pc.pc.exists("machine.lock") ? pc.pc.read("machine.lock") : "";
    EXPECT_EQ(lock, "") << c.script << ": the run no longer announces itself";
    EXPECT_NE(pc.printerFile(), "") << c.script;
  }
}

// A printer file that cannot be opened is not where the bytes are said to
// be kept.
TEST(Printing, APrinterFileThatFailsIsNotWhereTheBytesAre) {
  test::TempDir out;
  PrintPc pc("file = \"" + out.path().string() + "\"\n");
  test::RunResult shown = pc.run(kTestprint, "{Enter}01{Enter}");
  EXPECT_EQ(shown.status, 3) << shown.errors;
  std::string words = noticeWords(shown);
  EXPECT_NE(words.find("cannot open the printer file " + out.path().string() +
                       ": Is a directory; no file keeps the printed bytes"),
            std::string::npos)
      << words;
  EXPECT_EQ(words.find("the printed bytes are in"), std::string::npos) << words;
}

// The PDF printer on a full file system (a tmpfs of 16 KB in a private
// mount namespace): the failure on the PC's screen and in `zelut status`,
// and no PDF file, not even an empty one.
TEST(Printing, ThePdfPrinterOnAFullFileSystem) {
  ZEL_REQUIRE_JUDGES("pdftotext");
  std::string unshare;
  for (const char* way : {"unshare -m", "unshare -rm"})
    if (unshare.empty() && std::system((std::string(way) + " true 2>/dev/null").c_str()) == 0) unshare = way;
  if (unshare.empty()) ZEL_HOST_LACKS("a private mount namespace");
  std::string text;
  for (int line = 0; line < 3000; ++line) text += "line " + std::to_string(line * 7919 % 100003) + "\r\n";
  PrintPc pc("kind = \"pdf\"\n", text);
  pc.pc.makeDirectory("prints");
  test::TempDir out;
  std::string script = "mount -t tmpfs -o size=16k none " + pc.pc.at("prints") + " && setsid -w " + ZELUT_BIN_DIR +
                       "/zelut run --screen " + out.at("screen") + " --pc " + pc.pc.at("") + " --keys \"" +
                       kLptext.keys + "\" lptext 2>" + out.at("errors") + " </dev/null; echo $? >" + out.at("status") +
                       "; ls -a " + pc.pc.at("prints") + " >" + out.at("names");
  ASSERT_EQ(std::system((unshare + " sh -c '" + script + "'").c_str()), 0);
  EXPECT_EQ(out.read("status"), "3\n") << out.read("errors");
  test::RunResult shown;
  shown.screen = out.read("screen");
  EXPECT_NE(noticeWords(shown).find(": No space left on device"), std::string::npos) << shown.screen;
  EXPECT_NE(statusFailure(pc).find("No space left on device"), std::string::npos) << statusFailure(pc);
  EXPECT_EQ(out.read("names"), ".\n..\n") << "no PDF file, and no temporary one";
  EXPECT_NE(pc.printerFile().find("line 48370"), std::string::npos) << "the printer file has the run";
}

}  // namespace
}  // namespace zel
