// bkhdisk and bkdir run headless on a host folder or a FAT hard-disk image
// as C: and on diskette images in A: that the key scripts change; every
// diskette judged by fsck.fat, every copy read back with mcopy and compared
// with its source, dates and times from mdir.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/programs/killsweep.h"
#include "tests/programs/programrun.h"

namespace zel {
namespace {

namespace fs = std::filesystem;
using test::shellOutput;

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

void run(const std::string& command) {
  int status = -1;
  std::string output = shellOutput(command, &status);
  if (status != 0) throw std::runtime_error(command + ": " + output);
}

// A file of the source tree: its DOS path ("SUB/NAME"), size, time and DOS
// attributes (+h, +s, +r as mattrib takes them; hidden and system only on
// a FAT image).
struct SourceFile {
  std::string path;
  size_t sizeBytes;
  std::string when;  // "YYYY-MM-DD HH:MM"
  std::string attributes = "";
};

std::string contentsOf(const SourceFile& file) {
  std::string bytes(file.sizeBytes, '\0');
  for (size_t index = 0; index < bytes.size(); ++index)
    bytes[index] = static_cast<char>((index * 31 + file.path.size() * 7 + file.path[0]) & 0xFF);
  return bytes;
}

// The file's modification time to `when` ("YYYY-MM-DD HH:MM", local time).
void setLocalTime(const fs::path& path, const std::string& when) {
  std::tm moment{};
  std::istringstream(when) >> std::get_time(&moment, "%Y-%m-%d %H:%M");
  moment.tm_isdst = -1;
  timespec times[2] = {{std::mktime(&moment), 0}, {std::mktime(&moment), 0}};
  ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

enum class Input { HostFolder, FatImage };

// The tree on C:, as a host folder or as a whole-volume FAT16 image.
class SourceDisk {
 public:
  SourceDisk(Input kind, const std::vector<SourceFile>& files, const std::vector<std::string>& directories)
      : kind_(kind), files_(files) {
    fs::path host = dir_.path() / "c";
    fs::create_directories(host);
    for (const std::string& directory : directories) fs::create_directories(host / directory);
    for (const SourceFile& file : files) {
      fs::path at = host / file.path;
      std::ofstream(at, std::ios::binary) << contentsOf(file);
      setLocalTime(at, file.when);
    }
    if (kind == Input::HostFolder) {
      for (const SourceFile& file : files)
        if (file.attributes.find("+r") != std::string::npos)
          fs::permissions(host / file.path, fs::perms::owner_write, fs::perm_options::remove);
      return;
    }
    image_ = dir_.path() / "c.img";
    run("mkfs.fat -F 16 -s 2 -C " + quoted(image_) + " 8192");
    for (const std::string& directory : directories) run("mmd -i " + quoted(image_) + " '::" + directory + "'");
    for (const SourceFile& file : files) {
      run("mcopy -m -i " + quoted(image_) + " " + quoted(host / file.path) + " '::" + file.path + "'");
      if (!file.attributes.empty())
        run("mattrib -i " + quoted(image_) + " " + file.attributes + " '::" + file.path + "'");
    }
  }
  std::string drive() const {
    return "--drive C=" + (kind_ == Input::HostFolder ? (dir_.path() / "c") : image_).string();
  }
  // The log as it lies in the root of C:.
  std::string log() const {
    if (kind_ == Input::HostFolder) return test::fileBytes(dir_.path() / "c" / "QAV.LOG");
    fs::path out = dir_.path() / "log.out";
    fs::remove(out);
    shellOutput("mcopy -n -i " + quoted(image_) + " ::QAV.LOG " + quoted(out));
    return test::fileBytes(out);
  }
  std::string imageBytes() const { return test::fileBytes(image_); }
  // A file of the host folder ("DOS/X.COM").
  fs::path hostPath(const std::string& path) const { return dir_.path() / "c" / path; }
  const fs::path& image() const { return image_; }
  const std::vector<SourceFile>& files() const { return files_; }

 private:
  Input kind_;
  std::vector<SourceFile> files_;
  test::TempDir dir_;
  fs::path image_;
};

// A run of a program on a PC folder kept for the test (its printer file).
struct BackupRun {
  test::TempDir pc;
  test::RunResult result;
  std::vector<std::string> screen;
  // `edits` change the default config.toml first: each text found in it
  // is replaced.
  using ConfigEdits = std::vector<std::pair<std::string, std::string>>;
  BackupRun(const std::string& program, const std::string& script, const std::string& options,
            const ConfigEdits& edits = {}) {
    if (!edits.empty()) {
      run(std::string(ZELUT_BIN_DIR) + "/zelut init --pc " + quoted(pc.path()));
      std::string config = test::fileBytes(pc.path() / "config.toml");
      for (const auto& [from, to] : edits) {
        size_t at = config.find(from);
        if (at == std::string::npos) throw std::runtime_error("config.toml has no " + from);
        config.replace(at, from.size(), to);
      }
      std::ofstream(pc.path() / "config.toml", std::ios::trunc) << config;
    }
    result = test::runZelut("--pc " + pc.path().string() + " --clock \"2001-02-03 04:05:06\" " + options + " --keys '" +
                            script + "' " + program);
    screen = test::dumpLines(result.screen);
  }
  std::string printed() const { return test::fileBytes(pc.path() / "lpt1.prn"); }
  bool shows(const std::string& text) const {
    return std::any_of(screen.begin(), screen.end(),
                       [&](const std::string& row) { return row.find(text) != std::string::npos; });
  }
};

// Blank 360 KB diskettes, made by mkfs.fat.
class Diskettes {
 public:
  explicit Diskettes(int count) {
    for (int index = 1; index <= count; ++index) {
      fs::path image = dir_.path() / ("d" + std::to_string(index) + ".img");
      run("mkfs.fat -C " + quoted(image) + " 360");
      images_.push_back(image);
    }
  }
  const fs::path& operator[](int index) const { return images_.at(index); }
  std::string insert(int index) const { return "{insert A: " + images_.at(index).string() + "}"; }
  int size() const { return static_cast<int>(images_.size()); }

 private:
  test::TempDir dir_;
  std::vector<fs::path> images_;
};

// What mdir says of a diskette's root: name -> "size date time".
std::map<std::string, std::string> listing(const fs::path& image) {
  std::map<std::string, std::string> entries;
  std::string text = shellOutput("mdir -a -i " + quoted(image) + " ::");
  static const std::regex kLine(R"(^(\S+)\s+(\S*)\s+(\d+) (\d{4}-\d\d-\d\d)\s+(\d?\d:\d\d)\s*$)");
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::smatch match;
    if (!std::regex_match(line, match, kLine)) continue;
    std::string name = match[1].str() + (match[2].str().empty() ? "" : "." + match[2].str());
    std::string time = match[5].str();
    if (time.size() == 4) time = "0" + time;
    entries[name] = match[3].str() + " " + match[4].str() + " " + time;
  }
  return entries;
}

std::string readBack(const fs::path& image, const std::string& name) {
  test::TempDir out;
  fs::path file = out.path() / "out";
  shellOutput("mcopy -n -i " + quoted(image) + " '::" + name + "' " + quoted(file));
  return test::fileBytes(file);
}

std::string bareName(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The log's file lines by the diskette heading above them: "\SUB\A.TXT" -> 2.
std::map<std::string, int> logPlaces(const std::string& log) {
  std::map<std::string, int> places;
  static const std::regex kHeading(R"(\( diskette #\s*(\d+) \))");
  int diskette = 0;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::smatch match;
    if (std::regex_search(line, match, kHeading)) {
      diskette = std::stoi(match[1]);
    } else if (!line.empty() && line[0] != '*' && line[0] != '<' && static_cast<uint8_t>(line[0]) < 0x80) {
      places[line] = diskette;
    }
  }
  return places;
}

// A statistics figure ("total files", ...) in a text holding the box.
std::string figure(const std::string& text, const std::string& label) {
  std::smatch match;
  std::regex pattern(label + R"(\s+= +([0-9,]+))");
  return std::regex_search(text, match, pattern) ? match[1].str() : "";
}

std::string withCommas(uint64_t value) {
  std::string digits = std::to_string(value);
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<size_t>(at), ",");
  return digits;
}

// The tree over three 360 KB diskettes: the root fills the first, the bare
// name A.TXT of SUB is already on it, BIG4.BIN does not fit after BIG3.BIN.
std::vector<SourceFile> treeFiles(Input kind) {
  std::vector<SourceFile> files = {
      {"A.TXT", 6, "1996-05-07 13:45"},
      {"BIG1.BIN", 200000, "1997-01-02 03:04"},
      {"BIG2.BIN", 150000, "1998-11-12 21:30"},
      {"EMPTY0.DAT", 0, "1999-09-09 09:09"},
      {"RO.TXT", 300, "2000-02-29 23:58", "+r"},
      {"SUB/A.TXT", 40, "1991-06-07 08:10"},
      {"SUB/S.TXT", 50, "1992-07-08 09:12"},
      {"SUB/BIG3.BIN", 120000, "1993-08-09 10:14"},
      {"SUB/BIG4.BIN", 300000, "1994-09-10 11:16"},
      {"SUB/DEEP/D.TXT", 30, "1995-10-11 12:18"},
      {"PROJECTS.OLD/P.TXT", 70, "1990-03-04 05:06"},
  };
  if (kind == Input::FatImage) {
    files.push_back({"HIDDEN.SYS", 500, "1989-01-01 01:02", "+h"});
    files.push_back({"SYSTEM.COM", 600, "1988-02-02 02:04", "+s"});
  }
  return files;
}
const std::vector<std::string> kTreeDirectories = {"SUB", "SUB/DEEP", "PROJECTS.OLD", "EMPTYDIR"};

class BkhdiskTree : public ::testing::TestWithParam<Input> {
 protected:
  void SetUp() override { ZEL_REQUIRE_FAT_JUDGES(); }
};

TEST_P(BkhdiskTree, EveryFileOnExactlyOneDisketteAsTheLogSays) {
  SourceDisk source(GetParam(), treeFiles(GetParam()), kTreeDirectories);
  Diskettes disks(3);
  // Drive, log, diskette 1 (fresh: 'c' to the no-files question), two
  // changes, all through; the statistics stay on the screen.
  std::string script = "cycc" + disks.insert(1) + "cc" + disks.insert(2) + "cc{Enter}";
  BackupRun backup("bkhdisk", script, source.drive() + " --drive A=" + disks[0].string());
  ASSERT_EQ(backup.result.status, 3) << "waits with the statistics\n" << backup.result.errors << backup.result.screen;

  std::map<std::string, int> where;  // bare name on diskette n -> its listing
  std::map<std::string, std::string> found;
  uint64_t totalBytes = 0;
  int totalFiles = 0;
  for (int index = 0; index < disks.size(); ++index) {
    std::string report;
    int status = -1;
    report = shellOutput("fsck.fat -n " + quoted(disks[index]), &status);
    EXPECT_EQ(status, 0) << "diskette " << index + 1 << "\n" << report;
    for (const auto& [name, entry] : listing(disks[index])) {
      found[std::to_string(index + 1) + ":" + name] = entry;
      totalBytes += std::stoull(entry);
      ++totalFiles;
    }
  }
  std::map<std::string, int> logged = logPlaces(source.log());
  for (const SourceFile& file : source.files()) {
    bool deep = std::count(file.path.begin(), file.path.end(), '/') > 1;
    std::string bare = bareName(file.path);
    std::string logName = file.path.find('/') == std::string::npos ? file.path : "\\" + file.path;
    std::replace(logName.begin(), logName.end(), '/', '\\');
    if (deep) {
      EXPECT_EQ(logged.count(logName), 0u) << file.path << " lies two levels down";
      continue;
    }
    ASSERT_EQ(logged.count(logName), 1u) << file.path << " is in the log\n" << source.log();
    int diskette = logged[logName];
    std::string key = std::to_string(diskette) + ":" + bare;
    ASSERT_EQ(found.count(key), 1u) << file.path << " is on diskette " << diskette << " as the log says";
    char when[32];
    std::snprintf(when, sizeof when, "%zu ", file.sizeBytes);
    std::string expected = when + file.when;
    EXPECT_EQ(found[key], expected) << file.path << ": size, date and time";
    EXPECT_TRUE(readBack(disks[diskette - 1], bare) == contentsOf(file)) << file.path << " read back";
  }
  EXPECT_EQ(logged["A.TXT"], 1);
  EXPECT_EQ(logged["\\SUB\\A.TXT"], 2) << "a bare name already on diskette 1 moves on";
  EXPECT_EQ(logged["\\SUB\\BIG4.BIN"], 3) << "a file that does not fit moves on whole";
  EXPECT_EQ(logged.count("QAV.LOG"), 1u) << "the log itself is backed up";
  for (int diskette = 1; diskette <= 3; ++diskette) {
    int count = 0;
    for (const auto& [name, place] : logged) count += place == diskette;
    int onDisk = 0;
    for (const auto& [key, entry] : found) onDisk += key.rfind(std::to_string(diskette) + ":", 0) == 0;
    EXPECT_EQ(count, onDisk) << "diskette " << diskette << " holds what the log lists under it, nothing more";
  }
  EXPECT_NE(source.log().find("*** there are no files in sub directory EMPTYDIR"), std::string::npos);

  // The statistics agree with the diskettes, on the screen, in the log and
  // on the printer.
  std::string screen = backup.result.screen;
  for (const std::string& text : {screen, source.log(), backup.printed()}) {
    EXPECT_EQ(figure(text, "total files"), std::to_string(totalFiles)) << text;
    EXPECT_EQ(figure(text, "total bytes"), withCommas(totalBytes)) << text;
    EXPECT_EQ(figure(text, "total floppies"), "3") << text;
  }
  EXPECT_NE(backup.printed().find("\xBA  drive backed up  = c          \xBA\r\n"), std::string::npos);
  EXPECT_NE(backup.printed().find("\xBA  date of backup   = 02/03/01   \xBA\r\n"), std::string::npos);
  EXPECT_TRUE(backup.shows("║  time started     = 04:05:06   ║")) << screen;
}

INSTANTIATE_TEST_SUITE_P(Inputs, BkhdiskTree, ::testing::Values(Input::HostFolder, Input::FatImage),
                         [](const auto& info) { return info.param == Input::HostFolder ? "HostFolder" : "FatImage"; });

// The names in a diskette's root, as mdir lists them.
std::vector<std::string> namesOn(const fs::path& image) {
  std::vector<std::string> names;
  for (const auto& [name, entry] : listing(image)) names.push_back(name);
  return names;
}

bool fsckClean(const fs::path& image, std::string* report) {
  int status = -1;
  *report = shellOutput("fsck.fat -n " + quoted(image), &status);
  return status == 0;
}

// A host folder whose files are named like DOS devices (and a
// sub-directory "con"): each goes onto the diskette under its stand-in,
// whole, and the whole folder is done at the first try. A second run of
// the same PC, after "AUX" and "CON.TXT" joined the folder (they sort
// first and would take AUX~1 and CON~1.TXT afresh), finds the stand-ins of
// the first.
TEST(BkhdiskHostNames, DeviceNamedFilesGoWholeUnderStableStandIns) {
  ZEL_REQUIRE_FAT_JUDGES();
  ZEL_REQUIRE_JUDGES("cmp");
  struct Named {
    const char* host;     // beneath C:'s folder
    const char* standIn;  // the bare name on the diskette
  };
  const std::vector<Named> firstRun = {
      {"aux", "AUX~1"},           {"con.txt", "CON~1.TXT"},     {"Clock$", "CLOCK$~1"},
      {"com1.txt", "COM1~1.TXT"}, {"lpt1", "LPT1~1"},           {"nul.dat", "NUL~1.DAT"},
      {"prn", "PRN~1"},           {"README.txt", "README.TXT"}, {"con/aux.c", "AUX~1.C"},
  };
  test::TempDir folder, pc;
  fs::create_directories(folder.path() / "con");
  for (const Named& file : firstRun) folder.write(file.host, std::string("the file ") + file.host + "\n");
  auto backUp = [&](const std::vector<Named>& expected, const char* label) {
    SCOPED_TRACE(label);
    Diskettes disk(1);
    test::RunResult result = test::runZelut("--pc " + quoted(pc.path()) + " --drive C=" + quoted(folder.path()) +
                                            " --drive A=" + quoted(disk[0]) + " --keys 'cycc{Enter}' bkhdisk");
    EXPECT_EQ(result.status, 3) << "waits with the statistics\n" << result.errors << result.screen;
    EXPECT_NE(result.screen.find("total floppies   =  1 "), std::string::npos) << result.screen;
    std::string report;
    EXPECT_TRUE(fsckClean(disk[0], &report)) << report;
    std::vector<std::string> names = namesOn(disk[0]), wanted = {"QAV.LOG"};
    for (const Named& file : expected) wanted.push_back(file.standIn);
    std::sort(names.begin(), names.end());
    std::sort(wanted.begin(), wanted.end());
    EXPECT_EQ(names, wanted);
    test::TempDir out;
    for (const Named& file : expected) {
      fs::path copy = out.path() / "copy";
      fs::remove(copy);
      shellOutput("mcopy -n -i " + quoted(disk[0]) + " '::" + file.standIn + "' " + quoted(copy));
      int status = -1;
      shellOutput("cmp " + quoted(copy) + " " + quoted(folder.path() / file.host), &status);
      EXPECT_EQ(status, 0) << file.host << " as " << file.standIn;
    }
  };
  backUp(firstRun, "the first run");
  folder.write("AUX", "upper AUX\n");
  folder.write("CON.TXT", "upper CON.TXT\n");
  std::vector<Named> secondRun = firstRun;
  secondRun.push_back({"AUX", "AUX~2"});
  secondRun.push_back({"CON.TXT", "CON~2.TXT"});
  backUp(secondRun, "the second run");
}

std::vector<SourceFile> manySmallFiles(int count) {
  std::vector<SourceFile> files;
  for (int index = 0; index < count; ++index) {
    char name[16];
    std::snprintf(name, sizeof name, "F%03d.TXT", index);
    files.push_back({name, static_cast<size_t>((index + 1) % 2), "2000-01-01 10:00"});
  }
  return files;
}

std::vector<std::string> fileNames(int from, int to) {
  std::vector<std::string> names;
  for (int index = from; index < to; ++index) {
    char name[16];
    std::snprintf(name, sizeof name, "F%03d.TXT", index);
    names.push_back(name);
  }
  return names;
}

// Where the diskettes' room ends: the entry limit, a file larger than an
// empty diskette, a file that fills one exactly. No log. The whole script
// runs on fresh diskettes; its first part again on fresh ones shows the
// screen at the diskette change.
struct FillCase {
  const char* name;
  std::vector<SourceFile> files;
  std::string rest;  // after "cncc" (drive, no log, the fresh diskette 1), "{2}" for the second diskette
  std::vector<std::vector<std::string>> onDiskettes;
  std::string shownAtTheChange;
};

TEST(BkhdiskFill, EntryLimitOversizeFileAndExactFill) {
  ZEL_REQUIRE_FAT_JUDGES();
  const FillCase cases[] = {
      {"the entry limit: files of 0 and 1 byte, diskettes with a label",
       manySmallFiles(112),
       "{2}cc{Enter}",
       {fileNames(0, 109), fileNames(109, 112)},
       "* too many files for output ! , max = 110 , # so far = 110"},
      {"a file larger than an empty diskette",
       {{"HUGE.BIN", 400000, "2001-01-01 01:00"}, {"SMALL.TXT", 20, "2001-01-01 02:00"}},
       "{2}cc{Esc}",
       {{}, {}},
       "* not enough room for this file on output disk !"},
      {"a file that fills a diskette exactly",
       {{"EXACT.BIN", 362496, "2001-01-01 01:00"}, {"Z.TXT", 10, "2001-01-01 02:00"}},
       "{2}cc{Enter}",
       {{"EXACT.BIN"}, {"Z.TXT"}},
       "* disk # =  1 : file # =   2 : files total =    362,496 *"},
  };
  for (const FillCase& c : cases) {
    SCOPED_TRACE(c.name);
    SourceDisk source(Input::HostFolder, c.files, {});
    auto freshDiskettes = [](const test::TempDir& dir) {
      std::vector<fs::path> disks;
      for (int index = 1; index <= 2; ++index) {
        disks.push_back(dir.path() / ("d" + std::to_string(index) + ".img"));
        run("mkfs.fat -n BACKUP -C " + quoted(disks.back()) + " 360");
      }
      return disks;
    };
    test::TempDir dir, stopDir;
    std::vector<fs::path> disks = freshDiskettes(dir), stopDisks = freshDiskettes(stopDir);
    std::string rest = std::regex_replace(c.rest, std::regex(R"(\{2\})"), "{insert A: " + disks[1].string() + "}");
    BackupRun backup("bkhdisk", "cncc" + rest, source.drive() + " --drive A=" + disks[0].string());
    EXPECT_EQ(backup.result.status, 0) << backup.result.errors << backup.result.screen;
    for (size_t index = 0; index < disks.size(); ++index) {
      std::string report;
      EXPECT_TRUE(fsckClean(disks[index], &report)) << report;
      EXPECT_EQ(namesOn(disks[index]), c.onDiskettes[index]) << "diskette " << index + 1;
      for (const std::string& name : namesOn(disks[index]))
        for (const SourceFile& file : c.files)
          if (file.path == name) EXPECT_TRUE(readBack(disks[index], name) == contentsOf(file)) << name;
    }
    BackupRun stopped("bkhdisk", "cncc", source.drive() + " --drive A=" + stopDisks[0].string());
    EXPECT_EQ(stopped.result.status, 3);
    EXPECT_TRUE(stopped.shows(c.shownAtTheChange)) << stopped.result.screen;
    EXPECT_TRUE(stopped.shows("* insert diskette #  2 in drive 'a';")) << stopped.result.screen;
  }
}

// The replies and the drive at each prompt: what the screen shows when the
// script stops, what the diskette holds, whether a log was made.
struct PromptCase {
  const char* name;
  std::string script;  // "{A}" stands for the diskette's path
  int status;
  std::vector<std::string> shown;
  std::vector<std::string> onDiskette;
  bool diskUnchanged;
  bool logMade;
};

TEST(BkhdiskPrompts, RepliesAndDrivesAtEachPrompt) {
  ZEL_REQUIRE_FAT_JUDGES();
  const std::vector<SourceFile> files = {{"ONE.TXT", 100, "2001-01-01 01:00"}, {"TWO.TXT", 200, "2001-01-01 02:00"}};
  const PromptCase cases[] = {
      {"upper-case C at the drive question ends", "C", 0, {}, {"OLD.TXT"}, true, false},
      {"upper-case Y at the log question means no log", "cYcc{Enter}", 0, {}, {"ONE.TXT", "TWO.TXT"}, false, false},
      {"Esc at the first diskette prompt with a log: the statistics",
       "cy{Esc}",
       3,
       {"║  total files      =     0      ║", "║  total floppies   =  0         ║",
        "* press 'f' when finished viewing *"},
       {"OLD.TXT"},
       true,
       true},
      {"a write-protected diskette: the create fails, 'c' starts over with diskette 2",
       "cn{protect A: on}cc",
       3,
       {"* disk write protected *", "* output file name = ONE.TXT", "* press 'c' to continue, esc to stop ! *"},
       {"OLD.TXT"},
       true,
       false},
      {"after the start-over the next diskette is number 2",
       "cn{protect A: on}ccccn",
       3,
       {"* insert diskette #  2 in drive 'a';"},
       {"OLD.TXT"},
       true,
       false},
      {"write protection off at diskette 2: the backup goes through",
       "cn{protect A: on}ccccn{protect A: off}cc{Enter}",
       0,
       {},
       {"ONE.TXT", "TWO.TXT"},
       false,
       false},
      {"an empty drive: drive not ready, then Esc at prompt B ends",
       "cn{eject A:}cc",
       3,
       {"* drive not ready *"},
       {"OLD.TXT"},
       true,
       false},
      {"the no-files question: only 'c' goes on", "cn{eject A:}cx", 0, {}, {"OLD.TXT"}, true, false},
  };
  for (const PromptCase& c : cases) {
    SCOPED_TRACE(c.name);
    SourceDisk source(Input::HostFolder, files, {});
    test::Diskette disk;
    disk.addFile("OLD.TXT", "old");
    // A diskette with nothing to erase keeps its read-only file.
    run("mattrib -i " + quoted(disk.image()) + " +r ::OLD.TXT");
    std::string before = disk.bytes();
    BackupRun backup("bkhdisk", c.script, source.drive() + " --drive A=" + disk.image().string());
    EXPECT_EQ(backup.result.status, c.status) << backup.result.errors << backup.result.screen;
    for (const std::string& text : c.shown) EXPECT_TRUE(backup.shows(text)) << text << "\n" << backup.result.screen;
    std::string report;
    EXPECT_TRUE(disk.fsckClean(&report)) << report;
    std::vector<std::string> names = namesOn(disk.image());
    if (c.diskUnchanged) EXPECT_TRUE(disk.bytes() == before) << "nothing written";
    std::vector<std::string> expected = c.onDiskette;
    if (!c.diskUnchanged) expected.insert(expected.begin(), "OLD.TXT");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
    EXPECT_EQ(!source.log().empty(), c.logMade);
    if (c.logMade) {
      std::string log = source.log();
      EXPECT_EQ(log.find("<======="), log.rfind("<=======")) << "only the closing title block\n" << log;
      EXPECT_EQ(log.find("( diskette #"), std::string::npos) << log;
      EXPECT_NE(log.find("\xBA  total files      =     0      \xBA\r\n"), std::string::npos) << log;
      EXPECT_NE(log.find("\r\n*   volume name =            \r\n\n*   date = 02/03/01 "), std::string::npos)
          << "the title block's volume line whole, its field blank\n"
          << log;
    }
  }
}

// A directory of 512 files, and a root whose sub-directory names overflow
// the name list: nothing of it is copied, the reason is shown.
TEST(BkhdiskLimits, FullTablesRefuseTheWalk) {
  ZEL_REQUIRE_FAT_JUDGES();
  struct Case {
    const char* name;
    int files;
    int directories;
    const char* shown;
  };
  for (const Case& c : {Case{"512 files", 512, 0, "* too many files in this directory - max is 512 *"},
                        Case{"440 sub-directories of 12 characters", 1, 440,
                             "* too many sub directories in the root - max is 469 *"}}) {
    SCOPED_TRACE(c.name);
    std::vector<SourceFile> files = manySmallFiles(c.files);
    std::vector<std::string> directories;
    for (int index = 0; index < c.directories; ++index) {
      char name[16];
      std::snprintf(name, sizeof name, "DIRECTRY.%03d", index);
      directories.push_back(name);
    }
    SourceDisk source(Input::HostFolder, files, directories);
    test::Diskette disk;
    BackupRun backup("bkhdisk", "cncc", source.drive() + " --drive A=" + disk.image().string());
    EXPECT_EQ(backup.result.status, 3) << backup.result.errors;
    EXPECT_TRUE(backup.shows(c.shown)) << backup.result.screen;
    EXPECT_TRUE(backup.shows("* press 'c' to continue, esc to stop ! *")) << backup.result.screen;
    EXPECT_EQ(namesOn(disk.image()), std::vector<std::string>{});
  }
}

// The attribute letters mattrib shows for a file of an image.
std::string attributesOf(const fs::path& image, const std::string& name) {
  std::string text = shellOutput("mattrib -i " + quoted(image) + " '::" + name + "'");
  return text.substr(0, text.find("::"));
}

// The root of a FAT C: to the root of A: over two diskettes, each erased
// first: normal, read-only, archive and system files go, hidden files and
// directories stay behind; the copies have normal attributes.
TEST(Bkdir, RootToDiskettesLeavesHiddenFilesAndDirectories) {
  ZEL_REQUIRE_FAT_JUDGES();
  const std::vector<SourceFile> files = {
      {"A.TXT", 10, "1996-05-07 13:45"},         {"BIG1.BIN", 250000, "1997-01-02 03:04"},
      {"BIG2.BIN", 200000, "1998-11-12 21:30"},  {"HIDDEN.SYS", 500, "1989-01-01 01:02", "+h"},
      {"RO.TXT", 300, "2000-02-29 23:58", "+r"}, {"SYSTEM.COM", 600, "1988-02-02 02:04", "+s"},
      {"SUB/IN.TXT", 20, "1991-06-07 08:10"},
  };
  SourceDisk source(Input::FatImage, files, {"SUB"});
  std::string sourceBefore = source.imageBytes();
  Diskettes disks(2);
  run("mcopy -i " + quoted(disks[0]) + " /dev/null ::OLD.TXT");
  // Intro, C: to A:, erase (one old file), root to root, no creation, all
  // files; at the change: 'c', erase (nothing there: 'c'); no more.
  std::string script = "{Enter}cay{Enter}{Enter}na" + disks.insert(1) + "cyc" + "n";
  BackupRun backup("bkdir", script, source.drive() + " --drive A=" + disks[0].string());
  EXPECT_EQ(backup.result.status, 0) << backup.result.errors << backup.result.screen;
  const std::vector<std::vector<std::string>> expected = {{"A.TXT", "BIG1.BIN"}, {"BIG2.BIN", "RO.TXT", "SYSTEM.COM"}};
  for (int index = 0; index < disks.size(); ++index) {
    std::string report;
    EXPECT_TRUE(fsckClean(disks[index], &report)) << report;
    std::map<std::string, std::string> entries = listing(disks[index]);
    std::vector<std::string> names;
    for (const auto& [name, entry] : entries) names.push_back(name);
    EXPECT_EQ(names, expected[index]) << "diskette " << index + 1;
    for (const SourceFile& file : files) {
      if (!entries.count(file.path)) continue;
      EXPECT_EQ(entries[file.path], std::to_string(file.sizeBytes) + " " + file.when) << file.path;
      EXPECT_TRUE(readBack(disks[index], file.path) == contentsOf(file)) << file.path;
      EXPECT_EQ(attributesOf(disks[index], file.path).find_first_of("RHS"), std::string::npos) << file.path;
    }
  }
  EXPECT_TRUE(source.imageBytes() == sourceBefore) << "the source is untouched";
}

// What bkdir refuses before it copies anything.
TEST(Bkdir, RefusalsLeaveEverythingAsItWas) {
  ZEL_REQUIRE_FAT_JUDGES();
  const std::vector<SourceFile> files = {{"DOS/X.COM", 100, "1996-05-07 13:45"},
                                         {"DOS/Y.SYS", 200, "1997-01-02 03:04"}};
  struct Case {
    const char* name;
    std::string script;
    const char* shown;
  };
  const Case cases[] = {
      {"the same directory as typed", "{Enter}ccDOS{Enter}DOS{Enter}na",
       " * cant backup to same drive and directory ! "},
      {"the same directory in lower case", "{Enter}ccDOS{Enter}dos{Enter}na",
       " * cant backup to same drive and directory ! "},
      {"the same directory with a trailing backslash", "{Enter}ccdos\\{Enter}DOS{Enter}na",
       " * cant backup to same drive and directory ! "},
      {"the root named through its sub-directory", "{Enter}ccDOS\\..{Enter}{Enter}na",
       " * cant backup to same drive and directory ! "},
      {"A: to A: with erasing", "{Enter}aay", " * input and output drive = drive 'a' ! "},
      {"a directory name too long for the path fields", "{Enter}ccDIRECTORY{Enter}",
       " * directory name too long - 8 characters at most ! "},
      {"a directory that does not exist", "{Enter}cbNONE{Enter}{Enter}na", " * no files in directory ! "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SourceDisk source(Input::HostFolder, files, {"DOS"});
    test::Diskette a, b;
    a.addFile("KEEP.TXT", "keep");
    std::string aBefore = a.bytes(), bBefore = b.bytes();
    BackupRun backup("bkdir", c.script,
                     source.drive() + " --drive A=" + a.image().string() + " --drive B=" + b.image().string());
    EXPECT_EQ(backup.result.status, 3) << backup.result.errors;
    EXPECT_TRUE(backup.shows(c.shown)) << backup.result.screen;
    EXPECT_TRUE(backup.shows(" * an error has occured, press esc to stop ! : ")) << backup.result.screen;
    for (const SourceFile& file : source.files())
      EXPECT_TRUE(test::fileBytes(source.hostPath(file.path)) == contentsOf(file)) << file.path << " is whole";
    EXPECT_TRUE(a.bytes() == aBefore && b.bytes() == bBefore) << "the diskettes are untouched";
  }
}

// C:'s directory named through another letter of the same medium: D: on
// C:'s folder, E: on a folder inside it, D: on C:'s FAT image. Each is the
// same place, refused before a file is opened; every source file is whole
// afterwards (cmp against the bytes it was made from).
TEST(Bkdir, RefusesTheSameDirectoryThroughAnotherDrive) {
  ZEL_REQUIRE_FAT_JUDGES();
  ZEL_REQUIRE_JUDGES("cmp");
  const std::vector<SourceFile> files = {{"DOS/X.COM", 100, "1996-05-07 13:45"},
                                         {"DOS/Y.SYS", 200, "1997-01-02 03:04"},
                                         {"ROOT.TXT", 300, "1998-03-04 05:06"}};
  struct Case {
    const char* name;
    Input kind;
    const char* aliasDrive;   // "D" or "E"
    const char* aliasTarget;  // the alias's folder beneath C:'s, or "" for C:'s own medium
    std::string script;
  };
  const Case cases[] = {
      {"one folder, one directory", Input::HostFolder, "D", "", "{Enter}cdDOS{Enter}dos{Enter}na"},
      {"one folder, root to root", Input::HostFolder, "D", "", "{Enter}cd{Enter}{Enter}na"},
      {"a folder inside C:'s as E:'s root", Input::HostFolder, "E", "DOS", "{Enter}ceDOS{Enter}{Enter}na"},
      {"one FAT image", Input::FatImage, "D", "", "{Enter}cdDOS{Enter}DOS{Enter}na"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SourceDisk source(c.kind, files, {"DOS"});
    fs::path medium = c.kind == Input::FatImage ? source.image() : source.hostPath(c.aliasTarget);
    BackupRun backup("bkdir", c.script,
                     source.drive() + " --drive " + c.aliasDrive + "=" + quoted(medium.lexically_normal()));
    // The PC may refuse one image in two drives before the program starts;
    // otherwise bkdir itself refuses.
    bool refusedByThePc = c.kind == Input::FatImage && backup.result.status == 2;
    if (!refusedByThePc) {
      EXPECT_EQ(backup.result.status, 3) << backup.result.errors;
      EXPECT_TRUE(backup.shows(" * cant backup to same drive and directory ! ")) << backup.result.screen;
    }
    test::TempDir out;
    for (const SourceFile& file : source.files()) {
      fs::path made = out.path() / "made", now = source.hostPath(file.path);
      std::ofstream(made, std::ios::binary) << contentsOf(file);
      if (c.kind == Input::FatImage) {
        now = out.path() / "read";
        fs::remove(now);
        shellOutput("mcopy -n -i " + quoted(source.image()) + " '::" + file.path + "' " + quoted(now));
      }
      int status = -1;
      shellOutput("cmp " + quoted(made) + " " + quoted(now), &status);
      EXPECT_EQ(status, 0) << file.path << " is whole";
    }
    if (c.kind == Input::FatImage) {
      std::string report;
      EXPECT_TRUE(fsckClean(source.image(), &report)) << report;
    }
  }
}

// An output directory whose file is a hard link of the input's: DOS names
// two places, but one file, which the copy would empty before reading it.
// The copy fails with DOS's message; the file keeps every byte.
TEST(Bkdir, AHardLinkOfTheInputIsNeverEmptied) {
  const std::vector<SourceFile> files = {{"IN/X.COM", 100, "1996-05-07 13:45"}};
  SourceDisk source(Input::HostFolder, files, {"IN", "OUT"});
  fs::create_hard_link(source.hostPath("IN/X.COM"), source.hostPath("OUT/X.COM"));
  BackupRun backup("bkdir", "{Enter}ccin{Enter}out{Enter}na", source.drive());
  EXPECT_EQ(backup.result.status, 3) << backup.result.errors;
  EXPECT_TRUE(backup.shows(" * access denied ")) << backup.result.screen;
  EXPECT_TRUE(backup.shows(" * output file name = \\out\\X.COM")) << backup.result.screen;
  EXPECT_TRUE(test::fileBytes(source.hostPath("IN/X.COM")) == contentsOf(files[0]));
}

// A directory into a new directory of the same hard disk.
TEST(Bkdir, IntoANewDirectoryOfTheSameDrive) {
  const std::vector<SourceFile> files = {{"DOS/X.COM", 100, "1996-05-07 13:45"}, {"DOS/Y.SYS", 0, "1997-01-02 03:04"}};
  SourceDisk source(Input::HostFolder, files, {"DOS"});
  BackupRun backup("bkdir", "{Enter}ccdos{Enter}back{Enter}ya", source.drive());
  EXPECT_EQ(backup.result.status, 3) << backup.result.errors;
  EXPECT_TRUE(backup.shows(" * directory backup all thru ! * ")) << backup.result.screen;
  for (const SourceFile& file : files) {
    fs::path copy = source.hostPath("BACK/" + bareName(file.path));
    EXPECT_TRUE(test::fileBytes(copy) == contentsOf(file)) << copy;
    EXPECT_TRUE(fs::exists(copy) && fs::last_write_time(copy) == fs::last_write_time(source.hostPath(file.path)))
        << copy << " keeps the date and time";
  }
}

// A kill -9 before any write of a backup leaves the diskette with lost
// clusters at worst and the source as it was: the erase, five files, and a
// file that does not fit whose partial copy goes again. A read-only file
// that the erase keeps leaves little room.
TEST(BkhdiskKilled, AtEveryWriteLeavesTheDisketteSoundAndTheSourceUntouched) {
  ZEL_REQUIRE_FAT_JUDGES();
  std::vector<SourceFile> files;
  for (int index = 1; index <= 5; ++index)
    files.push_back({"F" + std::to_string(index) + ".TXT", 3000, "2001-01-01 01:00"});
  files.push_back({"ZBIG.BIN", 60000, "2001-01-01 02:00"});
  SourceDisk source(Input::FatImage, files, {});
  std::string sourceBefore = source.imageBytes();
  test::Diskette disk;
  disk.addFile("KEEP.BIN", std::string(300000, 'k'));
  disk.addFile("OLD.TXT", std::string(5000, 'o'));
  run("mattrib -i " + quoted(disk.image()) + " +r ::KEEP.BIN");

  test::TempDir work;
  test::KillSweep sweep = test::sweepKills("bkhdisk", "cnc", disk.image(), work, false, 2000, {},
                                           {"--drive", "C=" + source.image().string() + ":ro"});
  std::printf("bkhdisk killed before each of its %d writes\n", sweep.killed);
  EXPECT_GE(sweep.killed, 40);
  EXPECT_EQ(sweep.failures, "");
  ASSERT_FALSE(sweep.finished.empty());
  EXPECT_EQ(sweep.finishedStatus, 3) << "waits for diskette 2";
  std::string report;
  EXPECT_TRUE(fsckClean(sweep.finished, &report)) << report;
  EXPECT_EQ(namesOn(sweep.finished),
            (std::vector<std::string>{"F1.TXT", "F2.TXT", "F3.TXT", "F4.TXT", "F5.TXT", "KEEP.BIN"}))
      << "the partial copy of ZBIG.BIN is gone";
  EXPECT_TRUE(source.imageBytes() == sourceBefore) << "the source is untouched";
}

// A printer that is not ready: the statistics are shown and logged, the
// printer's error instead of the print run, then the viewing prompt.
TEST(BkhdiskStatistics, APrinterNotReadyShowsItsStatus) {
  ZEL_REQUIRE_FAT_JUDGES();
  SourceDisk source(Input::HostFolder, {{"ONE.TXT", 100, "2001-01-01 01:00"}}, {});
  test::Diskette disk;
  BackupRun backup("bkhdisk", "cy{Esc}{Enter}", source.drive() + " --drive A=" + disk.image().string(),
                   {{"file = \"lpt1.prn\"", "file = \"lpt1.prn\"\nstatus = 0x08"}});
  EXPECT_EQ(backup.result.status, 3) << backup.result.errors;
  EXPECT_TRUE(backup.shows("* Printer Error ! - Error Code = 08, Press any key to Terminate.")) << backup.result.screen;
  EXPECT_TRUE(backup.shows("* press 'f' when finished viewing *")) << backup.result.screen;
  EXPECT_TRUE(backup.shows("║   Q A V   S T A T I S T I C S  ║")) << backup.result.screen;
  EXPECT_EQ(backup.printed(), "");
  EXPECT_NE(source.log().find("\xBA   Q A V   S T A T I S T I C S  \xBA\r\n"), std::string::npos);
}

// In the select mode every file is offered in DOS's order, each key but
// 'r' accepts it.
TEST(Bkdir, SelectModeCopiesTheAcceptedFiles) {
  ZEL_REQUIRE_FAT_JUDGES();
  const std::vector<SourceFile> files = {
      {"C.TXT", 30, "1996-05-07 13:45"}, {"A.TXT", 10, "1997-01-02 03:04"}, {"B.TXT", 20, "1998-11-12 21:30"}};
  SourceDisk source(Input::FatImage, files, {});
  test::Diskette disk;
  const std::string start = "{Enter}cayc{Enter}{Enter}ns";
  BackupRun offered("bkdir", start + "a", source.drive() + " --drive A=" + disk.image().string());
  EXPECT_EQ(offered.result.status, 3);
  EXPECT_TRUE(offered.shows(" * these are the file names, 'a' = accept, 'r' = reject : ")) << offered.result.screen;
  EXPECT_TRUE(offered.shows(" * input file name = A.TXT")) << "the second file in DOS's order\n"
                                                           << offered.result.screen;
  BackupRun backup("bkdir", start + "arxn", source.drive() + " --drive A=" + disk.image().string());
  EXPECT_EQ(backup.result.status, 0) << backup.result.errors << backup.result.screen;
  EXPECT_EQ(namesOn(disk.image()), (std::vector<std::string>{"B.TXT", "C.TXT"}));
  std::string report;
  EXPECT_TRUE(fsckClean(disk.image(), &report)) << report;
}

// The diskette taken out, or swapped for another, before any key of a
// backup: the one that left holds what a run whose keys end there leaves on
// it; the one put in is as it was or a sound file system.
TEST(BkhdiskMediaChange, TheDisketteThatLeftIsNeverWrittenAgain) {
  ZEL_REQUIRE_FAT_JUDGES();
  SourceDisk source(Input::HostFolder, {{"ONE.TXT", 3000, "2001-01-01 01:00"}, {"TWO.TXT", 70000, "2001-01-01 02:00"}},
                    {});
  // No log: the log on C: would give each run's copy of it its own time.
  const std::vector<std::string> keys = {"c", "n", "c", "{Enter}"};
  auto join = [&](size_t from, size_t to) {
    std::string text;
    for (size_t index = from; index < to; ++index) text += keys[index];
    return text;
  };
  for (size_t at = 1; at < keys.size(); ++at) {
    for (bool swap : {false, true}) {
      SCOPED_TRACE("change before key " + std::to_string(at) + (swap ? " (swap)" : " (eject)"));
      test::Diskette reference, target, other;
      target.addFile("OLD.TXT", std::string(5000, 'o'));
      other.addFile("OLD.TXT", std::string(5000, 'o'));
      fs::copy_file(target.image(), reference.image(), fs::copy_options::overwrite_existing);
      BackupRun stopped("bkhdisk", join(0, at), source.drive() + " --drive A=" + reference.image().string());
      std::string otherBefore = other.bytes();
      std::string action = swap ? "{insert A: " + other.image().string() + "}" : "{eject A:}";
      BackupRun attacked("bkhdisk", join(0, at) + action + join(at, keys.size()),
                         source.drive() + " --drive A=" + target.image().string());
      EXPECT_TRUE(attacked.result.status == 0 || attacked.result.status == 3) << attacked.result.errors;
      EXPECT_TRUE(target.bytes() == reference.bytes()) << "the diskette that left was written";
      std::string report;
      if (swap && other.bytes() != otherBefore) EXPECT_TRUE(other.fsckClean(&report)) << report;
    }
  }
}

// Hostile media: a diskette that was never formatted in A:, a hard-disk
// image whose boot sector gives 0 bytes per sector as C:. A DOS error is
// shown and a prompt waits; neither image is changed.
TEST(BkhdiskHostile, UnusableMediaGiveDosErrorsAndStayUntouched) {
  ZEL_REQUIRE_FAT_JUDGES();
  struct Case {
    const char* name;
    bool hostileDiskette;
    const char* shown;
  };
  for (const Case& c : {Case{"a diskette never formatted", true, "* output file name = ONE.TXT"},
                        Case{"a hard disk with a broken boot sector", false, " <= root directory path error =>  "}}) {
    SCOPED_TRACE(c.name);
    SourceDisk source(Input::FatImage, {{"ONE.TXT", 100, "2001-01-01 01:00"}}, {});
    test::Diskette disk;
    if (c.hostileDiskette) {
      std::ofstream(disk.image(), std::ios::binary | std::ios::trunc) << std::string(368640, '\xF6');
    } else {
      std::fstream image(source.image(), std::ios::in | std::ios::out | std::ios::binary);
      image.seekp(0x0B);
      image.write("\0\0", 2);
    }
    std::string diskBefore = disk.bytes(), sourceBefore = source.imageBytes();
    BackupRun backup("bkhdisk", "cncc", source.drive() + " --drive A=" + disk.image().string());
    EXPECT_EQ(backup.result.status, 3) << backup.result.errors;
    EXPECT_TRUE(backup.shows(c.shown)) << backup.result.screen;
    EXPECT_TRUE(backup.shows("* press 'c' to continue, esc to stop ! *")) << backup.result.screen;
    EXPECT_TRUE(disk.bytes() == diskBefore);
    EXPECT_TRUE(source.imageBytes() == sourceBefore);
  }
}

// bkdir killed before any of its writes: B: to A:, A: erased first, a file
// that does not fit; the diskette keeps lost clusters at worst and the
// source diskette is untouched.
TEST(BkdirKilled, AtEveryWriteLeavesTheDisketteSoundAndTheSourceUntouched) {
  ZEL_REQUIRE_FAT_JUDGES();
  test::Diskette source;
  for (int index = 1; index <= 4; ++index) source.addFile("F" + std::to_string(index) + ".TXT", std::string(2500, 'f'));
  source.addFile("ZBIG.BIN", std::string(60000, 'z'));
  std::string sourceBefore = source.bytes();
  test::Diskette disk;
  disk.addFile("KEEP.BIN", std::string(300000, 'k'));
  disk.addFile("OLD.TXT", std::string(5000, 'o'));
  run("mattrib -i " + quoted(disk.image()) + " +r ::KEEP.BIN");
  test::TempDir work;
  test::KillSweep sweep = test::sweepKills("bkdir", "{Enter}bay{Enter}{Enter}na", disk.image(), work, false, 2000, {},
                                           {"--drive", "B=" + source.image().string() + ":ro"});
  std::printf("bkdir killed before each of its %d writes\n", sweep.killed);
  EXPECT_GE(sweep.killed, 30);
  EXPECT_EQ(sweep.failures, "");
  ASSERT_FALSE(sweep.finished.empty());
  EXPECT_EQ(sweep.finishedStatus, 3) << "waits at the next-diskette prompt";
  std::string report;
  EXPECT_TRUE(fsckClean(sweep.finished, &report)) << report;
  EXPECT_EQ(namesOn(sweep.finished), (std::vector<std::string>{"F1.TXT", "F2.TXT", "F3.TXT", "F4.TXT", "KEEP.BIN"}));
  EXPECT_TRUE(source.bytes() == sourceBefore) << "the source is untouched";
}

// Too little memory for the copy buffer: the free memory and DOS's code,
// a key, and the end, with nothing written.
TEST(BackupMemory, TooLittleForTheBufferEndsTheRun) {
  ZEL_REQUIRE_FAT_JUDGES();
  struct Case {
    const char* program;
    std::string script;
    const char* shown;
  };
  // bkhdisk writes the message right after the reply (its code wraps to the next row).
  for (const Case& c : {Case{"bkhdisk", "cn", "n* only this much free memory available =  40000, code ="},
                        Case{"bkdir", "", " * only this much free memory available =  40000, code = 08"}}) {
    SCOPED_TRACE(c.program);
    SourceDisk source(Input::HostFolder, {{"ONE.TXT", 100, "2001-01-01 01:00"}}, {});
    test::Diskette disk;
    disk.addFile("OLD.TXT", "old");
    std::string before = disk.bytes();
    const BackupRun::ConfigEdits edits = {{"free_bytes = 589824", "free_bytes = 40000"}};
    BackupRun waiting(c.program, c.script, source.drive() + " --drive A=" + disk.image().string(), edits);
    EXPECT_EQ(waiting.result.status, 3) << waiting.result.errors;
    EXPECT_TRUE(waiting.shows(c.shown)) << waiting.result.screen;
    BackupRun ended(c.program, c.script + "x", source.drive() + " --drive A=" + disk.image().string(), edits);
    EXPECT_EQ(ended.result.status, 0) << ended.result.errors << ended.result.screen;
    EXPECT_TRUE(disk.bytes() == before);
  }
}

// The next diskette write-protected or missing when the user goes on: the
// DOS message and the program's prompt; the full diskette keeps what was
// whole on it, the second diskette is untouched.
TEST(BackupNextDiskette, WriteProtectedOrMissing) {
  ZEL_REQUIRE_FAT_JUDGES();
  struct Case {
    const char* name;
    const char* program;
    std::string start;  // up to the next-diskette prompt
    std::string afterChange;
    const char* shown;
  };
  const Case cases[] = {
      {"bkhdisk, write-protected", "bkhdisk", "cncc", "{protect A: on}cc", "* disk write protected *"},
      {"bkhdisk, no diskette", "bkhdisk", "cncc", "{eject A:}cc", "* drive not ready *"},
      {"bkdir, write-protected", "bkdir", "{Enter}cayc{Enter}{Enter}na", "{protect A: on}cyc",
       " * disk write protected *"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SourceDisk source(Input::HostFolder, {{"A.BIN", 300000, "2001-01-01 01:00"}, {"B.BIN", 100000, "2001-01-01 02:00"}},
                      {});
    Diskettes disks(2);
    std::string secondBefore = test::fileBytes(disks[1]);
    BackupRun backup(c.program, c.start + disks.insert(1) + c.afterChange,
                     source.drive() + " --drive A=" + disks[0].string());
    EXPECT_EQ(backup.result.status, 3) << backup.result.errors;
    EXPECT_TRUE(backup.shows(c.shown)) << backup.result.screen;
    EXPECT_TRUE(backup.shows("B.BIN")) << "the file concerned\n" << backup.result.screen;
    std::string report;
    EXPECT_TRUE(fsckClean(disks[0], &report)) << report;
    EXPECT_EQ(namesOn(disks[0]), std::vector<std::string>{"A.BIN"}) << "the partial copy of B.BIN is gone";
    EXPECT_TRUE(readBack(disks[0], "A.BIN") == contentsOf(source.files()[0]));
    EXPECT_TRUE(test::fileBytes(disks[1]) == secondBefore) << "the second diskette is untouched";
  }
}

}  // namespace
}  // namespace zel
