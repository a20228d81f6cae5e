#include "runtime/context.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

#include "runtime/console.h"
#include "runtime/services.h"

namespace zel {
namespace {

constexpr char kSubsystemPathError[] = " <= current directory path error =>  \r\n\n";

struct PathErrorEntry {
  std::string_view program;
  std::string_view message;
};

constexpr PathErrorEntry kPathErrors[] = {
    {"bkhdisk", kSubsystemPathError},
    {"bkdir", kSubsystemPathError},
    {"filecm", kSubsystemPathError},
    {"bklarge", kSubsystemPathError},
    {"txtconv", kSubsystemPathError},
    {"rslarge", kSubsystemPathError},
    {"recedit", " <= current directory path error =>  "},
    {"qdir", "<=== current directory path error ===>  \r\n\n"},
    {"lpany", "* current directory path error *"},
    {"lptext", "* current directory path error *"},
    {"showbpb", "*  current directory path error * "},
    {"vollabel", "*  current directory path error   \r\n\n"},
};

constexpr int kRootPrefixBytes = 3;  // "X:\"

}  // namespace

std::string_view pathErrorMessage(std::string_view program) {
  for (const PathErrorEntry& entry : kPathErrors)
    if (entry.program == program) return entry.message;
  throw std::out_of_range("no directory context for " + std::string(program));
}

// Before the first save the start path is "c:\" and blanks.
DirectoryContext::DirectoryContext(Services& pc, Console& console, std::string_view program)
    : pc_(pc), console_(console), pathError_(pathErrorMessage(program)) {
  startPath_.fill(' ');
  std::memcpy(startPath_.data(), "c:\\", kRootPrefixBytes);
  startPath_.back() = '\0';
}

void DirectoryContext::saveDirectory() {
  DosServices& dos = pc_.dos();
  startDrive_ = dos.currentDrive();
  startPath_[0] = static_cast<char>('A' + startDrive_);
  workArea_.fill('\0');
  if (!dos.currentDirectory(static_cast<uint8_t>(startDrive_ + 1), workArea_).ok()) {
    console_.writeText("\r\n\n");
    console_.writeText(std::string(pathError_).c_str());
    return;
  }
  std::fill(startPath_.begin() + kRootPrefixBytes, startPath_.end(), '\0');
  startPath_[1] = ':';
  startPath_[2] = '\\';
  // The work area always ends in a NUL within its 64 bytes.
  workArea_.back() = '\0';
  std::strcpy(startPath_.data() + kRootPrefixBytes, workArea_.data());
}

void DirectoryContext::restoreDirectory() {
  DosServices& dos = pc_.dos();
  dos.selectDrive(startDrive_);
  dos.changeDirectory(startPath_.data()).ignore();  // the program ends either way; its rules look at neither
}

bool namesOnePlace(Services& pc, uint8_t firstDrive, const char* first, uint8_t secondDrive, const char* second) {
  if (firstDrive == secondDrive && std::strcmp(first, second) == 0) return true;
  DosServices& dos = pc.dos();
  std::array<char, kTrueNameBytes> firstName{}, secondName{};
  dos.selectDrive(firstDrive);
  bool firstKnown = dos.trueName(first, firstName).ok();
  dos.selectDrive(secondDrive);
  bool secondKnown = dos.trueName(second, secondName).ok();
  return firstKnown && secondKnown && firstName == secondName;
}

}  // namespace zel
