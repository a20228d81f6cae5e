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
#include "runtime/platform/scriptkeys.h"
#include "runtime/platform/session/pcconfig.h"
#include "runtime/platform/session/runningpc.h"
#include "runtime/platform/terminal/terminalsession.h"

namespace zel {
namespace {

constexpr int kExitNoTerminal = 2;
constexpr int kExitPcError = 1;

struct Session {
  std::unique_ptr<Machine> attached;  // the parent's machine
  std::unique_ptr<PcSession> own;     // set when this program booted the PC itself
  std::optional<PcConfig> config;     // likewise
  std::string printerFailure;         // what went wrong with the print jobs, told at the end
  Machine& machine() { return attached ? *attached : own->machine(); }
};

Session openSession(const ProgramStart& start, const std::string& program) {
  Session session;
  if (const char* fd = std::getenv(kMachineFdVariable); fd && *fd) {
    // A program started through EXEC ends with its parent: it never goes on
    // alone on a terminal its parent has given back.
    if (!start.ownsRun) prctl(PR_SET_PDEATHSIG, SIGTERM);
    session.attached = Machine::attach(std::atoi(fd));
    return session;
  }
  session.config = loadPc(defaultPcDirectory());
  refuseSharedImages(*session.config);
  session.own = PcSession::start(session.config->directory, program);
  bootMachine(session.machine().state(), *session.config);
  return session;
}

int runOn(Session& session, Display& display, KeySource& keys, const ProgramStart& start, const ProgramBody& body) {
  Pc pc(session.machine().state(), display, keys, session.machine().shareFd(), start.suite);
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

int runSession(Session& session, const ProgramStart& start, const ProgramBody& body) {
  MachineState& machine = session.machine().state();
  if (machine.headless) {
    HeadlessDisplay display;
    ScriptKeySource keys(machine);
    return runOn(session, display, keys, start, body);
  }
  TerminalOptions options;
  options.ownsModes = session.config.has_value();  // a child leaves the modes to its parent
  if (session.config) options.escDelayMs = session.config->escDelayMs;
  auto terminal = TerminalSession::open(options, machine.terminal);
  return runOn(session, *terminal, *terminal, start, body);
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

// The settings kept for the next boot of a PC this program booted itself.
void closeSession(Session& session, const std::string& program) {
  if (session.config) keepSettings(session.machine().state(), *session.config, program);
}

}  // namespace

std::string commandTail(const ProgramStart& start) {
  std::string tail;
  for (int index = 1; index < start.argc; ++index) tail += std::string(" ") + start.argv[index];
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

int programMain(const ProgramStart& start, std::string_view name, const ProgramBody& body) {
  // A write past the file-size limit (RLIMIT_FSIZE) fails with EFBIG, which
  // the DOS layer reports as a write error, instead of ending the program.
  std::signal(SIGXFSZ, SIG_IGN);
  std::string program(name);
  Session session;
  int status = kExitPcError;
  try {
    session = openSession(start, program);
    status = runSession(session, start, body);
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
