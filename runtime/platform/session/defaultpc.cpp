#include "runtime/platform/session/defaultpc.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "runtime/platform/atomicfile.h"

namespace zel {
namespace fs = std::filesystem;
namespace {

constexpr int kRecordBytes = 14;
constexpr int kNameField = 11;
constexpr char kScriptStart[] = "#!/bin/sh\nexec '";

// The list screen writes the menu from row 2; with the entry prompt after
// it the text keeps within row 23, so that nothing scrolls.
constexpr const char* kMenuLines = R"(                  ZEL Utilities - type the code of a utility
   Diskette format                          Backup and restore
     01  format a 360 KB diskette             13  back up the hard disk
     02  auto format 360 KB diskettes         14  back up a directory
     03  format a DD or HD diskette           15  back up large files
                                              16  restore a large file
   Diskette copy and compare
     04  copy diskettes                     File utilities
     05  compare two diskettes                17  copy or move a file
     06  format and copy a diskette           18  copy and convert a text file
                                              19  list or print a text file
   Disk information                           20  list or print any file
     07  show the BIOS parameter block        21  edit the records of a file
     08  show the disk base table
     09  quick directory list
                                            drive bay: press F12
   Small tools
     10  show key values
     11  create or change a volume label
     12  erase all files on A: or B:)";

// `text` in single quotes for sh: a quote inside becomes '\''.
std::string quoted(const std::string& text) {
  std::string result;
  for (char c : text) result += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return result;
}

std::string placeholder(std::string_view program) { return "zelut: " + std::string(program) + " is not built yet\n"; }

bool isOwnEntry(const std::string& contents, std::string_view program) {
  if (contents == placeholder(program)) return true;
  std::string ending(1, '/');  // appends: GCC 12 warns falsely on "/" + string
  ending.append(program).append("'\n");
  return contents.rfind(kScriptStart, 0) == 0 && contents.size() > ending.size() &&
         contents.compare(contents.size() - ending.size(), ending.size(), ending) == 0 &&
         contents.find('\n', sizeof kScriptStart - 1) == contents.size() - 1;
}

// Replaces `path` by a file holding `contents` with `mode`, whole, so that
// no reader sees half an entry. Throws std::runtime_error saying what failed;
// the old file is then as it was.
void writeAtomically(const fs::path& path, const std::string& contents, mode_t mode) {
  FileWriteResult written = writeFileAtomically(path.string(), contents, {.mode = mode});
  if (!written.ok()) throw std::runtime_error(written.message(path.string()));
}

// Makes `path` unless it exists; a file another process makes at the same
// moment is kept.
void writeIfMissing(const fs::path& path, const std::string& contents) {
  std::error_code error;
  if (fs::exists(path, error)) return;
  FileWriteResult made = writeFileAtomically(path.string(), contents, {.keepExisting = true});
  if (!made.ok() && !made.keptExisting()) throw std::runtime_error(made.message(path.string()));
}

}  // namespace

std::string defaultMenuText() {
  std::string text;
  for (const char* c = kMenuLines; *c; ++c) text += *c == '\n' ? std::string("\r\n") : std::string(1, *c);
  return text + "\r\n";
}

std::string defaultProgramTable() {
  std::string table;
  for (size_t index = 0; index < kUtilityNames.size(); ++index) {
    std::string record(kRecordBytes, '\0');
    record[0] = char('0' + (index + 1) / 10);
    record[1] = char('0' + (index + 1) % 10);
    record[2] = ' ';
    record.replace(3, kUtilityNames[index].size(), kUtilityNames[index]);
    table += record;
  }
  std::string end(kRecordBytes, '\0');
  end.replace(0, 3, "99 ");
  static_assert(kNameField + 3 == kRecordBytes);
  return table + end;
}

std::string entryScript(const std::string& programDirectory, std::string_view program) {
  return std::string(kScriptStart) + quoted(programDirectory + "/" + std::string(program)) + "'\n";
}

void writeMenuFiles(const std::string& driveFolder) {
  writeIfMissing(fs::path(driveFolder) / "zelut.mnu", defaultMenuText());
  writeIfMissing(fs::path(driveFolder) / "zelut.tbl", defaultProgramTable());
}

void repairEntries(const std::string& driveFolder, const std::string& programDirectory) {
  for (std::string_view program : kUtilityNames) {
    fs::path entry = fs::path(driveFolder) / std::string(program);
    std::error_code error;
    bool exists = fs::exists(entry, error);
    std::string contents = exists ? readWhole(entry) : std::string();
    if (exists && !isOwnEntry(contents, program)) continue;
    bool built = ::access((programDirectory + "/" + std::string(program)).c_str(), X_OK) == 0;
    std::string wanted = built ? entryScript(programDirectory, program) : placeholder(program);
    if (exists && contents == wanted) continue;
    writeAtomically(entry, wanted, built ? 0755 : 0644);
  }
}

std::string readWhole(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

std::string executableDirectory() {
  std::error_code error;
  fs::path self = fs::read_symlink("/proc/self/exe", error);
  return error ? std::string(".") : self.parent_path().string();
}

}  // namespace zel
