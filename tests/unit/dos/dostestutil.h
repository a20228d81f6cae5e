#pragma once
// Helpers for the DOS service tests: a headless PC with diskette images
// made and judged by the independent FAT tools, and the find data and FCB
// layouts the programs use.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "tests/support/testpc.h"
#include "tests/unit/fat/fattestutil.h"

namespace zel::dostest {

namespace fs = std::filesystem;
using fattest::fsckClean;
using fattest::mtools;
using fattest::quoted;
using fattest::run;

// An image file in a folder of its own, made by mkfs.fat and filled by mtools.
class Image {
 public:
  explicit Image(int sizeKb = 360, const std::string& name = "disk.img") : path_(dir_ / name) {
    fattest::makeImage(path_, sizeKb);
  }
  const fs::path& path() const { return path_; }
  const test::TempDir& dir() const { return dir_; }
  // Runs an mtools command on the image ("mcopy", "-a x ::X"); asserts success.
  void tool(const std::string& command, const std::string& arguments) const {
    auto result = mtools(command + " -i " + quoted(path_) + " " + arguments);
    ASSERT_EQ(result.exitCode, 0) << command << " " << arguments << ": " << result.output;
  }
  // A file with `contents` at `dosPath` ("SUB/NAME.TXT").
  void add(const std::string& dosPath, const std::string& contents = "data") const {
    fs::path source = dir_ / "source.tmp";
    std::ofstream(source, std::ios::binary) << contents;
    tool("mcopy", quoted(source) + " '::" + dosPath + "'");
  }
  void mkdir(const std::string& dosPath) const { tool("mmd", "'::" + dosPath + "'"); }
  // mattrib flags such as "+h" or "-a".
  void attrib(const std::string& flags, const std::string& dosPath) const {
    tool("mattrib", flags + " '::" + dosPath + "'");
  }
  void label(const std::string& text) const { tool("mlabel", "'::" + text + "'"); }
  // The bare names mdir lists in `dosDir` ("NAME.EXT", hidden ones too).
  std::set<std::string> names(const std::string& dosDir = "") const {
    auto result = mtools("mdir -a -b -i " + quoted(path_) + " '::" + dosDir + "'");
    std::set<std::string> listed;
    std::istringstream lines(result.output);
    for (std::string line; std::getline(lines, line);) {
      if (!line.empty() && line.back() == '/') line.pop_back();  // a directory
      std::string name = line.substr(line.find_last_of('/') + 1);
      if (!name.empty()) listed.insert(name);
    }
    return listed;
  }
  // What mdir shows of `dosDir`.
  std::string listing(const std::string& dosDir = "") const {
    return mtools("mdir -i " + quoted(path_) + " '::" + dosDir + "'").output;
  }
  std::string labelShown() const { return mtools("mlabel -s -i " + quoted(path_) + " ::").output; }
  std::string contents(const std::string& dosPath) const {
    auto bytes = fattest::mcopyOut(path_, dosPath, dir_);
    return {bytes.begin(), bytes.end()};
  }

 private:
  test::TempDir dir_;
  fs::path path_;
};

// Puts `image` into diskette drive `drive` (0 = A) as the drive bay does.
inline void insert(test::TestPc& pc, int drive, const fs::path& image, bool writeProtected = false) {
  DriveSlot& slot = pc.machine().drives[drive];
  std::snprintf(slot.mediaPath, sizeof slot.mediaPath, "%s", image.c_str());
  slot.writeProtected = writeProtected ? 1 : 0;
  ++slot.mediaChanges;
}

inline void eject(test::TestPc& pc, int drive) {
  pc.machine().drives[drive].mediaPath[0] = 0;
  ++pc.machine().drives[drive].mediaChanges;
}

// The find data of 4Eh/4Fh.
struct Found {
  uint8_t attributes = 0;
  uint16_t time = 0;
  uint16_t date = 0;
  uint32_t sizeBytes = 0;
  std::string name;
};

inline Found foundIn(const uint8_t* area) {
  Found found;
  found.attributes = area[21];
  found.time = static_cast<uint16_t>(area[22] | area[23] << 8);
  found.date = static_cast<uint16_t>(area[24] | area[25] << 8);
  found.sizeBytes = static_cast<uint32_t>(area[26] | area[27] << 8 | area[28] << 16 | area[29] << 24);
  found.name = reinterpret_cast<const char*>(area + 30);
  return found;
}

// Every entry a search reports, in order; `error` gets what ended it.
inline std::vector<Found> findAll(Dos& dos, const std::string& pattern, uint16_t attributes,
                                  DosError* error = nullptr) {
  std::array<uint8_t, 43> area{};
  dos.setTransferArea(area);
  std::vector<Found> found;
  DosStatus status = dos.findFirst(pattern.c_str(), attributes);
  while (status.ok()) {
    found.push_back(foundIn(area.data()));
    std::memset(area.data() + 30, ' ', 13);  // as the programs blank the name field
    status = dos.findNext();
  }
  if (error) *error = status.error;
  return found;
}

inline std::set<std::string> namesFound(Dos& dos, const std::string& pattern, uint16_t attributes) {
  std::set<std::string> names;
  for (const Found& found : findAll(dos, pattern, attributes)) names.insert(found.name);
  return names;
}

// A normal FCB (37 bytes) or an extended one (44 bytes) for the FCB
// functions; `name` is the 11-character field, blank padded.
inline std::vector<uint8_t> normalFcb(uint8_t drive, const std::string& name) {
  std::vector<uint8_t> fcb(37, 0);
  fcb[0] = drive;
  std::string field = (name + std::string(11, ' ')).substr(0, 11);
  std::memcpy(fcb.data() + 1, field.data(), 11);
  return fcb;
}

inline std::vector<uint8_t> extendedFcb(uint8_t attributes, uint8_t drive, const std::string& name) {
  std::vector<uint8_t> fcb(7, 0);
  fcb[0] = 0xFF;
  fcb[6] = attributes;
  std::vector<uint8_t> normal = normalFcb(drive, name);
  fcb.insert(fcb.end(), normal.begin(), normal.end());
  return fcb;
}

// The new name of a rename FCB, at 11h of its normal part.
inline void setNewName(std::vector<uint8_t>& fcb, const std::string& name) {
  size_t normal = fcb[0] == 0xFF ? 7 : 0;
  std::string field = (name + std::string(11, ' ')).substr(0, 11);
  std::memcpy(fcb.data() + normal + 0x11, field.data(), 11);
}

}  // namespace zel::dostest
