// utilmenu run headless through `zelut run`: its files, its prompts and
// DOS EXEC of real children (keyval, and a test child that changes the
// machine or dies).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/programs/diskette.h"
#include "tests/support/testpc.h"

namespace zel {
namespace {
namespace fs = std::filesystem;

constexpr char kReadError[] = "( TOQ MSG ) [===  menu/table read error - press esc to quit  ===]";
constexpr char kStartPrompt[] = "[===  press enter to display list of utilities  ===]  :";
constexpr char kInvalid[] = "( TOQ MSG ) [===  invalid entry  ===]";
constexpr char kTooLong[] = "( TOQ MSG ) [===  requested program not found  ===]";
constexpr char kExecFailed[] = "( TOQ MSG ) [===  error in execution of ";
constexpr char kMore[] = "( TOQ MSG ) [===  press enter for more, esc to end  ===]  :";

// One table record: code, separator, name and NUL padding to 14 bytes.
std::string record(const std::string& code, const std::string& name) {
  std::string bytes = code + " " + name;
  bytes.resize(14, '\0');
  return bytes;
}

std::string readText(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

void writeExecutable(const fs::path& path, const std::string& contents) {
  std::ofstream(path, std::ios::binary) << contents;
  ::chmod(path.c_str(), 0755);
}

// An entry for the test child, with its argument.
std::string childScript(const std::string& argument) {
  return std::string("#!/bin/sh\nexec '") + ZELUT_BIN_DIR + "/testchild' " + argument + "\n";
}

// A PC whose drive C is a folder made by the test.
struct MenuPc {
  test::TempDir pc;
  test::TempDir c;

  MenuPc() {
    c.write("zelut.mnu", "01 keyval\r\n");
    fs::create_directory(c.path() / "SUB");
  }
  void table(const std::string& bytes) const { c.write("zelut.tbl", bytes); }
  void config(const std::string& extra) const {
    pc.write("config.toml", "[drives]\nC = \"" + c.path().string() + "\"\n" + extra);
  }
  test::RunResult run(const std::string& script) const {
    return test::runZelut("--pc " + pc.path().string() + " --drive C=" + c.path().string() +
                          " --clock \"2001-02-03 04:05:06\" --keys '" + script + "' utilmenu");
  }
  std::string state() const { return readText(pc.path() / "state.toml"); }
};

bool shows(const test::RunResult& run, const std::string& text) { return run.screen.find(text) != std::string::npos; }

std::string row(const test::RunResult& run, int index) { return test::dumpLines(run.screen).at(index); }

std::string blankScreen() {
  std::string screen;
  for (int line = 0; line < 25; ++line) screen += std::string(80, ' ') + "\n";
  return screen;
}

TEST(Utilmenu, ReadErrorOnTheCallersScreen) {
  struct Case {
    const char* name;
    const char* menu;  // nullptr: no file
    const char* table;
  };
  const std::string table = record("01", "keyval") + record("99", "");
  const Case cases[] = {{"no menu file", nullptr, table.c_str()},
                        {"empty menu file", "", table.c_str()},
                        {"no table file", "01 keyval\r\n", nullptr},
                        {"empty table file", "01 keyval\r\n", ""}};
  for (const Case& c : cases) {
    MenuPc pc;
    fs::remove(pc.c.path() / "zelut.mnu");
    if (c.menu) pc.c.write("zelut.mnu", c.menu);
    if (c.table) pc.table(c.table);
    test::RunResult waiting = pc.run("");
    EXPECT_EQ(waiting.status, 3) << c.name;
    // The caller's blank screen, the message below a blank line at column 3.
    EXPECT_EQ(row(waiting, 2), "   " + std::string(kReadError) + "  " + std::string(80 - 3 - 67, ' ')) << c.name;
    EXPECT_EQ(row(waiting, 0), std::string(80, ' ')) << c.name << ": nothing painted";
    for (const char* key : {"{Esc}", "x"}) {
      test::RunResult ended = pc.run(key);
      EXPECT_EQ(ended.status, 0) << c.name << " " << key;
      EXPECT_EQ(ended.screen, blankScreen()) << c.name << " " << key << ": the screen as before";
    }
  }
}

TEST(Utilmenu, StartPromptTakesOnlyEnter) {
  MenuPc pc;
  pc.table(record("01", "keyval") + record("99", ""));
  test::RunResult waiting = pc.run("");
  EXPECT_EQ(waiting.status, 3);
  EXPECT_TRUE(shows(waiting, "Execute ZEL Utilities"));
  EXPECT_NE(row(waiting, 9).find(kStartPrompt), std::string::npos) << row(waiting, 9);
  for (const char* key : {"{Esc}", "x", " ", "{F1}"}) {
    test::RunResult ended = pc.run(key);
    EXPECT_EQ(ended.status, 0) << key;
    EXPECT_EQ(ended.screen, blankScreen()) << key;
  }
  test::RunResult list = pc.run("{Enter}");
  EXPECT_EQ(list.status, 3);
  EXPECT_NE(list.errors.find("DOS 0Ah"), std::string::npos) << list.errors;
  EXPECT_EQ(row(list, 2).substr(0, 10), "01 keyval ");
  EXPECT_EQ(row(list, 4).substr(0, 18), "  [  enter ===> : ") << "after the menu text, \\r\\n and two blanks";
  EXPECT_EQ(test::dumpLines(list.attrs).at(10).substr(0, 4), "1E1E") << "the list screen's colours";
}

// Codes looked up in a table with traps: near-miss codes, duplicates, a
// name without its NUL, records after "99".
TEST(Utilmenu, EntryCodes) {
  MenuPc pc;
  pc.table(record("07", "zero7") + record("7 ", "seven") + record("a ", "lower") + record("dd", "first") +
           record("dd", "second") + "nn ABCDEFGHIJK" + record("xx", "x") + record("99", "") + record("zz", "never"));
  struct Case {
    const char* typed;
    std::string message;
  };
  const Case cases[] = {
      {"99", kInvalid},
      {"", kInvalid},
      {"zz", kInvalid},
      {"A", kInvalid},
      {"7", std::string(kExecFailed) + "seven"},
      {"07", std::string(kExecFailed) + "zero7"},
      {"a", std::string(kExecFailed) + "lower"},
      {"dd", std::string(kExecFailed) + "first"},
      {"nn", kTooLong},
  };
  for (const Case& c : cases) {
    test::RunResult run = pc.run(std::string("{Enter}") + c.typed + "{Enter}");
    EXPECT_EQ(run.status, 3) << c.typed;
    EXPECT_EQ(row(run, 2).find(c.message), 5u) << c.typed << "\n" << row(run, 2);
    EXPECT_EQ(row(run, 4).find(kMore), 5u) << c.typed << "\n" << row(run, 4);
  }
}

TEST(Utilmenu, MoreThan2000MenuBytesAreCut) {
  MenuPc pc;
  pc.table(record("99", ""));
  // Carriage returns keep every byte on row 2; bytes 1990-1999 are digits.
  pc.c.write("zelut.mnu", std::string(1990, '\r') + "0123456789" + std::string(500, 'N'));
  test::RunResult run = pc.run("{Enter}");
  EXPECT_EQ(row(run, 2), "0123456789" + std::string(70, ' '));
  EXPECT_EQ(run.screen.find('N'), std::string::npos);
}

TEST(Utilmenu, ExecRunsKeyvalAndComesBack) {
  MenuPc pc;
  pc.table(record("10", "keyval") + record("99", ""));
  test::RunResult inChild = pc.run("{Enter}10{Enter}A");
  EXPECT_EQ(inChild.status, 3) << "the script ran out in the child";
  EXPECT_NE(inChild.errors.find("keyval: key script ran out"), std::string::npos) << inChild.errors;
  EXPECT_NE(row(inChild, 14).find("the hex value of the key pressed was   :  41"), std::string::npos)
      << "the child's screen stays";

  test::RunResult back = pc.run("{Enter}10{Enter}A{Esc}");
  EXPECT_EQ(back.status, 3);
  EXPECT_NE(back.errors.find("utilmenu: key script ran out while waiting for DOS 07h"), std::string::npos)
      << back.errors;
  EXPECT_EQ(row(back, 2).find(kMore), 5u) << row(back, 2);
  EXPECT_FALSE(shows(back, "hex value"));

  test::RunResult again = pc.run("{Enter}10{Enter}A{Esc}x");
  EXPECT_TRUE(shows(again, "Execute ZEL Utilities")) << "a new pass, not the list";
  EXPECT_NE(row(again, 9).find(kStartPrompt), std::string::npos);
  EXPECT_EQ(pc.run("{Enter}10{Enter}A{Esc}{Esc}").status, 0);
}

TEST(Utilmenu, WhatAChildChangesOutlastsIt) {
  MenuPc pc;
  pc.table(record("01", "child") + record("02", "SUB\\child") + record("03", "crash") + record("99", ""));
  writeExecutable(pc.c.path() / "child", childScript("bump"));
  writeExecutable(pc.c.path() / "SUB" / "child", childScript("bump"));
  writeExecutable(pc.c.path() / "crash", childScript("crash"));

  // The first child changes directory to C:\SUB, so the second finds
  // "child" there; each sees the table byte the one before left.
  test::RunResult twice = pc.run("{Enter}01{Enter}x{Enter}01{Enter}{Esc}");
  EXPECT_EQ(twice.status, 0) << twice.errors;
  EXPECT_NE(pc.state().find("sectors_per_track = 17"), std::string::npos) << pc.state();
  EXPECT_NE(pc.state().find("verify = true"), std::string::npos) << pc.state();
}

TEST(Utilmenu, AChildThatDiesGivesBackTheMachine) {
  MenuPc pc;
  pc.table(record("01", "crash") + record("99", ""));
  writeExecutable(pc.c.path() / "crash", childScript("crash"));
  test::RunResult run = pc.run("{Enter}01{Enter}");
  EXPECT_EQ(run.status, 3) << "the launcher goes on to its more prompt";
  EXPECT_EQ(row(run, 2).find(kMore), 5u) << run.screen;
  // The dead child's settings are gone: the PC's are as they were, the
  // defaults, and so state.toml is not even written.
  EXPECT_EQ(pc.state(), "");
  test::RunResult again = pc.run("{Enter}01{Enter}{Esc}");
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.screen, blankScreen());
}

TEST(Utilmenu, ExecErrors) {
  struct Case {
    const char* name;
    const char* tableName;
    const char* freeBytes;
  };
  const Case cases[] = {
      {"not a program", "plain", "589824"},
      {"a directory", "SUB", "589824"},
      {"path not found", "NODIR\\chld", "589824"},
      {"bad drive", "Q:child", "589824"},
      {"empty diskette drive", "A:child", "589824"},
      {"not enough memory", "child", "8192"},
      {"a device", "NUL", "589824"},
  };
  for (const Case& c : cases) {
    MenuPc pc;
    pc.config(std::string("[memory]\nfree_bytes = ") + c.freeBytes + "\n");
    pc.table(record("01", c.tableName) + record("99", ""));
    pc.c.write("plain", "not a program\n");
    ::chmod((pc.c.path() / "plain").c_str(), 0755);
    writeExecutable(pc.c.path() / "child", childScript("bump"));
    test::RunResult run = pc.run("{Enter}01{Enter}");
    EXPECT_EQ(row(run, 2).find(std::string(kExecFailed) + c.tableName), 5u) << c.name << "\n" << row(run, 2);
    // Nothing changed: state.toml is not even written.
    EXPECT_EQ(pc.state().find("sectors_per_track = 16"), std::string::npos) << c.name << ": no child ran";
  }
}

TEST(Utilmenu, ProgramOnAFatDisketteRuns) {
  MenuPc pc;
  pc.table(record("01", "A:CHILD") + record("99", ""));
  ZEL_REQUIRE_FAT_JUDGES();
  test::Diskette disk;
  disk.addFile("CHILD", childScript("bump"));
  test::RunResult run =
      test::runZelut("--pc " + pc.pc.path().string() + " --drive C=" + pc.c.path().string() +
                     " --drive A=" + disk.image().string() + " --keys '{Enter}01{Enter}{Esc}' utilmenu");
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_NE(pc.state().find("sectors_per_track = 16"), std::string::npos) << pc.state();
}

TEST(DefaultPc, LauncherRunsKeyvalOutOfTheBox) {
  test::TempDir pc;
  test::RunResult list = test::runZelut("--pc " + pc.path().string() + " --keys '{Enter}' utilmenu");
  std::vector<std::string> rows = test::dumpLines(list.screen);
  for (const char* code : {"01  format", "10  show key values", "12  erase all", "13  back up", "21  edit"})
    EXPECT_NE(list.screen.find(code), std::string::npos) << code;
  EXPECT_NE(rows.at(23).find("[  enter ===> :"), std::string::npos) << "the list fits without scrolling\n"
                                                                    << list.screen;
  test::RunResult keyval = test::runZelut("--pc " + pc.path().string() + " --keys '{Enter}10{Enter}B' utilmenu");
  EXPECT_NE(keyval.screen.find("the hex value of the key pressed was   :  42"), std::string::npos) << keyval.errors;
}

// Each file below `folder`, with its size and modification time.
std::string listing(const fs::path& folder) {
  std::string text;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
    struct stat info {};
    ::lstat(entry.path().c_str(), &info);
    text += entry.path().string() + " " + std::to_string(info.st_size) + " " + std::to_string(info.st_mtim.tv_sec) +
            "." + std::to_string(info.st_mtim.tv_nsec) + "\n";
  }
  return text;
}

TEST(Utilmenu, SuiteProgramsNeedNoFileOnTheDrive) {
  struct Case {
    const char* tableName;
    const char* shows;  // nullptr: EXEC fails
  };
  const Case cases[] = {
      {"keyval", "the hex value of the key pressed was   :  41"},
      {"KEYVAL.EXE", "the hex value of the key pressed was   :  41"},
      {"C:keyval", "the hex value of the key pressed was   :  41"},
      {"keyval.com", "the hex value of the key pressed was   :  41"},
      {"keyval.txt", nullptr},
      {"NO\\keyval", nullptr},
      {"A:keyval", nullptr},   // an empty drive: its error
      {"testchild", nullptr},  // not one of the suite's programs
  };
  for (const Case& c : cases) {
    MenuPc pc;
    pc.config("A = \"\"\n");
    pc.table(record("01", c.tableName) + record("99", ""));
    test::RunResult run = pc.run(c.shows ? "{Enter}01{Enter}A" : "{Enter}01{Enter}");
    if (c.shows) {
      EXPECT_EQ(run.status, 3) << c.tableName << ": the script ran out in the child\n" << run.errors;
      EXPECT_TRUE(shows(run, c.shows)) << c.tableName << "\n" << run.screen;
    } else {
      EXPECT_EQ(row(run, 2).find(std::string(kExecFailed) + c.tableName), 5u) << c.tableName << "\n" << row(run, 2);
    }
  }
  // A file of that name on the drive comes first.
  MenuPc mine;
  mine.table(record("01", "keyval") + record("99", ""));
  writeExecutable(mine.c.path() / "keyval", childScript("bump"));
  test::RunResult run = mine.run("{Enter}01{Enter}{Esc}");
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_NE(mine.state().find("sectors_per_track = 16"), std::string::npos) << "the file ran, not keyval";
}

TEST(Utilmenu, AFolderOfTheUsersAsCIsNeverWritten) {
  MenuPc pc;
  pc.table(record("09", "qdir") + record("10", "keyval") + record("99", ""));
  pc.c.write("SUB/notes.txt", "mine\n");
  std::string before = listing(pc.c.path());
  test::RunResult keyval = pc.run("{Enter}10{Enter}A");
  EXPECT_TRUE(shows(keyval, "the hex value of the key pressed was   :  41")) << keyval.errors;
  test::RunResult run = pc.run("{Enter}10{Enter}A{Esc}{Enter}09{Enter}{Esc}{Esc}{Esc}");
  EXPECT_EQ(run.status, 0) << run.errors << run.screen;
  EXPECT_EQ(listing(pc.c.path()), before);
}

TEST(DefaultPc, DriveCHoldsTheMenuFilesAlone) {
  test::TempDir pc;
  test::runZelut("--pc " + pc.path().string() + " --keys '' keyval");
  fs::path c = pc.path() / "c";
  EXPECT_EQ(readText(c / "zelut.tbl"), readText(fs::path(ZELUT_SOURCE_DIR) / "pc/defaultpc/zelut.tbl"));
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(c)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"zelut.mnu", "zelut.tbl"})) << "nothing but the menu and the table";
  EXPECT_FALSE(fs::exists(pc.path() / "entries.stamp"));
  EXPECT_TRUE(fs::exists(pc.path() / "diskettes" / "disk1.img"));
}

TEST(DefaultPc, AnOlderPcsEntriesGo) {
  test::TempDir pc;
  test::runZelut("--pc " + pc.path().string() + " --keys '' keyval");
  fs::path c = pc.path() / "c";
  // What an older PC wrote: scripts that exec'd the built program, a
  // placeholder for one not built, and the stamp.
  writeExecutable(c / "keyval", "#!/bin/sh\nexec '/old/build/bin/keyval'\n");
  writeExecutable(c / "qdir", "#!/bin/sh\nexec '/it'\\''s/bin/qdir'\n");
  pc.write("c/recedit", "zelut: recedit is not built yet\n");
  pc.write("entries.stamp", "/old/build/bin\n");
  // The user's own files under those names.
  writeExecutable(c / "fmt360", "#!/bin/sh\necho mine\n");
  writeExecutable(c / "lpany", "#!/bin/sh\nexec '/old/build/bin/lpany'\necho more\n");
  test::RunResult run = test::runZelut("--pc " + pc.path().string() + " --keys '{Enter}10{Enter}B' utilmenu");
  EXPECT_NE(run.screen.find("the hex value of the key pressed was   :  42"), std::string::npos) << run.errors;
  for (const char* gone : {"keyval", "qdir", "recedit"}) EXPECT_FALSE(fs::exists(c / gone)) << gone;
  EXPECT_EQ(readText(c / "fmt360"), "#!/bin/sh\necho mine\n");
  EXPECT_EQ(readText(c / "lpany"), "#!/bin/sh\nexec '/old/build/bin/lpany'\necho more\n");
  EXPECT_FALSE(fs::exists(pc.path() / "entries.stamp"));
}

}  // namespace
}  // namespace zel
