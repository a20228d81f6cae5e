#pragma once
// What the backup programs' tests share: a source tree on C: (a host folder
// or a FAT16 image), blank diskettes, a run on a PC kept for the test, and
// mtools' and fsck.fat's views of a diskette.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/programs/programrun.h"

namespace zel::backuptest {

namespace fs = std::filesystem;
using test::shellOutput;

inline std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

inline void run(const std::string& command) {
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

inline std::string contentsOf(const SourceFile& file) {
  std::string bytes(file.sizeBytes, '\0');
  for (size_t index = 0; index < bytes.size(); ++index)
    bytes[index] = static_cast<char>((index * 31 + file.path.size() * 7 + file.path[0]) & 0xFF);
  return bytes;
}

// The file's modification time to `when` ("YYYY-MM-DD HH:MM", local time).
inline void setLocalTime(const fs::path& path, const std::string& when) {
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
inline std::map<std::string, std::string> listing(const fs::path& image) {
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

inline std::string readBack(const fs::path& image, const std::string& name) {
  test::TempDir out;
  fs::path file = out.path() / "out";
  shellOutput("mcopy -n -i " + quoted(image) + " '::" + name + "' " + quoted(file));
  return test::fileBytes(file);
}

inline std::string bareName(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The log's file lines by the diskette heading above them: "\SUB\A.TXT" -> 2.
inline std::map<std::string, int> logPlaces(const std::string& log) {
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
inline std::string figure(const std::string& text, const std::string& label) {
  std::smatch match;
  std::regex pattern(label + R"(\s+= +([0-9,]+))");
  return std::regex_search(text, match, pattern) ? match[1].str() : "";
}

inline std::string withCommas(uint64_t value) {
  std::string digits = std::to_string(value);
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<size_t>(at), ",");
  return digits;
}

// The names in a diskette's root, as mdir lists them.
inline std::vector<std::string> namesOn(const fs::path& image) {
  std::vector<std::string> names;
  for (const auto& [name, entry] : listing(image)) names.push_back(name);
  return names;
}

inline bool fsckClean(const fs::path& image, std::string* report) {
  int status = -1;
  *report = shellOutput("fsck.fat -n " + quoted(image), &status);
  return status == 0;
}

}  // namespace zel::backuptest
