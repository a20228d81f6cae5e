/*
 * Builds FAT12 floppy images in a temporary directory by running command-line FAT tools through
 * the shell. Calls that change the image go through mtools(), which turns a non-zero exit status
 * into an exception, while rootNames() and rawLabel() skip the tools and decode the directory from
 * the raw bytes. No content is cached, so a query made after a program ran on the image sees what
 * that program wrote.
 */
#include "tests/programs/diskette.h"

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace zel::test {
namespace fs = std::filesystem;
namespace {

// mkfs.fat on 360 KB: 1 reserved sector, two FATs of 2 sectors, 112 root
// entries.
constexpr long kRootDirectoryOffset = 5 * 512;
// 112 entries of 32 bytes fill 7 sectors, so the data area begins at sector 5 + 7 = 12.
constexpr int kRootEntries = 112;
constexpr int kEntryBytes = 32;
constexpr uint8_t kVolumeLabel = 0x08;

std::string quoted(const std::string& text) { return "'" + text + "'"; }

}  // namespace

std::string shellOutput(const std::string& command, int* status) {
  std::string full = "MTOOLS_NO_VFAT=1 MTOOLS_SKIP_CHECK=1 " + command + " 2>&1";
  FILE* pipe = popen(full.c_str(), "r");
  if (!pipe) throw std::runtime_error("cannot run " + command);
  std::string output;
  char chunk[4096];
  // Appending by count keeps NUL bytes, which a binary file copied to standard output may hold.
  for (size_t count; (count = std::fread(chunk, 1, sizeof(chunk), pipe)) > 0;) output.append(chunk, count);
  int result = pclose(pipe);
  // A command ended by a signal has no exit status and gives -1, which the callers here treat as
  // failure.
  if (status) *status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
  return output;
}

std::vector<std::string> dumpLines(const std::string& text) {
  std::vector<std::string> rows;
  std::istringstream stream(text);
  for (std::string row; std::getline(stream, row);) rows.push_back(row);
  return rows;
}

// image_ is built from dir_, so dir_ has to stay declared first in the class.
Diskette::Diskette(const std::string& label) : image_(dir_.path() / "disk.img") {
  std::string command = "mkfs.fat -C " + quoted(image_.string()) + " 360";
  if (!label.empty()) command = "mkfs.fat -n " + quoted(label) + " -C " + quoted(image_.string()) + " 360";
  int status = -1;
  std::string output = shellOutput(command, &status);
  if (status != 0) throw std::runtime_error("mkfs.fat: " + output);
}

void Diskette::mtools(const std::string& command) const {
  int status = -1;
  std::string output = shellOutput(command, &status);
  if (status != 0) throw std::runtime_error(command + ": " + output);
}

void Diskette::addFile(const std::string& dosPath, const std::string& contents) {
  fs::path source = dir_.path() / "source";
  // The temporary stream closes at the end of this statement, so the contents are written out
  // before mcopy reads them.
  std::ofstream(source, std::ios::binary) << contents;
  mtools("mcopy -o -i " + quoted(image_.string()) + " " + quoted(source.string()) + " " + quoted("::" + dosPath));
}

void Diskette::addHiddenFile(const std::string& dosPath) {
  addFile(dosPath);
  mtools("mattrib -i " + quoted(image_.string()) + " +h " + quoted("::" + dosPath));
}

void Diskette::addDirectory(const std::string& dosPath) {
  mtools("mmd -i " + quoted(image_.string()) + " " + quoted("::" + dosPath));
}

std::vector<std::string> Diskette::rootNames() const {
  std::vector<std::string> names;
  std::string raw = bytes();
  for (int index = 0; index < kRootEntries; ++index) {
    std::string entry = raw.substr(kRootDirectoryOffset + index * kEntryBytes, kEntryBytes);
    auto first = static_cast<uint8_t>(entry[0]);
    if (first == 0x00) break;
    // A long-name entry has attribute 0Fh, which includes the label bit, so this test drops it
    // too.
    if (first == 0xE5 || (static_cast<uint8_t>(entry[11]) & kVolumeLabel)) continue;
    names.push_back(entry.substr(0, 8) + " " + entry.substr(8, 3));
  }
  return names;
}

std::string Diskette::rawLabel() const {
  std::string raw = bytes();
  for (int index = 0; index < kRootEntries; ++index) {
    std::string entry = raw.substr(kRootDirectoryOffset + index * kEntryBytes, kEntryBytes);
    auto first = static_cast<uint8_t>(entry[0]);
    if (first == 0x00) break;
    // The mask ignores the archive bit, so 28h still counts as a label, while a long-name entry's
    // 0Fh does not.
    if (first != 0xE5 && (static_cast<uint8_t>(entry[11]) & 0x1F) == kVolumeLabel) return entry.substr(0, 11);
  }
  return "";
}

std::string Diskette::mlabelShow() const { return shellOutput("mlabel -s -i " + quoted(image_.string()) + " ::"); }

bool Diskette::fsckClean(std::string* report) const {
  int status = -1;
  std::string output = shellOutput("fsck.fat -n " + quoted(image_.string()), &status);
  if (report) *report = output;
  return status == 0;
}

std::string Diskette::bytes() const {
  std::ifstream file(image_, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

}  // namespace zel::test
