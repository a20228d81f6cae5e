/*
 * Lists the suite's programs, as a printed table or as bare names, the launcher first and then
 * kUtilityNames in array order, which also fixes the codes.
 */
#include "pc/programlist.h"

#include <cstdio>

#include "pc/programs.h"
#include "programs/suite.h"

namespace zel {
namespace {

constexpr const char* kNotBuilt = "(this build does not have it yet)";

// A name without an entry in the suite's table still gets its line, with kNotBuilt as the summary.
std::string_view summaryOf(std::string_view name) {
  const SuiteProgram* program = findSuiteProgram(suitePrograms(), name);
  return program ? program->summary : kNotBuilt;
}

void printProgram(std::string_view name, const std::string& code) {
  std::string_view summary = summaryOf(name);
  // A string_view need not end in a null, so the precision bounds each read; `*` takes an int.
  std::printf("%-10.*s%-6s%.*s\n", int(name.size()), name.data(), code.c_str(), int(summary.size()), summary.data());
}

}  // namespace

std::vector<std::string> suiteProgramNames() {
  std::vector<std::string> names{std::string(kLauncherName)};
  for (std::string_view name : kUtilityNames) names.emplace_back(name);
  return names;
}

int programsCommand() {
  std::printf("%-10s%-6s%s\n", "PROGRAM", "MENU", "WHAT IT DOES");
  printProgram(kLauncherName, "");
  for (size_t index = 0; index < kUtilityNames.size(); ++index) {
    // Index 0 gives "01"; three digits and the null still fit, a fourth would be cut.
    char code[4];
    std::snprintf(code, sizeof code, "%02zu", index + 1);
    printProgram(kUtilityNames[index], code);
  }
  return 0;
}

}  // namespace zel
