// zelut: the host command that runs the PC.
#include <CLI/CLI.hpp>
#include <fstream>
#include <iostream>
#include <sstream>

#include "pc/runcommand.h"

namespace {

std::string readWhole(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw CLI::ValidationError("--keys-file", "cannot read " + path);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"ZEL Utilities: DOS disk, diskette and file utilities on a PC of their own"};
  app.set_version_flag("--version", std::string("zelut ") + ZELUT_VERSION);
  app.require_subcommand(1);

  zel::RunOptions run;
  std::string keys, keysFile;
  CLI::App* runCommand = app.add_subcommand("run", "run one program on the PC");
  runCommand->add_option("--pc", run.pcDirectory, "the PC's directory (default: $ZELUT_PC or the user's PC)");
  runCommand->add_option("--drive", run.drives, "for this run, drive X is PATH (X=PATH[:ro])");
  runCommand->add_option("--clock", run.clock, "the DOS clock starts at \"YYYY-MM-DD HH:MM:SS\"");
  auto* keysOption = runCommand->add_option("--keys", keys, "run headless, typing this key script");
  runCommand->add_option("--keys-file", keysFile, "run headless, typing the key script in FILE")->excludes(keysOption);
  runCommand->add_option("--screen", run.screenFile, "write the final screen as UTF-8 text to FILE");
  runCommand->add_option("--attrs", run.attrsFile, "write the final screen's attributes to FILE");
  runCommand->add_option("program", run.program, "the program to run")->required();
  runCommand->add_option("args", run.arguments, "its arguments");
  runCommand->positionals_at_end();

  try {
    app.parse(argc, argv);
    if (!keysFile.empty()) keys = readWhole(keysFile);
  } catch (const CLI::ParseError& error) {
    int status = app.exit(error);
    return status == 0 ? 0 : 2;
  }
  if (runCommand->parsed()) {
    if (runCommand->count("--keys") || !keysFile.empty()) run.keys = keys;
    return zel::runCommand(run);
  }
  return 2;
}
