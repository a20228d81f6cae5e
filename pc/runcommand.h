#pragma once
// `zelut run`: one program on a PC, on the terminal or headless.
#include <optional>
#include <string>
#include <vector>

namespace zel {

struct RunOptions {
  std::string pcDirectory;
  std::vector<std::string> drives;  // "X=PATH[:ro]"
  bool force = false;               // files that are no diskette images taken as diskettes all the same
  std::string clock;                // "YYYY-MM-DD HH:MM:SS"; empty: the host clock
  std::optional<std::string> keys;  // a key script: headless
  std::string screenFile;
  std::string attrsFile;
  std::string pngFile;
  std::optional<std::string> aspect;  // the picture's, "square" or "4:3"; nothing: the PC's setting
  std::string recordFile;             // a terminal run's keys and drive bay changes, written as a key script
  std::string program;
  std::vector<std::string> arguments;
};

// Exit status: the program's return code; 3 when the key script ran out;
// 2 for a usage error; 1 when the PC or the program could not be run.
int runCommand(const RunOptions& options);

}  // namespace zel
