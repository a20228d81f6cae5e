#pragma once
// Headless runs of the format programs on one PC, and the independent FAT
// tools as judges of the diskettes they make.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/programs/diskette.h"
#include "tests/support/bootsectors.h"
#include "tests/support/testpc.h"

namespace zel::test {

// A PC folder and a folder of diskette images that outlive several runs.
class FormatBench {
 public:
  // The image `name` in the bench's folder; one that is not there yet is
  // made a new diskette (an empty file), as `zelut disk new` makes it.
  std::string image(const std::string& name) const {
    std::filesystem::path path = images_.path() / name;
    if (!std::filesystem::exists(path)) std::ofstream(path, std::ios::binary).flush();
    return path.string();
  }
  std::string pcFolder() const { return pc_.path().string(); }

  struct Run {
    RunResult result;
    std::vector<std::string> screen;
    // `count` characters from `column` of a row that holds only the frame's
    // "│" as a multi-byte character before it.
    std::string at(int row, int column, size_t count) const {
      const std::string& line = screen.at(row);
      size_t offset = static_cast<size_t>(column) + 2;
      return offset < line.size() ? line.substr(offset, count) : std::string();
    }
    bool rowHas(int row, const std::string& text) const { return screen.at(row).find(text) != std::string::npos; }
  };

  // `drives` such as "--drive A=IMG"; the clock is fixed.
  Run run(const std::string& program, const std::string& script, const std::string& drives,
          const std::string& clock = "2024-06-30 13:45:58") const {
    Run run;
    run.result =
        runZelut("--pc " + pcFolder() + " --clock \"" + clock + "\" " + drives + " --keys '" + script + "' " + program);
    run.screen = dumpLines(run.result.screen);
    return run;
  }
  // Replaces `from` by `to` in the PC's config.toml, made first by a run.
  void configure(const std::string& from, const std::string& to) const {
    if (!std::filesystem::exists(pc_.path() / "config.toml")) run("showdbt", "{Esc}", "");
    std::string text = fileBytes((pc_.path() / "config.toml").string());
    size_t at = text.find(from);
    if (at == std::string::npos) throw std::runtime_error("config.toml has no " + from);
    text.replace(at, from.size(), to);
    std::ofstream(pc_.path() / "config.toml", std::ios::trunc) << text;
  }
  std::string state() const {
    std::ifstream file(pc_.path() / "state.toml");
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
  }

 private:
  TempDir pc_;
  TempDir images_;
};

inline uint16_t wordAt(const std::string& bytes, size_t offset) {
  return static_cast<uint16_t>(static_cast<uint8_t>(bytes[offset]) | static_cast<uint8_t>(bytes[offset + 1]) << 8);
}

struct FreshDiskette {
  int sectorsPerTrack = 9;
  int cylinders = 40;
  const char* bytesFree = "362 496";
  const char* bootSector = kDdBootSector;
  uint8_t media = 0xFD;
  int sectorsPerFat = 2;
  int rootSectors = 7;
};
inline constexpr FreshDiskette kFreshDd{9, 40, "362 496", kDdBootSector, 0xFD, 2, 7};
inline constexpr FreshDiskette kFreshHd{15, 80, "1 213 952", kHdBootSector, 0xF9, 7, 14};

// The offset of the first byte in [from, to) of `bytes` that is not zero;
// `to` when there is none.
inline size_t firstNonZero(const std::string& bytes, size_t from, size_t to) {
  size_t at = bytes.find_first_not_of('\0', from);
  return at == std::string::npos || at > to ? to : at;
}

// The system area of a fresh diskette, byte by byte: the boot sector of the
// type, two FATs that hold only the media descriptor and FF FF, and a root
// directory whose one entry is the label "Formatted  " (28h) with its time
// and date.
inline void expectFreshSystemArea(const std::string& bytes, const FreshDiskette& fresh) {
  constexpr size_t kSector = 512;
  ASSERT_GE(bytes.size(), (1 + 2 * fresh.sectorsPerFat + fresh.rootSectors) * kSector);
  EXPECT_EQ(hexText(bytes.substr(0, kSector)), bootSectorHex(fresh.bootSector));
  for (int copy = 0; copy < 2; ++copy) {
    size_t fat = (1 + copy * fresh.sectorsPerFat) * kSector;
    EXPECT_EQ(hexText(bytes.substr(fat, 3)), hexText(std::string{char(fresh.media), '\xFF', '\xFF'}))
        << "FAT " << copy + 1;
    size_t end = fat + fresh.sectorsPerFat * kSector;
    EXPECT_EQ(firstNonZero(bytes, fat + 3, end), end) << "FAT " << copy + 1 << " holds a used cluster";
  }
  size_t root = (1 + 2 * fresh.sectorsPerFat) * kSector;
  EXPECT_EQ(bytes.substr(root, 12), "Formatted  \x28");
  EXPECT_EQ(firstNonZero(bytes, root + 12, root + 22), root + 22);
  EXPECT_EQ(firstNonZero(bytes, root + 26, root + 32), root + 32) << "the label has no cluster and no size";
  size_t end = root + fresh.rootSectors * kSector;
  EXPECT_EQ(firstNonZero(bytes, root + 32, end), end) << "a second root directory entry";
}

// What fsck.fat reports beyond its note that a DOS 3.3 boot sector has no
// label field (whatever the label); empty when the file system is sound.
inline std::string fsckComplaints(const std::string& image) {
  std::istringstream lines(shellOutput("fsck.fat -n '" + image + "'"));
  std::string complaints;
  for (std::string line; std::getline(lines, line);) {
    bool note =
        line.rfind("fsck.fat ", 0) == 0 ||
        (line.rfind("Volume label '", 0) == 0 && line.find("' stored in root directory and label '' stored in boot "
                                                           "sector and different.") != std::string::npos) ||
        line.find("Auto-copying volume label") != std::string::npos ||
        line.find("Leaving filesystem unchanged") != std::string::npos || line.find(" files, ") != std::string::npos ||
        line.empty();
    if (!note) complaints += line + "\n";
  }
  return complaints;
}

// Judges a freshly formatted diskette byte by byte, then with the FAT tools: sound, of the
// geometry, labelled "Formatted", empty, all space free, and a file
// written by mcopy reads back.
inline void expectFreshDiskette(const std::string& image, const FreshDiskette& fresh) {
  SCOPED_TRACE(image);
  expectFreshSystemArea(fileBytes(image), fresh);
  EXPECT_EQ(fsckComplaints(image), "");
  std::string info = shellOutput("minfo -i '" + image + "' ::");
  EXPECT_NE(info.find("sectors per track: " + std::to_string(fresh.sectorsPerTrack)), std::string::npos) << info;
  EXPECT_NE(info.find("heads: 2"), std::string::npos) << info;
  EXPECT_NE(info.find("cylinders: " + std::to_string(fresh.cylinders)), std::string::npos) << info;
  std::string dir = shellOutput("mdir -i '" + image + "' ::");
  EXPECT_NE(dir.find("Volume in drive : is Formatted"), std::string::npos) << dir;
  EXPECT_NE(dir.find("No files"), std::string::npos) << dir;
  EXPECT_NE(dir.find(std::string(fresh.bytesFree) + " bytes free"), std::string::npos) << dir;
  TempDir scratch;
  std::string text(5000, 'x');
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
  std::ofstream(scratch.path() / "in.txt", std::ios::binary) << text;
  int status = -1;
  shellOutput("mcopy -i '" + image + "' '" + (scratch.path() / "in.txt").string() + "' ::DATA.TXT", &status);
  EXPECT_EQ(status, 0);
  shellOutput("mcopy -i '" + image + "' ::DATA.TXT '" + (scratch.path() / "out.txt").string() + "'", &status);
  EXPECT_EQ(fileBytes((scratch.path() / "out.txt").string()), text);
  EXPECT_EQ(fsckComplaints(image), "");
}

}  // namespace zel::test
