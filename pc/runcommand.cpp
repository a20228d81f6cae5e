#include "pc/runcommand.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "pc/commandhelp.h"
#include "pc/programlist.h"
#include "pc/programs.h"
#include "pc/recording.h"
#include "programs/suite.h"
#include "runtime/platform/dos/exec.h"
#include "runtime/platform/keyboard/keyscript.h"
#include "runtime/platform/machine/clock.h"
#include "runtime/platform/media/mediahold.h"
#include "runtime/platform/screendump.h"
#include "runtime/platform/scriptkeys.h"
#include "runtime/platform/session/defaultpc.h"
#include "runtime/platform/session/mediapath.h"
#include "runtime/platform/session/pcconfig.h"
#include "runtime/platform/session/runningpc.h"
#include "runtime/platform/terminal/terminalsession.h"
#include "runtime/platform/terminal/terminalsignals.h"
#include "runtime/program.h"

namespace zel {
namespace fs = std::filesystem;
namespace {

constexpr int kExitUsage = 2;
constexpr int kExitFailure = 1;

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An image that another PC holds is never a drive of this run (status 1),
// unless the run only reads it (X=PATH:ro).
void refuseHeldImage(const DriveConfig& slot) {
  if (slot.writeProtected || (slot.kind != DriveKind::Diskette && slot.kind != DriveKind::DiskImage)) return;
  std::string holder = describeMediaHolder(slot.path);
  if (!holder.empty()) throw std::runtime_error(slot.path + " is " + holder);
}

// Every {insert} of a key script names a medium before the run starts: a
// name in the box, or a path (relative ones in the box, never out of it),
// never one of the PC's own files, and a diskette unless `force`.
void checkScriptMedia(const std::string& script, const MachineState& machine, bool force) {
  uint32_t offset = 0;
  while (auto item = nextScriptItem(script, offset)) {
    const auto* action = std::get_if<MediaAction>(&*item);
    if (!action || action->kind != MediaAction::Kind::Insert) continue;
    std::string where = "{insert " + std::string(1, action->drive) + ": " + action->path + "}: ";
    try {
      std::string path = resolveMediaPath(pcFilesOf(machine), action->path, MediaBase::DisketteBox);
      if (!force)
        if (std::optional<std::string> why = whyNotADiskette(path)) throw UsageError("bad key script: " + where + *why);
    } catch (const PcError& error) {
      throw UsageError("bad key script: " + where + error.what());
    }
  }
}

void prepareMachine(Machine& session, PcConfig& config, const RunOptions& options) {
  MachineState& machine = session.state();
  try {
    PcOwnFiles own(pcFilesOf(config));  // the drive options change no file of the PC's own
    for (const std::string& drive : options.drives) applyDriveOption(config, own, drive, options.force);
    refuseSharedImages(config, own);
  } catch (const PcError& error) {
    throw UsageError(error.what());
  }
  for (const std::string& drive : options.drives)
    refuseHeldImage(config.drives[std::toupper(static_cast<unsigned char>(drive[0])) - 'A']);
  bootMachine(machine, config);
  if (!options.clock.empty() && !startTestClock(machine, options.clock))
    throw UsageError("bad --clock '" + options.clock + "': use \"YYYY-MM-DD HH:MM:SS\"");
  if (options.keys) {
    if (auto problem = validateKeyScript(*options.keys)) throw UsageError("bad key script: " + *problem);
    checkScriptMedia(*options.keys, machine, options.force);
    session.loadKeyScript(*options.keys);
  }
}

// The program's arguments: its name, then what follows it.
std::vector<std::string> programArguments(const RunOptions& options) {
  std::vector<std::string> arguments{options.program};
  arguments.insert(arguments.end(), options.arguments.begin(), options.arguments.end());
  return arguments;
}

// Runs the program in a child of this process attached to `machine` (no
// new executable) and waits for it; a stop of the program stops zelut too
// (see terminalsignals.h).
int runInChild(const SuiteProgram& program, const Machine& machine, const RunOptions& options) {
  pid_t child = startSuiteChild(program, programArguments(options), machine.shareFd(), suitePrograms());
  if (child < 0) throw std::runtime_error("cannot start " + options.program + ": " + std::strerror(errno));
  int status = waitForChild(child);
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  std::fprintf(stderr, "zelut: %s ended by signal %d\n", options.program.c_str(), WTERMSIG(status));
  return 128 + WTERMSIG(status);
}

// A headless run calls the program in this process, attached to the
// machine: one process for every scripted run.
int runHere(const SuiteProgram& program, const Machine& machine, const RunOptions& options) {
  std::vector<std::string> arguments = programArguments(options);
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  // The program attaches to the record through a descriptor of its own,
  // which it closes when it ends; the session's stays open.
  int fd = ::dup(machine.shareFd());
  if (fd < 0) throw std::runtime_error("cannot start " + options.program + ": " + std::strerror(errno));
  setenv(kMachineFdVariable, std::to_string(fd).c_str(), 1);
  int status = program.entry(ProgramStart{int(arguments.size()), argv.data(), suitePrograms(), true});
  unsetenv(kMachineFdVariable);
  return status;
}

int runOnTerminal(const SuiteProgram& program, Machine& machine, PcConfig& config, const RunOptions& options) {
  std::optional<Recording> recording;
  if (!options.recordFile.empty()) recording.emplace(options.recordFile).start(machine.state());
  int status = 0;
  {
    auto terminal = TerminalSession::open(TerminalOptions{config.escDelayMs, true}, machine.state().terminal);
    std::optional<Recording::KeptOnSignals> kept;
    if (recording) kept.emplace(*recording);
    status = runInChild(program, machine, options);
  }
  if (recording && !recording->finish(machine.state()) && status == 0) status = kExitFailure;
  return status;
}

int runPrepared(const SuiteProgram& program, Machine& machine, PcConfig& config, const RunOptions& options) {
  setenv("ZELUT_PC", config.directory.c_str(), 1);  // the PC of the program's children too
  int status = options.keys ? runHere(program, machine, options) : runOnTerminal(program, machine, config, options);
  try {
    saveSettings(machine.state(), config);
  } catch (const PcError& unsaved) {
    // What the program did stands: the settings alone are lost, and told.
    std::fprintf(stderr, "zelut run: the settings are not kept for the next run: %s\n", unsaved.what());
  }
  // After the settings are kept, so that a picture that fails loses no more.
  PictureSettings picture = config.picture;
  if (options.aspect) picture.aspect = pictureAspectNamed(*options.aspect).value_or(picture.aspect);
  std::string note =
      writeScreenFiles(machine.state(), {options.screenFile, options.attrsFile, options.pngFile, picture});
  if (!note.empty()) std::fprintf(stderr, "zelut run: %s\n", note.c_str());
  return status;
}

}  // namespace

namespace {

// A key script option given after the program's name, where it is the
// program's command tail.
bool keysInTheTail(const RunOptions& options) {
  for (const std::string& word : options.arguments)
    if (word == "--keys" || word == "--keys-file" || word.starts_with("--keys=") || word.starts_with("--keys-file="))
      return true;
  return false;
}

}  // namespace

int runCommand(const RunOptions& options) {
  try {
    if (!isProgramName(options.program)) {
      std::string suggestion = didYouMean(options.program, suiteProgramNames());
      throw UsageError("unknown program '" + options.program + "'" +
                       (suggestion.empty() ? "; zelut programs lists them" : suggestion));
    }
    if (options.keys && !options.recordFile.empty())
      throw UsageError("--record records what is typed on the terminal; it goes with neither --keys nor --keys-file");
    const SuiteProgram* program = findSuiteProgram(suitePrograms(), options.program);
    if (!program)
      throw UsageError(options.program + " is one of the suite's programs, but this build does not have it yet");
    // A terminal that cannot show the PC is refused before the PC is touched.
    if (!options.keys) (void)terminalProfile(currentTerminalEnvironment());
    PcConfig config = loadPc(options.pcDirectory.empty() ? defaultPcDirectory() : options.pcDirectory);
    auto session = PcSession::start(config.directory, options.program);
    prepareMachine(session->machine(), config, options);
    return runPrepared(*program, session->machine(), config, options);
  } catch (const UsageError& error) {
    std::fprintf(stderr, "zelut run: %s\n", error.what());
    return kExitUsage;
  } catch (const PcRunning& running) {
    std::fprintf(stderr, "zelut run: %s; end it first, or run on another PC with --pc DIR\n", running.what());
    return kExitFailure;
  } catch (const TerminalError& error) {
    std::fprintf(stderr, "zelut run: %s; without a terminal, give a key script with --keys%s\n", error.what(),
                 keysInTheTail(options) ? " (before the program's name: after it, --keys is the program's own)" : "");
    return kExitUsage;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "zelut run: %s\n", error.what());
    return kExitFailure;
  }
}

}  // namespace zel
