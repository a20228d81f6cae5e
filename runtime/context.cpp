#include "runtime/context.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "runtime/console.h"
#include "runtime/services.h"

namespace zel {
namespace {

constexpr int kRootPrefixBytes = 3;  // "X:\"

}  // namespace

// Before the first save the start path is "c:\" and blanks.
DirectoryContext::DirectoryContext(Services& pc, Console& console, const DirectoryContextVariant& variant)
    : pc_(pc), console_(console), variant_(variant) {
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
    console_.writeText(std::string(variant_.pathError).c_str());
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
  // Both calls are needed: changing the directory of a named drive does not make that drive
  // current.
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
