#pragma once
// What a kill -9 may leave on a FAT image, judged by fsck.fat -n: the tests
// that kill a writer at many points (ZELUT_KILL_AFTER_WRITES, see
// runtime/platform/volume/fat/blockdevice.h) share this judgement.
//
// Allowed: lost clusters (allocated, referenced by no entry: fsck.fat
// "Reclaimed" them, or cuts a chain that runs past its file's size), FAT
// copies that differ (the kill fell between the copies: fsck.fat uses the
// first, and each copy is judged on its own) and, where a program writes
// labels, a boot-sector label behind the root directory's. Anything else is
// damage: an entry on a free cluster ("Contains a free cluster"), a file
// longer than its chain, a cross-link, a bad or looping chain, a broken
// directory.
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace zel::killpoints {

// Output (stdout and stderr) and exit status of a shell command, with the
// mtools environment set.
inline std::string shell(const std::string& command, int* status = nullptr) {
  std::string full = "MTOOLS_NO_VFAT=1 MTOOLS_SKIP_CHECK=1 " + command + " 2>&1";
  std::string output;
  FILE* pipe = ::popen(full.c_str(), "r");
  if (!pipe) return output;
  char chunk[4096];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) output.append(chunk, n);
  int result = ::pclose(pipe);
  if (status) *status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
  return output;
}

inline std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

// The lines of fsck.fat -n output that are damage; empty when there is none.
inline std::string damageIn(const std::string& output, bool labelsMayDiffer) {
  static const std::regex kOverlong(R"(  File size is \d+ bytes, cluster chain length is > \d+ bytes\.)");
  static const std::regex kTruncating(R"(  Truncating file to \d+ bytes\.)");
  static const std::regex kLabels(
      R"(Volume label '.*' stored in root directory and label '.*' stored in boot sector and different\.)"
      R"(|There is no label in boot sector, but there is volume label '.*' stored in root directory)");
  std::vector<std::string> lines;
  std::istringstream stream(output);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  std::string damage;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    auto startsWith = [&](const char* prefix) { return line.rfind(prefix, 0) == 0; };
    if (line.empty() || startsWith("fsck.fat ") || startsWith("Leaving filesystem unchanged.") ||
        startsWith("Reclaimed ") || startsWith("FATs differ but appear to be intact.") ||
        line == "  Using first FAT." || line.find(" files, ") != std::string::npos) {
      continue;
    }
    // A chain longer than the file's size: its tail is lost clusters.
    if (startsWith("/") && i + 2 < lines.size() && std::regex_match(lines[i + 1], kOverlong) &&
        std::regex_match(lines[i + 2], kTruncating)) {
      i += 2;
      continue;
    }
    if (labelsMayDiffer && std::regex_match(line, kLabels) && i + 1 < lines.size() &&
        lines[i + 1] == "  Auto-copying volume label from root directory to boot sector.") {
      i += 1;
      continue;
    }
    damage += line + "\n";
  }
  return damage;
}

inline std::string readAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What is wrong with `image` after a kill: fsck.fat damage in it and in a
// copy of it whose first FAT is its second one (fsck.fat reads the first
// only), and a failed `mdir -/`. Empty when nothing is.
inline std::string judgeImage(const std::filesystem::path& image, bool labelsMayDiffer = false) {
  std::string problems;
  std::string output = shell("fsck.fat -n " + quoted(image));
  if (std::string damage = damageIn(output, labelsMayDiffer); !damage.empty()) {
    problems += "fsck.fat -n:\n" + output;
  }
  std::string bytes = readAll(image);
  if (bytes.size() >= 512) {
    auto u16 = [&](size_t at) { return static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8; };
    size_t reserved = u16(0x0E), perFat = u16(0x16), fats = static_cast<uint8_t>(bytes[0x10]);
    size_t first = reserved * 512, size = perFat * 512;
    if (fats >= 2 && first + 2 * size <= bytes.size()) {
      std::string second = bytes;
      second.replace(first, size, bytes, first + size, size);
      std::filesystem::path copy = image.string() + ".fat2";
      std::ofstream(copy, std::ios::binary) << second;
      std::string output2 = shell("fsck.fat -n " + quoted(copy));
      if (std::string damage = damageIn(output2, labelsMayDiffer); !damage.empty()) {
        problems += "fsck.fat -n, second FAT:\n" + output2;
      }
      std::filesystem::remove(copy);
    }
  }
  int status = -1;
  std::string listing = shell("mdir -/ -a -i " + quoted(image) + " ::", &status);
  if (status != 0) {
    // mdir -/ fails on an empty root; mdir lists it as "No files".
    std::string root = shell("mdir -a -i " + quoted(image) + " ::", &status);
    if (status != 0 || root.find("No files") == std::string::npos) problems += "mdir -/:\n" + listing;
  }
  return problems;
}

}  // namespace zel::killpoints
