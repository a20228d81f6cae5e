#include "runtime/program.h"

#include <sys/prctl.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "runtime/frame.h"
#include "runtime/platform/dos/exec.h"
#include "runtime/platform/pc.h"
#include "runtime/platform/screendump.h"
#include "runtime/platform/scriptkeys.h"
#include "runtime/platform/session/pcconfig.h"
#include "runtime/platform/session/runningpc.h"
#include "runtime/platform/terminal/terminalsession.h"

namespace zel {
namespace {

constexpr int kExitNoTerminal = 2;
constexpr int kExitPcError = 1;

constexpr char kHandOverPc[] = "ZELUT_RUN_PC";
constexpr char kHandOverScreen[] = "ZELUT_RUN_SCREEN";
constexpr char kHandOverAttrs[] = "ZELUT_RUN_ATTRS";
constexpr char kHandOverPng[] = "ZELUT_RUN_PNG";

// The run `zelut run` handed to this process; nullopt for a program started
// otherwise. The variables go, so that no child sees them.
std::optional<RunHandOver> takeRunHandOver() {
  const char* pc = std::getenv(kHandOverPc);
  std::optional<RunHandOver> handOver;
  if (pc && *pc) {
    const char* screen = std::getenv(kHandOverScreen);
    const char* attrs = std::getenv(kHandOverAttrs);
    const char* png = std::getenv(kHandOverPng);
    handOver = RunHandOver{pc, screen ? screen : "", attrs ? attrs : "", png ? png : ""};
  }
  for (const char* name : {kHandOverPc, kHandOverScreen, kHandOverAttrs, kHandOverPng}) unsetenv(name);
  return handOver;
}

struct Session {
  std::optional<RunHandOver> handOver;  // this program owns a run handed over by `zelut run`
  std::unique_ptr<Machine> attached;    // the parent's machine
  std::unique_ptr<PcSession> own;       // set when this program booted the PC itself
  std::optional<PcConfig> config;       // likewise
  std::string printerFailure;           // what went wrong with the print jobs, told at the end
  Machine& machine() { return attached ? *attached : own->machine(); }
};

Session openSession(const std::string& program) {
  Session session;
  session.handOver = takeRunHandOver();
  if (const char* fd = std::getenv(kMachineFdVariable); fd && *fd) {
    // A program started through EXEC ends with its parent: it never goes on
    // alone on a terminal its parent has given back.
    if (!session.handOver) prctl(PR_SET_PDEATHSIG, SIGTERM);
    session.attached = Machine::attach(std::atoi(fd));
    return session;
  }
  session.config = loadPc(defaultPcDirectory());
  refuseSharedImages(*session.config);
  session.own = PcSession::start(session.config->directory, program);
  bootMachine(session.machine().state(), *session.config);
  return session;
}

int runOn(Session& session, Display& display, KeySource& keys, const ProgramBody& body) {
  Pc pc(session.machine().state(), display, keys, session.machine().shareFd());
  Services services(pc);
  try {
    int returnCode = runProgram(services, body);
    session.printerFailure = pc.printer().failure();
    return returnCode;
  } catch (...) {
    pc.printer().endJobQuietly();  // nothing can be shown or asked any more
    session.printerFailure = pc.printer().failure();
    throw;
  }
}

int runSession(Session& session, const ProgramBody& body) {
  MachineState& machine = session.machine().state();
  if (machine.headless) {
    HeadlessDisplay display;
    ScriptKeySource keys(machine);
    return runOn(session, display, keys, body);
  }
  TerminalOptions options;
  options.ownsModes = session.config.has_value();  // a child leaves the modes to its parent
  if (session.config) options.escDelayMs = session.config->escDelayMs;
  auto terminal = TerminalSession::open(options, machine.terminal);
  return runOn(session, *terminal, *terminal, body);
}

// Keeps the settings for the next boot. One that cannot be kept (a PC that
// cannot be written) is told once; what the program did stands, and so
// does its status.
void keepSettings(const MachineState& machine, const PcConfig& config, const std::string& program) {
  try {
    saveSettings(machine, config);
  } catch (const PcError& unsaved) {
    std::fprintf(stderr, "%s: the settings are not kept for the next run: %s\n", program.c_str(), unsaved.what());
  }
}

// What is left of a session when the program ends: the settings kept for
// the next boot, and for a run handed over, its screen files and the PC's
// lock, which goes whether or not the screen files could be written (that
// failure is thrown after it).
void closeSession(Session& session, const std::string& program) {
  if (session.config) keepSettings(session.machine().state(), *session.config, program);
  if (!session.handOver || !session.attached) return;
  PcConfig config;
  config.directory = session.handOver->pcDirectory;
  keepSettings(session.machine().state(), config, program);
  const RunHandOver& run = *session.handOver;
  std::exception_ptr unwritten;
  try {
    writeScreenFiles(session.machine().state(), {run.screenFile, run.attrsFile, run.pngFile});
  } catch (const std::exception&) {
    unwritten = std::current_exception();
  }
  releasePcLock(config.directory);
  if (unwritten) std::rethrow_exception(unwritten);
}

}  // namespace

void handOverRun(const RunHandOver& handOver) {
  setenv(kHandOverPc, handOver.pcDirectory.c_str(), 1);
  setenv(kHandOverScreen, handOver.screenFile.c_str(), 1);
  setenv(kHandOverAttrs, handOver.attrsFile.c_str(), 1);
  setenv(kHandOverPng, handOver.pngFile.c_str(), 1);
}

std::string commandTail(int argc, char** argv) {
  std::string tail;
  for (int index = 1; index < argc; ++index) tail += std::string(" ") + argv[index];
  if (tail.size() > kCommandTailBytes) tail.resize(kCommandTailBytes);
  return tail;
}

int runProgram(Services& services, const ProgramBody& body) {
  int returnCode = 0;
  try {
    body(services);
  } catch (const ProgramExit& exit) {
    returnCode = exit.returnCode;
  }
  services.dos().endProgram();
  services.present();
  return returnCode;
}

int programMain(std::string_view name, const ProgramBody& body) {
  // A write past the file-size limit (RLIMIT_FSIZE) fails with EFBIG, which
  // the DOS layer reports as a write error, instead of ending the program.
  std::signal(SIGXFSZ, SIG_IGN);
  std::string program(name);
  Session session;
  int status = kExitPcError;
  try {
    session = openSession(program);
    status = runSession(session, body);
  } catch (const KeyScriptExhausted& exhausted) {
    std::fprintf(stderr, "%s: %s\n", program.c_str(), exhausted.what());
    status = kExitScriptExhausted;
  } catch (const TerminalError& error) {
    std::fprintf(stderr, "%s: %s (run it on a terminal, or headless with zelut run --keys)\n", program.c_str(),
                 error.what());
    status = kExitNoTerminal;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s: %s\n", program.c_str(), error.what());
  }
  // The terminal is given back by now, so the words reach the user.
  if (!session.printerFailure.empty())
    std::fprintf(stderr, "%s: %s\n", program.c_str(), session.printerFailure.c_str());
  try {
    if (session.attached || session.own) closeSession(session, program);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s: %s\n", program.c_str(), error.what());
    if (status == 0) status = kExitPcError;
  }
  return status;
}

}  // namespace zel
