#pragma once
// Archive files of a 360 KB diskette for the program tests: a TeleDisk file
// made by the tests' own writer from a raw image's sectors.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "tests/support/td0writer.h"

namespace zel::test {

// The 360 KB raw image `raw` as a TeleDisk file at `path`, plain or with
// advanced compression, with `comment` when it is not empty.
inline void writeTeleDisk(const std::filesystem::path& path, const std::string& raw, bool compressed,
                          const std::string& comment = "") {
  td0::Image image;
  image.advanced = compressed;
  if (!comment.empty()) image.comment = comment;
  image.tracks = td0::tracksOfRaw(std::span(reinterpret_cast<const uint8_t*>(raw.data()), raw.size()), 40, 2, 9);
  std::vector<uint8_t> bytes = td0::write(image);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::ssize(bytes));
}

}  // namespace zel::test
