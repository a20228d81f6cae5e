#pragma once
// The screen as text, for headless runs: 25 rows of 80 characters in UTF-8
// (code page 437 glyphs), and the attributes as 25 rows of 80 two-digit
// hex values; or as a picture.
#include <string>

#include "runtime/platform/internals.h"
#include "runtime/platform/machine/machine.h"
#include "runtime/platform/session/pcconfig.h"

namespace zel {

std::string screenText(const MachineState& machine);
std::string screenAttributes(const MachineState& machine);

// The files a headless run leaves of its final screen; an empty name: none.
struct ScreenFiles {
  std::string text;        // screenText
  std::string attributes;  // screenAttributes
  std::string picture;     // a PNG (screenshot.h)
  PictureSettings pictureSettings;
};

// Writes the files named; returns what the picture's font lacks (empty
// when nothing). Throws std::runtime_error when one cannot be written.
[[nodiscard]] std::string writeScreenFiles(const MachineState& machine, const ScreenFiles& files);

}  // namespace zel
