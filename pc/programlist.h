#pragma once
// The suite's programs as `zelut programs` and `zelut run --list` show
// them, and their names for the command line's suggestions.
#include <string>
#include <vector>

namespace zel {

// The launcher and the utilities, in the order of their menu codes.
std::vector<std::string> suiteProgramNames();

// One line a program on stdout: its name, its code in the default menu and
// what it does. Exit status 0.
int programsCommand();

}  // namespace zel
