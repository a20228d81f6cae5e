#include "runtime/platform/screendump.h"

#include <stdexcept>

#include "runtime/platform/hostio/useroutput.h"
#include "runtime/platform/pc.h"
#include "runtime/platform/screenshot.h"
#include "runtime/platform/terminal/cp437.h"

namespace zel {

std::string screenText(const MachineState& machine) {
  std::string text;
  for (int row = 0; row < kScreenRows; ++row) {
    for (int column = 0; column < kScreenColumns; ++column)
      text += cp437Utf8(machine.textMemory[(row * kScreenColumns + column) * 2]);
    text += '\n';
  }
  return text;
}

std::string screenAttributes(const MachineState& machine) {
  std::string text;
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (int row = 0; row < kScreenRows; ++row) {
    for (int column = 0; column < kScreenColumns; ++column) {
      uint8_t attribute = machine.textMemory[(row * kScreenColumns + column) * 2 + 1];
      text += kHex[attribute >> 4];
      text += kHex[attribute & 0x0F];
    }
    text += '\n';
  }
  return text;
}

namespace {

void writeFile(const std::string& path, const std::string& contents) {
  if (path.empty()) return;
  FileWriteResult written = writeUserFile(path, contents);
  if (!written.ok()) throw std::runtime_error(written.message(path));
}

}  // namespace

// A dump nobody asked for is not made.
std::string writeScreenFiles(const MachineState& machine, const ScreenFiles& files) {
  if (!files.text.empty()) writeFile(files.text, screenText(machine));
  if (!files.attributes.empty()) writeFile(files.attributes, screenAttributes(machine));
  if (files.picture.empty()) return "";
  return writeScreenPng(screenViewOf(machine), files.pictureSettings, files.picture);
}

}  // namespace zel
