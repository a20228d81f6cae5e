#pragma once
// The programs one executable holds, chosen by name (argv[0]): the host
// command and the suite's programs are parts of one binary, and DOS EXEC
// starts a program of the suite in a child of the executable already
// loaded, without a new one.
#include <span>
#include <string_view>

namespace zel {

struct SuiteProgram;

// How a program of the executable starts: its arguments (argv[0] its name)
// and the suite's programs, which its EXEC can start.
struct ProgramStart {
  int argc = 0;
  char** argv = nullptr;
  std::span<const SuiteProgram> suite;
  // Called in the process of `zelut run` itself, which owns the run: the
  // program does not end with that process's parent, as a child does.
  bool ownsRun = false;
};

// A program of the executable: its name, its entry, which returns the
// process's exit status, and what it does in one line.
struct SuiteProgram {
  std::string_view name;
  int (*entry)(const ProgramStart& start);
  std::string_view summary;
};

// The program of `suite` named `name`; nullptr when it has none.
inline const SuiteProgram* findSuiteProgram(std::span<const SuiteProgram> suite, std::string_view name) {
  for (const SuiteProgram& program : suite)
    if (program.name == name) return &program;
  return nullptr;
}

}  // namespace zel
