#pragma once
// The screen as text, for headless runs: 25 rows of 80 characters in UTF-8
// (code page 437 glyphs), and the attributes as 25 rows of 80 two-digit
// hex values.
#include <string>

#include "runtime/platform/internals.h"
#include "runtime/platform/machine.h"

namespace zel {

std::string screenText(const MachineState& machine);
std::string screenAttributes(const MachineState& machine);

// Writes the screen's text and attributes to the files named (an empty name
// writes nothing). Throws std::runtime_error when a file cannot be written.
void writeScreenFiles(const MachineState& machine, const std::string& textFile, const std::string& attributesFile);

}  // namespace zel
