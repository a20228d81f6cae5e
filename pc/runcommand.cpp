#include "pc/runcommand.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "pc/programs.h"
#include "runtime/platform/clock.h"
#include "runtime/platform/keyboard.h"
#include "runtime/platform/keyboard/keyscript.h"
#include "runtime/platform/pcconfig.h"
#include "runtime/platform/runningpc.h"
#include "runtime/platform/screendump.h"
#include "runtime/platform/terminal/terminalsession.h"
#include "runtime/program.h"

extern char** environ;

namespace zel {
namespace fs = std::filesystem;
namespace {

constexpr int kExitUsage = 2;
constexpr int kExitFailure = 1;

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

void prepareMachine(MachineState& machine, PcConfig& config, const RunOptions& options) {
  for (const std::string& drive : options.drives) {
    try {
      applyDriveOption(config, drive);
    } catch (const PcError& error) {
      throw UsageError(error.what());
    }
  }
  bootMachine(machine, config);
  if (!options.clock.empty() && !startTestClock(machine, options.clock))
    throw UsageError("bad --clock '" + options.clock + "': use \"YYYY-MM-DD HH:MM:SS\"");
  if (options.keys) {
    if (auto problem = validateKeyScript(*options.keys)) throw UsageError("bad key script: " + *problem);
    if (!loadKeyScript(machine, *options.keys)) throw UsageError("the key script is too long");
  }
}

// Starts the program's executable attached to `machine` and waits for it.
int spawnAttached(const Machine& machine, const RunOptions& options, const PcConfig& config) {
  std::string path = programDirectory() + "/" + options.program;
  std::vector<std::string> arguments{options.program};
  arguments.insert(arguments.end(), options.arguments.begin(), options.arguments.end());
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  setenv(kMachineFdVariable, std::to_string(machine.shareFd()).c_str(), 1);
  setenv("ZELUT_PC", config.directory.c_str(), 1);
  pid_t child = 0;
  int error = posix_spawn(&child, path.c_str(), nullptr, nullptr, argv.data(), environ);
  unsetenv(kMachineFdVariable);
  if (error != 0) throw std::runtime_error("cannot start " + path + ": " + std::strerror(error));
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  std::fprintf(stderr, "zelut: %s ended by signal %d\n", options.program.c_str(), WTERMSIG(status));
  return 128 + WTERMSIG(status);
}

void writeFile(const std::string& path, const std::string& contents) {
  if (path.empty()) return;
  std::ofstream file(path, std::ios::binary);
  file << contents;
  if (!file) throw std::runtime_error("cannot write " + path);
}

int runPrepared(Machine& machine, PcConfig& config, const RunOptions& options) {
  std::unique_ptr<TerminalSession> terminal;
  if (!options.keys) terminal = TerminalSession::open(TerminalOptions{config.escDelayMs, true}, machine.state().terminal);
  int status = spawnAttached(machine, options, config);
  terminal.reset();
  saveSettings(machine.state(), config);
  writeFile(options.screenFile, screenText(machine.state()));
  writeFile(options.attrsFile, screenAttributes(machine.state()));
  return status;
}

}  // namespace

std::string programDirectory() {
  std::error_code error;
  fs::path self = fs::read_symlink("/proc/self/exe", error);
  return error ? std::string(".") : self.parent_path().string();
}

int runCommand(const RunOptions& options) {
  try {
    if (!isProgramName(options.program)) throw UsageError("unknown program '" + options.program + "'");
    PcConfig config = loadPc(options.pcDirectory.empty() ? defaultPcDirectory() : options.pcDirectory);
    auto session = PcSession::start(config.directory);
    prepareMachine(session->machine().state(), config, options);
    return runPrepared(session->machine(), config, options);
  } catch (const UsageError& error) {
    std::fprintf(stderr, "zelut run: %s\n", error.what());
    return kExitUsage;
  } catch (const TerminalError& error) {
    std::fprintf(stderr, "zelut run: %s; without a terminal, give a key script with --keys\n", error.what());
    return kExitUsage;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "zelut run: %s\n", error.what());
    return kExitFailure;
  }
}

}  // namespace zel
