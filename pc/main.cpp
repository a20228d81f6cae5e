// The one executable of the suite: started as `zelut` (or under any name
// that is none of the programs) it is the host command; started under the
// name of one of the suite's programs (a link to it), it is that program.
#include <string_view>

#include "pc/zelutcommand.h"
#include "programs/suite.h"

int main(int argc, char** argv) {
  std::string_view name = argc > 0 && argv[0] ? argv[0] : "zelut";
  if (size_t slash = name.rfind('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
  if (const zel::SuiteProgram* program = zel::findSuiteProgram(zel::suitePrograms(), name))
    return program->entry(zel::ProgramStart{argc, argv, zel::suitePrograms()});
  return zel::zelutMain(argc, argv);
}
