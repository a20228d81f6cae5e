#pragma once
// A headless PC with diskette images in a temporary folder.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/testpc.h"

namespace zel::test {

class DisketteFixture {
 public:
  DisketteFixture() { insert(0, "a.img"); }
  // Puts image `name` of the folder into `drive` (0 = A).
  void insert(int drive, const std::string& name, bool writeProtected = false) {
    DriveSlot& slot = pc.machine().drives[drive];
    std::snprintf(slot.mediaPath, sizeof(slot.mediaPath), "%s", path(name).c_str());
    slot.writeProtected = writeProtected ? 1 : 0;
    ++slot.mediaChanges;
  }
  std::string path(const std::string& name) const { return (folder.path() / name).string(); }
  std::string bytes(const std::string& name) const {
    std::ifstream file(path(name), std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
  }
  uintmax_t size(const std::string& name) const {
    std::error_code error;
    uintmax_t bytes = std::filesystem::file_size(path(name), error);
    return error ? 0 : bytes;
  }
  bool exists(const std::string& name) const { return std::filesystem::exists(path(name)); }

  TempDir folder;
  TestPc pc;
};

}  // namespace zel::test
