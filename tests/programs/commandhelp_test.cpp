// What zelut's command line says when asked for help or given a word it
// does not take: help on stdout with status 0, usage errors on stderr with
// status 2, naming the command they belong to and what was probably meant.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "runtime/platform/session/defaultpc.h"
#include "tests/support/commandrun.h"
#include "tests/support/tempdir.h"

namespace zel {
namespace {

using Output = test::CommandOutput;

// `zelut ARGUMENTS` (words as a shell splits them), on a PC of its own.
Output zelut(const std::string& arguments, const test::TempDir& pc) {
  // The shell splits the words, so a case can carry quoted empty arguments such as '' in one
  // string. exec puts zelut in the shell's place, so the status and both outputs are zelut's own.
  // ZELUT_PC names "pc" inside the temporary folder, which does not exist at first: the tests look
  // for it afterwards to see whether a command made a PC.
  return test::runCommand({.argv = {"/bin/sh", "-c", "exec " + std::string(ZELUT_BIN_DIR) + "/zelut " + arguments},
                           .directory = {},
                           .fileLimitBytes = 0,
                           .environment = {"ZELUT_PC=" + (pc.path() / "pc").string()}});
}

bool has(const std::string& text, const std::string& wanted) { return text.find(wanted) != std::string::npos; }

// getline drops the line ends and gives no extra line for a final newline. Empty text gives an
// empty vector, so front() may be called on the result only when the command did print something.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The commands a help lists under "Commands:".
std::vector<std::string> commandsIn(const std::string& help) {
  std::vector<std::string> names;
  bool inList = false;
  for (const std::string& line : linesOf(help)) {
    // The list runs from the heading to the next empty line. A row is two spaces, the name, then
    // its description: in "  disk  ..." the space after the name is at 6, so substr(2, 4) gives
    // "disk". A row without a second space gives the rest of the line, because npos less 2 is
    // still longer than any line. A row of a single character would make substr throw.
    if (line == "Commands:")
      inList = true;
    else if (line.empty())
      inList = false;
    else if (inList)
      names.push_back(line.substr(2, line.find(' ', 2) - 2));
  }
  return names;
}

TEST(ZelutCommandLine, UsageErrorsNameTheCommandAndWhatWasMeant) {
  struct Case {
    const char* arguments;
    const char* said;  // the first line on stderr begins so
    bool pointsToHelp;
  };
  // An entry that ends in a newline fixes the whole first line, while one without it, such as the
  // list of commands after 'xyzzy', leaves the rest of that line open. "statsu --help" and "disk
  // nwe -h" show that a wrong word wins over the request for help. The last five rows, wrong
  // program names after run, must not point to the help.
  const Case cases[] = {
      {"statsu", "zelut: unknown command 'statsu'; did you mean 'status'?\n", true},
      {"STATUS", "zelut: unknown command 'STATUS'; did you mean 'status'?\n", true},
      {"prnit x", "zelut: unknown command 'prnit'; did you mean 'print'?\n", true},
      {"xyzzy", "zelut: unknown command 'xyzzy'; the commands are 'run', 'init', 'status',", true},
      {"fmt360", "zelut: unknown command 'fmt360'; to run that program: zelut run fmt360\n", true},
      {"disk nwe", "zelut disk: unknown command 'nwe'; did you mean 'new'?\n", true},
      {"disk", "zelut disk: a command is missing: 'new'", true},
      {"statsu --help", "zelut: unknown command 'statsu'; did you mean 'status'?\n", true},
      {"disk nwe -h", "zelut disk: unknown command 'nwe'; did you mean 'new'?\n", true},
      {"--pcc x", "zelut: unknown option '--pcc'; did you mean '--pc'?\n", true},
      {"status --pcc", "zelut status: unknown option '--pcc'; did you mean '--pc'?\n", true},
      {"--keys-file x",
       "zelut: '--keys-file' is an option of 'zelut run' (zelut run --keys-file FILE utilmenu for the "
       "launcher)\n",
       true},
      {"disk --size 360", "zelut disk: '--size' is an option of 'zelut disk new' and 'zelut disk format'\n", true},
      {"disk --pc x list", "zelut disk: '--pc' is no option here; zelut takes it before 'disk'\n", true},
      {"disk new --pc x a.img", "zelut disk new: '--pc' is no option here; zelut takes it before 'disk'\n", true},
      {"run --cloc 1 keyval", "zelut run: unknown option '--cloc'; did you mean '--clock'?\n", true},
      {"eject A: B:", "zelut eject: unexpected argument 'B:'\n", true},
      {"insert", "zelut insert: DRIVE is required\n", true},
      {"insert C: x.img", "zelut insert: DRIVE: 'C:' is not a diskette drive: use A: or B:\n", true},
      {"eject Q:", "zelut eject: DRIVE: 'Q:' is not a diskette drive: use A: or B:\n", true},
      {"protect AB: on", "zelut protect: DRIVE: 'AB:' is not a diskette drive: use A: or B:\n", true},
      {"disk export x.img", "zelut disk export: HOSTDIR is required\n", true},
      {"disk new x --size 720", "zelut disk new: --size: 720 not in {360,1200}\n", true},
      {"run", "zelut run: a program to run is missing (zelut programs lists them)\n", true},
      {"run fmt36", "zelut run: unknown program 'fmt36'; did you mean 'fmt360'?\n", false},
      {"run KEYVAL", "zelut run: unknown program 'KEYVAL'; did you mean 'keyval'?\n", false},
      {"run show", "zelut run: unknown program 'show'; did you mean 'showbpb' or 'showdbt'?\n", false},
      {"run bk", "zelut run: unknown program 'bk'; did you mean 'bkhdisk', 'bkdir' or 'bklarge'?\n", false},
      {"run xyzzy", "zelut run: unknown program 'xyzzy'; zelut programs lists them\n", false},
  };
  // All cases share one folder, so the check after the loop covers them together: a PC made by any
  // of them would still be there.
  test::TempDir pc;
  for (const Case& c : cases) {
    Output run = zelut(c.arguments, pc);
    EXPECT_EQ(run.status, 2) << c.arguments;
    EXPECT_EQ(run.out, "") << c.arguments;
    // rfind with position 0 can match only at the start of the text, so a result of 0 means that
    // stderr begins with the expected words. The same words further on give npos and fail.
    EXPECT_EQ(run.errors.rfind(c.said, 0), 0u) << c.arguments << ": " << run.errors;
    // Compared as equal, not just looked for: a pointer to the help where the table says false is
    // a failure too.
    EXPECT_EQ(has(run.errors, "--help' for more information."), c.pointsToHelp) << c.arguments << ": " << run.errors;
    EXPECT_FALSE(has(run.errors, "Run with --help")) << "the parser's own words: " << run.errors;
    EXPECT_FALSE(has(run.errors, ZELUT_BIN_DIR)) << "zelut, not the path it was started by: " << run.errors;
  }
  EXPECT_FALSE(std::filesystem::exists(pc.path() / "pc")) << "a usage error makes no PC";
}

// An empty name (an unset variable in --png "$OUT") names no file: never
// the default, never a file written elsewhere, never an error in other words.
TEST(ZelutCommandLine, AnEmptyNameIsAUsageError) {
  // The quotes matter: the shell turns '' into an empty argument. Without them the word would
  // vanish, the next one would take its place or an argument would be missing, and another error
  // would be tested.
  const char* const cases[] = {
      "run --png '' --keys x keyval",
      "run --screen '' --keys x keyval",
      "run --attrs '' --keys x keyval",
      "run --keys-file '' keyval",
      "run --record '' --keys x keyval",
      "--record '' status",
      "screenshot ''",
      "print ''",
      "print lpt1.prn --pdf ''",
      "insert A: ''",
      "disk new ''",
      "disk format '' --size 360",
      "disk import x.img ''",
      "disk export x.img ''",
  };
  test::TempDir pc;
  for (const char* arguments : cases) {
    Output run = zelut(arguments, pc);
    EXPECT_EQ(run.status, 2) << arguments << ": " << run.errors;
    // The match begins at the colon and ends with the newline, so it leaves open how the message
    // names the option or argument, but nothing may follow "empty" on that line.
    EXPECT_TRUE(has(run.errors, ": the name is empty\n")) << arguments << ": " << run.errors;
  }
  EXPECT_FALSE(std::filesystem::exists(pc.path() / "pc")) << "a usage error makes no PC";
}

// Every command's help, found from the root's as a user would: on stdout,
// status 0, its usage line under zelut's name, placeholders as their options
// name them, and the root's footer at the root alone.
TEST(ZelutCommandLine, EveryCommandHasAHelpOfItsOwn) {
  test::TempDir pc;
  Output root = zelut("--help", pc);
  // Fatal, because the list of commands that the rest of the test walks is read from this output.
  ASSERT_EQ(root.status, 0);
  EXPECT_EQ(root.out.rfind("Usage: zelut [OPTIONS] [COMMAND]\n", 0), 0u) << root.out;
  EXPECT_TRUE(has(root.out, "  --pc DIR ")) << root.out;
  EXPECT_TRUE(has(root.out, "  --record FILE ")) << root.out;
  const std::string footer = "F12 opens the drive bay";
  EXPECT_TRUE(has(root.out, footer));
  std::vector<std::string> commands = commandsIn(root.out);
  // A lower bound, so that new commands need no change here, while a list that could not be read
  // from the help does not let the loop below pass over nothing.
  ASSERT_GE(commands.size(), 11u) << root.out;
  // The vector is also the list of work still to do: the last statement of the loop appends the
  // subcommands found in this help, and they get their turn later. That is why the loop counts and
  // reads size() again each time; iterators or references into the vector would be invalid after a
  // push_back.
  for (size_t index = 0; index < commands.size(); ++index) {
    Output help = zelut(commands[index] + " --help", pc);
    EXPECT_EQ(help.status, 0) << commands[index];
    EXPECT_EQ(help.errors, "") << commands[index];
    EXPECT_EQ(help.out, zelut(commands[index] + " -h", pc).out) << commands[index];
    EXPECT_EQ(help.out.rfind("Usage: zelut " + commands[index] + " ", 0), 0u) << help.out;
    EXPECT_FALSE(has(help.out, footer)) << commands[index] << " shows the root's footer:\n" << help.out;
    // Words that would show a placeholder left as a bare type or a general section title instead
    // of zelut's own wording. The space in " TEXT" and " INT" limits the match to a separate word
    // beginning so.
    for (const char* placeholder : {" TEXT", " INT", ":DIR", "REQUIRED", "Excludes:", "SUBCOMMAND"})
      EXPECT_FALSE(has(help.out, placeholder)) << commands[index] << " shows '" << placeholder << "':\n" << help.out;
    if (has(help.out, "--pc")) {
      EXPECT_TRUE(has(help.out, "  --pc DIR ")) << help.out;
    }
    // Prefixes the parent's words: "disk" with "new" below it becomes "disk new", which can be put
    // before --help as it stands.
    for (const std::string& below : commandsIn(help.out)) commands.push_back(commands[index] + " " + below);
  }
  // Proves that the walk went below the first level; without it, a help of disk that lists nothing
  // would go unnoticed.
  EXPECT_TRUE(std::find(commands.begin(), commands.end(), "disk new") != commands.end());
  Output run = zelut("run --help", pc);
  EXPECT_EQ(linesOf(run.out).front(), "Usage: zelut run [OPTIONS] PROGRAM [ARGUMENTS...]");
  EXPECT_TRUE(has(run.out, "  --drive X=PATH[:ro] ...")) << run.out;
  EXPECT_EQ(linesOf(zelut("disk new --help", pc).out).front(), "Usage: zelut disk new [OPTIONS] PATH");
  EXPECT_TRUE(has(zelut("disk new --help", pc).out, "  --size 360|1200 "));
  EXPECT_EQ(linesOf(zelut("protect --help", pc).out).front(), "Usage: zelut protect [OPTIONS] DRIVE STATE");
  EXPECT_EQ(linesOf(zelut("disk export --help", pc).out).front(),
            "Usage: zelut disk export [OPTIONS] IMAGE [DOSPATH...] HOSTDIR");
  EXPECT_FALSE(std::filesystem::exists(pc.path() / "pc")) << "help makes no PC";
}

// The 22 programs in the order of their menu codes, each with what it
// does, the same from zelut programs and from zelut run --list.
TEST(ZelutCommandLine, ProgramsListTheSuite) {
  test::TempDir pc;
  Output programs = zelut("programs", pc);
  ASSERT_EQ(programs.status, 0) << programs.errors;
  EXPECT_EQ(programs.errors, "");
  std::vector<std::string> lines = linesOf(programs.out);
  // One heading and 22 programs. It is fatal because the loop below reads lines[index + 1] without
  // a check of its own.
  ASSERT_EQ(lines.size(), 23u) << programs.out;
  EXPECT_EQ(lines[0].substr(0, 7), "PROGRAM");
  // utilmenu is put first by hand and has no code; the names after it follow in the order of
  // kUtilityNames, so a name's index here is its menu code.
  std::vector<std::string> expected{"utilmenu"};
  expected.insert(expected.end(), kUtilityNames.begin(), kUtilityNames.end());
  for (size_t index = 0; index < expected.size(); ++index) {
    const std::string& line = lines[index + 1];
    // Two digits: index 1 gives "01", index 10 gives "10", and utilmenu at index 0 gives an empty
    // string.
    std::string code = index == 0 ? "" : (index < 10 ? "0" : "") + std::to_string(index);
    EXPECT_EQ(line.substr(0, line.find(' ')), expected[index]) << line;
    // The code stands at column 10. For utilmenu the compared piece is empty, so this line says
    // nothing about it; the next check does.
    EXPECT_EQ(line.substr(10, code.size()), code) << line;
    // The search starts right after the code, at 12 for "05", and the next character that is no
    // space must be at 16. For utilmenu it starts at 10, which proves that its code column is
    // blank.
    EXPECT_EQ(line.find_first_not_of(' ', 10 + code.size()), 16u) << "what it does, in its column: " << line;
    EXPECT_FALSE(has(line, "does not have it")) << line;
  }
  Output list = zelut("run --list", pc);
  EXPECT_EQ(list.status, 0);
  EXPECT_EQ(list.out, programs.out);
  EXPECT_FALSE(std::filesystem::exists(pc.path() / "pc")) << "listing makes no PC";
}

}  // namespace
}  // namespace zel
