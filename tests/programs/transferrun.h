#pragma once
// Runs of the file transfer programs (filecm, txtconv, bklarge, rslarge)
// headless through `zelut run`, on host folders for drives C and D and on
// diskette images made and read by mtools.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/programs/diskette.h"
#include "tests/support/testpc.h"

namespace zel::test {

// Deterministic bytes that differ from block to block.
inline std::string patternBytes(size_t count, unsigned seed) {
  std::string bytes(count, '\0');
  for (size_t index = 0; index < count; ++index) {
    seed = seed * 1103515245u + 12345u;
    bytes[index] = static_cast<char>(seed >> 16);
  }
  return bytes;
}

// The bytes of `dosName` on `image`, read by mcopy; `found` false when
// mcopy finds no such file.
inline std::string imageFile(const std::filesystem::path& image, const std::string& dosName, bool* found = nullptr) {
  TempDir out;
  int status = -1;
  shellOutput("mcopy -n -i '" + image.string() + "' '::" + dosName + "' '" + out.at("file") + "'", &status);
  if (found) *found = status == 0;
  return out.read("file");
}

// What mdir says of `dosName` (NAME.EXT) on `image`: its line, with size,
// date and time; empty when mdir does not list it.
inline std::string mdirLine(const std::filesystem::path& image, const std::string& dosName) {
  size_t dot = dosName.find('.');
  std::string base = dosName.substr(0, dot), extension = dot == std::string::npos ? "" : dosName.substr(dot + 1);
  std::string start = base + std::string(9 - base.size(), ' ') + extension;
  for (const std::string& line : dumpLines(shellOutput("mdir -i '" + image.string() + "' ::")))
    if (line.rfind(start, 0) == 0) return line;
  return "";
}

// Free bytes of `image`, as mdir reports them ("362 496 bytes free").
inline long freeBytes(const std::filesystem::path& image) {
  for (const std::string& line : dumpLines(shellOutput("mdir -i '" + image.string() + "' ::"))) {
    size_t at = line.find(" bytes free");
    if (at == std::string::npos) continue;
    std::string digits;
    for (char c : line.substr(0, at))
      if (c >= '0' && c <= '9') digits += c;
    return digits.empty() ? -1 : std::stol(digits);
  }
  return -1;
}

struct TransferOutput {
  RunResult result;
  std::vector<std::string> screen;
  bool screenHas(const std::string& text) const {
    for (const std::string& row : screen)
      if (row.find(text) != std::string::npos) return true;
    return false;
  }
  // The first row holding `text`; -1 when none does.
  int rowOf(const std::string& text) const {
    for (size_t row = 0; row < screen.size(); ++row)
      if (screen[row].find(text) != std::string::npos) return static_cast<int>(row);
    return -1;
  }
  std::string dump() const { return result.screen + result.errors; }
};

// One PC for the runs of a test, with host folders for C and D.
class TransferBench {
 public:
  TempDir c, d;
  // `options` such as "--drive A=IMG"; `program` may carry its command tail.
  TransferOutput run(const std::string& program, const std::string& script, const std::string& options = "") const {
    TransferOutput run;
    run.result =
        runZelut("--pc " + pc_.path().string() + " --clock \"2001-02-03 04:05:06\" --drive C=" + c.path().string() +
                 " --drive D=" + d.path().string() + " " + options + " --keys '" + script + "' " + program);
    run.screen = dumpLines(run.result.screen);
    return run;
  }
  void configure(const std::string& text) const { std::ofstream(pc_.path() / "config.toml") << text; }
  // What the PC's printer file holds.
  std::string printed() const { return pc_.read("lpt1.prn"); }

 private:
  TempDir pc_;
};

}  // namespace zel::test
