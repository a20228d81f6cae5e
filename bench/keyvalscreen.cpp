#include "bench/keyvalscreen.h"

#include <cstring>
#include <deque>

#include "runtime/platform/keyboard/keysource.h"
#include "runtime/platform/machine/clock.h"
#include "runtime/platform/pc.h"
#include "runtime/platform/terminal/display.h"
#include "runtime/services.h"
#include "tools/keyval.h"

namespace zel::bench {
namespace {

class OneKey final : public KeySource {
 public:
  KeyPair nextKey(const char* waitingFor) override {
    if (given_) throw KeyScriptExhausted(waitingFor);
    given_ = true;
    return {'A', 0x1E};
  }

 private:
  bool given_ = false;
};

}  // namespace

TextMemory keyvalScreen() {
  auto machine = Machine::create();
  machine->state().drives[2].kind = DriveKind::Absent;
  startTestClock(machine->state(), "1999-12-31 23:59:07");
  HeadlessDisplay display;
  OneKey keys;
  Pc pc(machine->state(), display, keys);
  Services services(pc);
  try {
    Keyval(services).run();
  } catch (const KeyScriptExhausted&) {
    // keyval now waits at its continue question.
  }
  TextMemory text{};
  std::memcpy(text.data(), machine->state().textMemory, text.size());
  return text;
}

}  // namespace zel::bench
