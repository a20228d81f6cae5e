#include "runtime/platform/session/defaultpc.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "runtime/platform/hostio/atomicfile.h"

namespace zel {
namespace fs = std::filesystem;
namespace {

constexpr int kRecordBytes = 14;
constexpr int kNameField = 11;
constexpr char kScriptStart[] = "#!/bin/sh\nexec '";

std::string placeholder(std::string_view program) { return "zelut: " + std::string(program) + " is not built yet\n"; }

bool isOwnEntry(const std::string& contents, std::string_view program) {
  if (contents == placeholder(program)) return true;
  std::string ending(1, '/');  // appends: GCC 12 warns falsely on "/" + string
  ending.append(program).append("'\n");
  return contents.rfind(kScriptStart, 0) == 0 && contents.size() > ending.size() &&
         contents.compare(contents.size() - ending.size(), ending.size(), ending) == 0 &&
         contents.find('\n', sizeof kScriptStart - 1) == contents.size() - 1;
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

std::string defaultPcFilesDirectory() {
  fs::path self = executableDirectory();
  for (const char* relative : {ZELUT_BIN_TO_DATA, ZELUT_PROGRAMS_TO_DATA}) {
    fs::path candidate = (self / relative / "pc").lexically_normal();
    std::error_code error;
    if (fs::is_regular_file(candidate / "config.toml", error)) return candidate.string();
  }
  return {};
}

std::string defaultPcFile(const std::string& name) {
  std::string directory = defaultPcFilesDirectory();
  if (directory.empty())
    throw std::runtime_error("the default PC's files are missing: no " ZELUT_BIN_TO_DATA "/pc beside " +
                             executableDirectory() + " (is the installation whole?)");
  fs::path path = fs::path(directory) / name;
  std::ifstream file(path, std::ios::binary);
  std::ostringstream contents;
  contents << file.rdbuf();
  if (!file) throw std::runtime_error("cannot read the default PC's file " + path.string());
  return contents.str();
}

void writeMenuFiles(const std::string& driveFolder) {
  for (const char* name : {"zelut.mnu", "zelut.tbl"}) {
    fs::path path = fs::path(driveFolder) / name;
    std::error_code error;
    if (!fs::exists(path, error)) writeIfMissing(path, defaultPcFile(name));
  }
}

void removeOldEntries(const std::string& driveFolder) {
  for (std::string_view program : kUtilityNames) {
    fs::path entry = fs::path(driveFolder) / std::string(program);
    std::error_code error;
    if (!fs::is_regular_file(fs::symlink_status(entry, error)) || !isOwnEntry(readWhole(entry), program)) continue;
    if (!fs::remove(entry, error) && error)
      throw std::runtime_error("cannot remove " + entry.string() + ": " + error.message());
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

std::string programDirectory() {
  std::string self = executableDirectory();
  if (::access((self + "/utilmenu").c_str(), X_OK) == 0) return self;
  return (fs::path(self) / ZELUT_BIN_TO_PROGRAMS).lexically_normal().string();
}

}  // namespace zel
