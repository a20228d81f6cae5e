// LPT1 end to end: programs that print, run headless through `zelut run`,
// on a PC whose printer is each of its kinds; the bytes in the printer file
// and wherever the kind sends them, and every failure told on the PC's
// screen, which the program gets back afterwards.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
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
// the run is: its bytes, and its pages as pdftotext -layout gives them.
struct Printing {
  const char* name;
  std::string program;  // what `zelut run` starts
  std::string keys;     // the keys that print and end the program
  std::string after;    // the keys after its end (a launcher's)
  std::string bytes;
  std::string pdfText;
};

// testprint prints C:\PRINT.TXT; here it runs from the launcher, as a user
// starts a program, and the launcher's "more" prompt follows its end.
const Printing kTestprint{"testprint", "utilmenu", "{Enter}01{Enter}x",
                          "{Esc}",     kPrintRun,  "HEADER\n╔═╗ box\n\fPAGE 2\n\f"};

// Every program that prints, each on every kind of printer.
const std::vector<Printing> kPrintings = {kTestprint};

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

// The text of the PC's one PDF as pdftotext lays it out; a note when there
// is not exactly one.
std::string pdfText(const PrintPc& pc) {
  std::vector<fs::path> pdfs = pdfsOf(pc);
  if (pdfs.size() != 1) return "(" + std::to_string(pdfs.size()) + " PDF files)";
  return toolOutput("pdftotext -layout " + pdfs[0].string() + " -");
}

// A printer kind: its settings in config.toml (`out` is a folder of the
// test), and what it made of the print run besides the printer file
// (nullopt: nothing, as a file printer), against what it should have.
struct Kind {
  const char* name;
  std::vector<const char*> judges;
  std::function<std::string(const test::TempDir& out)> settings;
  std::function<std::optional<std::string>(const test::TempDir& out, const PrintPc& pc)> made;
  std::function<std::string(const Printing& printing)> expected;
};

std::string theBytes(const Printing& printing) { return printing.bytes; }

std::vector<Kind> printerKinds(const test::PrivateCups* cups) {
  return {
      {"file",
       {},
       [](const test::TempDir&) { return std::string("file = \"lpt1.prn\"\n"); },
       [](const test::TempDir&, const PrintPc&) { return std::optional<std::string>(); },
       theBytes},
      {"command",
       {},
       [](const test::TempDir& out) { return "command = \"tee " + out.at("tee.out") + "\"\n"; },
       [](const test::TempDir& out, const PrintPc&) { return std::optional<std::string>(out.read("tee.out")); },
       theBytes},
      {"the default queue",
       {"cupsd"},
       [](const test::TempDir&) { return std::string("kind = \"queue\"\n"); },
       [cups](const test::TempDir&, const PrintPc&) { return std::optional(cups->take("zeltest")); },
       theBytes},
      {"a named queue",
       {"cupsd"},
       [](const test::TempDir&) { return std::string("queue = \"office\"\n"); },
       [cups](const test::TempDir&, const PrintPc&) { return std::optional(cups->take("office")); },
       theBytes},
      {"pdf",
       {"pdftotext"},
       [](const test::TempDir&) { return std::string("kind = \"pdf\"\n"); },
       [](const test::TempDir&, const PrintPc& pc) { return std::optional(pdfText(pc)); },
       [](const Printing& printing) { return printing.pdfText; }},
  };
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
      std::string missing;
      for (const char* judge : kind.judges)
        if (test::judgePath(judge).empty() || (std::string(judge) == "cupsd" && !cups)) missing += judge;
      if (!missing.empty()) {
        if (test::judgesRequired()) ADD_FAILURE() << what << ": judge missing: " << missing;
        continue;
      }
      test::TempDir out;
      PrintPc pc(kind.settings(out), printing.bytes);
      test::RunResult run = pc.run(printing, printing.keys + printing.after);
      EXPECT_EQ(run.status, 0) << what << ": " << run.errors;
      EXPECT_EQ(pc.printerFile(), printing.bytes) << what;
      EXPECT_EQ(noticeWords(run), "") << what;
      EXPECT_EQ(statusFailure(pc), "") << what;
      if (std::optional<std::string> made = kind.made(out, pc)) {
        EXPECT_EQ(*made, kind.expected(printing)) << what;
      }
    }
  }
}

// What `made` gives once it equals `expected`, or after some seconds (a
// printer that outlives its program finishes on its own time).
std::string awaited(const std::function<std::string()>& made, const std::string& expected) {
  auto start = std::chrono::steady_clock::now();
  std::string got = made();
  while (got != expected && std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    got = made();
  }
  return got;
}

// A program killed (SIGKILL) once it has printed, before its end: every
// kind still has the whole run, from its printer file to its queue job and
// its PDF, which the helper finishes when the program's bytes stop.
TEST(Printing, AProgramKilledAfterPrintingLosesNothing) {
  const test::PrivateCups* cups = sharedCups();
  for (const Kind& kind : printerKinds(cups)) {
    std::string missing;
    for (const char* judge : kind.judges)
      if (test::judgePath(judge).empty() || (std::string(judge) == "cupsd" && !cups)) missing += judge;
    if (!missing.empty()) {
      if (test::judgesRequired()) ADD_FAILURE() << kind.name << ": judge missing: " << missing;
      continue;
    }
    test::TempDir out;
    PrintPc pc(kind.settings(out));
    test::RunResult run = pc.run(kTestprint, "{Enter}02{Enter}{Esc}");
    EXPECT_EQ(run.status, 0) << kind.name << ": the launcher goes on: " << run.errors;
    EXPECT_EQ(pc.printerFile(), kPrintRun) << kind.name;
    std::optional<std::string> first = kind.made(out, pc);  // a queue's job is taken once
    if (!first) continue;
    std::string expected = kind.expected(kTestprint);
    std::string made = *first == expected ? *first : awaited([&] { return *kind.made(out, pc); }, expected);
    EXPECT_EQ(made, expected) << kind.name;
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

}  // namespace
}  // namespace zel
