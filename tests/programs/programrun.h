#pragma once
// A program run headless through `zelut run` on a fresh PC, with the
// screen and attribute dumps split into rows.
#include <string>
#include <vector>

#include "tests/programs/diskette.h"
#include "tests/support/testpc.h"

namespace zel::test {

struct ProgramRun {
  RunResult result;
  std::vector<std::string> screen;

  // `options` go before the key script (e.g. "--drive A=IMG").
  ProgramRun(const std::string& program, const std::string& script, const std::string& options = "") {
    TempDir pc;
    result = runZelut("--pc " + pc.path().string() + " --clock \"2001-02-03 04:05:06\" " + options + " --keys '" +
                      script + "' " + program);
    screen = dumpLines(result.screen);
  }
  // `count` characters from `column` (1 to 78) of a row whose only
  // multi-byte character is the frame's "│" at column 0.
  std::string at(int row, int column, size_t count) const {
    const std::string& line = screen.at(row);
    size_t offset = static_cast<size_t>(column) + 2;
    return offset < line.size() ? line.substr(offset, count) : std::string();
  }
};

}  // namespace zel::test
