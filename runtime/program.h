#pragma once
// Running a program: the main of every program executable, and the runner
// that tests use in-process.
#include <functional>
#include <string>
#include <string_view>

#include "base/suiteprogram.h"
#include "runtime/layer.h"
#include "runtime/services.h"

namespace zel {

using ProgramBody = std::function<void(Services&)>;

// Runs `body` until its exitProgram; returns the program's return code.
// Open files are closed and caches written on the way out.
int runProgram(Services& services, const ProgramBody& body);

// The entry of program `name`, started as `start` says: attaches to the
// parent's machine when started through EXEC (or `zelut run`), else boots
// the user's PC; its own EXEC starts the programs of `start.suite`; runs headless
// when the machine holds a key script, else on the terminal. Exit status:
// the return code; 3 when the key script ran out; 2 when there is no
// terminal to run on; 1 when the PC cannot be used. SIGXFSZ is ignored:
// past the file-size limit a write fails and DOS reports it.
int programMain(const ProgramStart& start, std::string_view name, const ProgramBody& body);

// The DOS command tail of a program started with `argv` (its name first):
// each argument after one blank, at most 126 characters, as DOS leaves it
// at PSP:0081h. A program started through EXEC has an empty one.
inline constexpr size_t kCommandTailBytes = 126;
std::string commandTail(const ProgramStart& start);

}  // namespace zel
