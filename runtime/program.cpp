#include "runtime/program.h"

#include <sys/prctl.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "runtime/frame.h"
#include "runtime/platform/exec.h"
#include "runtime/platform/keyboard.h"
#include "runtime/platform/pcconfig.h"
#include "runtime/platform/runningpc.h"
#include "runtime/platform/terminal/terminalsession.h"

namespace zel {
namespace {

constexpr int kExitNoTerminal = 2;
constexpr int kExitPcError = 1;

struct Session {
  std::unique_ptr<Machine> attached;  // the parent's machine
  std::unique_ptr<PcSession> own;     // set when this program booted the PC itself
  std::optional<PcConfig> config;     // likewise
  Machine& machine() { return attached ? *attached : own->machine(); }
};

Session openSession() {
  Session session;
  if (const char* fd = std::getenv(kMachineFdVariable); fd && *fd) {
    // A program started through EXEC ends with its parent: it never goes on
    // alone on a terminal its parent has given back.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    session.attached = Machine::attach(std::atoi(fd));
    return session;
  }
  session.config = loadPc(defaultPcDirectory());
  session.own = PcSession::start(session.config->directory);
  bootMachine(session.machine().state(), *session.config);
  return session;
}

int runOn(Session& session, Display& display, KeySource& keys, const ProgramBody& body) {
  Pc pc(session.machine().state(), display, keys, session.machine().shareFd());
  return runProgram(pc, body);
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

}  // namespace

int runProgram(Pc& pc, const ProgramBody& body) {
  int returnCode = 0;
  try {
    body(pc);
  } catch (const ProgramExit& exit) {
    returnCode = exit.returnCode;
  }
  pc.dos().endProgram();
  pc.present();
  return returnCode;
}

int programMain(std::string_view name, const ProgramBody& body) {
  std::string program(name);
  Session session;
  try {
    session = openSession();
    int returnCode = runSession(session, body);
    if (session.config) saveSettings(session.machine().state(), *session.config);
    return returnCode;
  } catch (const KeyScriptExhausted& exhausted) {
    std::fprintf(stderr, "%s: %s\n", program.c_str(), exhausted.what());
    if (session.config) saveSettings(session.machine().state(), *session.config);
    return kExitScriptExhausted;
  } catch (const TerminalError& error) {
    std::fprintf(stderr, "%s: %s (run it on a terminal, or headless with zelut run --keys)\n", program.c_str(),
                 error.what());
    return kExitNoTerminal;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s: %s\n", program.c_str(), error.what());
    return kExitPcError;
  }
}

}  // namespace zel
