// config.toml as the zelut command and the programs read it: every setting
// checked one way (a wrong type, a number out of range, a NUL, a blank
// command is an error placed at its line and column, never a default), and
// a text nested deeper than any setting needs refused before the parser
// recurses into it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "runtime/platform/scriptkeys.h"
#include "runtime/platform/session/pcconfig.h"
#include "tests/support/commandrun.h"
#include "tests/support/testpc.h"

namespace zel {
namespace {
namespace fs = std::filesystem;

using Output = test::CommandOutput;

// `zelut ARGUMENTS` (words as a shell splits them) without a terminal.
Output zelut(const std::string& arguments) {
  return test::runCommand({{"/bin/sh", "-c", "exec " + std::string(ZELUT_BIN_DIR) + "/zelut " + arguments}});
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A PC made by `zelut init`, whose config.toml the test then writes whole.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(zelut("init" + at()).status, 0); }
  std::string at() const { return " --pc " + pc.path().string(); }
  std::string configPath() const { return (pc.path() / "config.toml").string(); }
  void writeConfig(const std::string& text) const { std::ofstream(configPath(), std::ios::trunc) << text; }
  // The three kinds of reader: a look, a change, a program's run.
  static constexpr const char* kReaders[] = {"status", "insert A: disk1.img", "run --keys x keyval"};
  Output read(const char* reader) const {
    std::string command(reader);
    size_t space = command.find(' ');
    std::string verb = command.substr(0, space), rest = space == std::string::npos ? "" : command.substr(space);
    return zelut(verb + at() + rest);
  }
  test::TempDir pc;
};

TEST_F(SettingsTest, AWrongValueIsRefusedAtItsPlace) {
  struct Case {
    const char* config;
    const char* refused;  // after "PATH:"
  };
  const Case cases[] = {
      {"[memory]\nfree_bytes = -1\n", "2:14: [memory] free_bytes must be a whole number from 0 to 655360, not -1"},
      {"[memory]\nfree_bytes = \"lots\"\n",
       "2:14: [memory] free_bytes must be a whole number from 0 to 655360, not a string"},
      {"[memory]\nfree_bytes = 1.5e300\n",
       "2:14: [memory] free_bytes must be a whole number from 0 to 655360, not a floating-point number"},
      {"[memory]\nfree_bytes = 655361\n",
       "2:14: [memory] free_bytes must be a whole number from 0 to 655360, not 655361"},
      {"[drives]\nA = 42\n", "2:5: [drives] A must be a string, not a whole number"},
      {"[drives]\nC = [\"c\", \"d\"]\n", "2:5: [drives] C must be a string, not an array"},
      {"[drives]\nB = \"diskettes/disk2.img\\u0000.bak\"\n", "2:5: [drives] B holds a NUL character"},
      {"[diskette_drives]\nA = \"720K\"\n", "2:5: bad diskette drive type '720K' for A: use \"360K\" or \"1.2M\""},
      {"[diskette_drives]\nB = 360\n", "2:5: [diskette_drives] B must be a string, not a whole number"},
      {"[keyboard]\nesc_delay_ms = 100000\n",
       "2:16: [keyboard] esc_delay_ms must be a whole number from 0 to 1000, not 100000"},
      {"[files]\nupper_case_new_names = \"yes\"\n",
       "2:24: [files] upper_case_new_names must be true or false, not a string"},
      {"[console]\ncolour_sequences = 1\n",
       "2:20: [console] colour_sequences must be true or false, not a whole number"},
      {"[protect]\n\"diskettes/disk1.img\" = 1\n",
       "2:25: [protect] \"diskettes/disk1.img\" must be true or false, not a whole number"},
      {"[printer]\nkind = 7\n", "2:8: [printer] kind must be a string, not a whole number"},
      {"[printer]\nkind = \"fax\"\n", "2:8: bad printer kind 'fax'"},
      {"[printer]\nfile = \"lpt1.prn\\u0000x\"\n", "2:8: [printer] file holds a NUL character"},
      {"[printer]\ncommand = \" \\t \"\n",
       "2:11: [printer] command is blank: name a program, such as command = \"lp\""},
      {"[printer]\ncommand = \"lp\\u0000 -d x\"\n", "2:11: [printer] command holds a NUL character"},
      {"[printer]\nkind = \"command\"\n", "2:8: printer kind \"command\" needs a command"},
      {"[printer]\nstatus = \"0x08\"\n", "2:10: [printer] status must be a whole number from 0 to 255, not a string"},
      {"[printer]\nstatus = 256\n", "2:10: [printer] status must be a whole number from 0 to 255, not 256"},
      {"[printer]\ncolumns = 80.0\n", "2:11: [printer] columns must be 80 or 132, not a floating-point number"},
      {"[printer]\ncolumns = 40\n", "2:11: [printer] columns must be 80 or 132, not 40"},
      {"[printer]\npaper = [\"A4\"]\n", "2:9: [printer] paper must be a string, not an array"},
      {"[printer]\nqueue = true\n", "2:9: [printer] queue must be a string, not true or false"},
      {"[printer]\npdf = 1979-05-27\n", "2:7: [printer] pdf must be a string, not a date"},
      {"[screenshot]\nfont = 8\n", "2:8: [screenshot] font must be a string, not a whole number"},
      {"[screenshot]\nfont = \"\"\n", "2:8: [screenshot] font is empty: name a PSF console font file"},
      {"[screenshot]\naspect = \"4x3\"\n", "2:10: bad aspect '4x3': use \"square\" or \"4:3\""},
      {"[screenshot]\naspect = 1.33\n", "2:10: [screenshot] aspect must be a string, not a floating-point number"},
      {"memory = 589824\n", "1:10: [memory] must be a table, not a whole number"},
      {"[printer.kind]\nname = \"file\"\n", "1:1: [printer] kind must be a string, not a table"},
      // Comment lines keep every place after them, and a comment that holds
      // what no comment may is refused where it does.
      {"# one\n  # two, with [brackets] and = signs\n[memory]\nfree_bytes = -1\n",
       "4:14: [memory] free_bytes must be a whole number from 0 to 655360, not -1"},
      {"\t# tabbed\r\n[memory]\r\nfree_bytes = -1  # and after a value\r\n",
       "3:14: [memory] free_bytes must be a whole number from 0 to 655360, not -1"},
      {"# a comment with a bell \a\n[memory]\n",
       "1:25: Error while parsing comment: control characters other than TAB (U+0009) are explicitly prohibited"},
      {"# ok\n#\x80 high\n[memory]\n", "2:1: Encountered invalid utf-8 sequence"},
      {"# a lone carriage return \r in a comment\n", "1:27: Error while parsing comment: expected"},
  };
  for (const Case& c : cases) {
    writeConfig(c.config);
    Output status = zelut("status" + at());
    EXPECT_EQ(status.status, 1) << c.config;
    EXPECT_TRUE(has(status.errors, configPath() + ":" + c.refused)) << c.config << status.errors;
  }
  // A program reads its PC's settings the same way.
  writeConfig("[memory]\nfree_bytes = \"lots\"\n");
  Output run = zelut("run" + at() + " --keys x keyval");
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(has(run.errors, configPath() + ":2:14: [memory] free_bytes must be")) << run.errors;
}

TEST_F(SettingsTest, ValuesAtTheEdgesOfTheirRangesAreTaken) {
  struct Case {
    const char* config;
    const char* shows;
  };
  const Case cases[] = {
      {"[memory]\nfree_bytes = 0\n", "free memory: 0 bytes"},
      {"[memory]\nfree_bytes = 655360\n", "free memory: 655360 bytes"},
      {"[keyboard]\nesc_delay_ms = 0\n[memory]\n", "free memory: 589824 bytes"},
      {"[printer]\ncommand = \"\"\n", "LPT1: file "},
      {"[printer]\ncommand = \" lp  -d office \"\n", "LPT1: command  lp  -d office "},
      {"[printer]\nstatus = 0xFF\n", "LPT1: simulated status FFh"},
  };
  for (const Case& c : cases) {
    writeConfig(c.config);
    Output status = zelut("status" + at());
    EXPECT_EQ(status.status, 0) << c.config << status.errors;
    EXPECT_TRUE(has(status.out, c.shows)) << c.config << status.out;
  }
}

// A config nested deeper than 32 levels (the table header of a million
// dotted parts crashed every reader, at 50 000 parts under the sanitizers)
// is refused where it goes too deep, by every kind of reader.
TEST_F(SettingsTest, DeepNestingIsRefusedWhereItGoesTooDeep) {
  std::string header = "[a";
  for (int part = 1; part < 1'000'000; ++part) header += ".a";
  writeConfig(header + "]\n");
  ASSERT_GT(fs::file_size(configPath()), 2'000'000u);
  for (const char* reader : kReaders) {
    Output output = read(reader);
    EXPECT_EQ(output.status, 1) << reader;
    EXPECT_TRUE(has(output.errors, configPath() + ":1:65: nested deeper than 32 levels")) << reader << output.errors;
  }
  auto repeated = [](const std::string& piece, int times) {
    std::string text;
    for (int n = 0; n < times; ++n) text += piece;
    return text;
  };
  struct Case {
    std::string config;
    const char* at;  // line and column, after "PATH:"
  };
  const Case cases[] = {
      {"[memory]\n" + repeated("k.", 50'000) + "k = 1\n", "2:62:"},
      {"x = " + repeated("[", 100'000) + repeated("]", 100'000) + "\n", "1:36:"},
      {"[t]\nx = " + repeated("{ a = ", 10'000) + "1" + repeated(" }", 10'000) + "\n", "2:185:"},
      {"x = [1, [2, { a.b = [" + repeated("[", 40) + "]\n", "1:48:"},
      {"[[" + repeated("a.", 40) + "a]]\n", "1:64:"},
      {"[" + repeated("a.", 31) + "a]\nk = 1\n", "2:3:"},  // a key in a table 32 deep
  };
  for (const Case& c : cases) {
    writeConfig(c.config);
    Output status = zelut("status" + at());
    EXPECT_EQ(status.status, 1) << c.config.substr(0, 80);
    EXPECT_TRUE(has(status.errors, configPath() + ":" + c.at + " nested deeper than 32 levels"))
        << c.config.substr(0, 80) << status.errors;
  }
}

// A running program reads config.toml afresh when a diskette changes (the
// drive bay, a key script's insert): a config made too deep meanwhile (once
// "qdir ended by signal 11" in the drive bay) is refused there too, and the
// change itself still reaches the drive.
TEST_F(SettingsTest, AMediaChangeOfARunningProgramMeetsADeepConfigWithAnError) {
  auto machine = std::make_unique<MachineState>();
  PcConfig config = loadPc(pc.path().string());
  bootMachine(*machine, config);
  std::string header = "[a";
  for (int part = 1; part < 1'000'000; ++part) header += ".a";
  writeConfig(header + "]\n");
  std::string image = (pc.path() / "diskettes" / "disk2.img").string();
  MediaAction insert{MediaAction::Kind::Insert, 'A', image};
  EXPECT_FALSE(protectedInPc(config.directory, image));
  ASSERT_TRUE(applyMediaAction(*machine, insert));
  EXPECT_EQ(std::string(machine->drives[0].mediaPath), image);
  try {
    PcConfigLock lock(config.directory);
    recordMediaChange(config, insert, image);
    ADD_FAILURE() << "a config nested a million levels deep was changed";
  } catch (const PcError& error) {
    EXPECT_TRUE(has(error.what(), configPath() + ":1:65: nested deeper than 32 levels")) << error.what();
  }
}

// A drive's path in [drives] is in the PC's folder, named as the shortest
// path to it, whether or not the path and the PC's folder are plain names
// already.
TEST_F(SettingsTest, ADrivesPathIsTakenInThePcsFolderAndShortened) {
  const std::string pcFolder = fs::absolute(pc.path()).lexically_normal().string();
  struct Case {
    const char* written;
    std::string path;
  } cases[] = {
      {"c", pcFolder + "/c"},         {"c/", pcFolder + "/c/"},
      {"./c", pcFolder + "/c"},       {"c/./x/../y", pcFolder + "/c/y"},
      {"a//b", pcFolder + "/a/b"},    {"../other", fs::path(pcFolder).parent_path().string() + "/other"},
      {"/var/../srv", "/var/../srv"},  // an absolute path stands as written
  };
  for (const char* spelled : {"", "/", "/./", "/sub/.."}) {
    if (std::string(spelled) == "/sub/..") fs::create_directories(pc.path() / "sub");
    std::string directory = pc.path().string() + spelled;
    for (const Case& c : cases) {
      writeConfig(std::string("[drives]\nD = \"") + c.written + "\"\n");
      PcConfig config = loadPc(directory);
      EXPECT_EQ(config.drives[3].path, c.path) << c.written << " in " << directory;
    }
  }
}

// What nests in appearance only (brackets and dots in strings and comments,
// numbers and dates, quoted keys) and nesting up to the limit are read.
TEST_F(SettingsTest, NestingUpToTheLimitAndBracketsInTextAreRead) {
  std::string many(60, '[');
  std::string dots;
  for (int n = 0; n < 60; ++n) dots += "a.";
  const std::string configs[] = {
      "[memory]\nfree_bytes = 500000\n[" + dots.substr(0, 61) + "]\n",  // a header of 31 parts
      "[memory]\nfree_bytes = 500000\n[extra]\ns = \"\"\"\n# no comment: a line of the string\n\"\"\"\n",
      "[memory]\nfree_bytes = 500000\n[extra]\ns = \"" + many + "\\\"" + many + "\"\nt = '" + many + "'\nu = '''\n" +
          many + "\n'''\nv = \"\"\"\n" + many + " \"\" \\\"\"\" x\n\"\"\"\n# " + many + "\nw = [ [1.5, 2.5e3], # " +
          many + "\n  [ \"]]]]\", '" + many + "' ] ]\n\"" + dots + "\" = 1979-05-27T07:32:00Z\ny = { a = \"" + many +
          "\", b = [ '" + many + "' ] }\n",
  };
  for (const std::string& config : configs) {
    writeConfig(config);
    Output status = zelut("status" + at());
    EXPECT_EQ(status.status, 0) << config << status.errors;
    EXPECT_TRUE(has(status.out, "free memory: 500000 bytes")) << config << status.out;
  }
}

}  // namespace
}  // namespace zel
