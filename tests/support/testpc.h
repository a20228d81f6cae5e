#pragma once
// A headless PC for in-process tests: a fresh machine, no terminal, keys
// from a list, drive C on a host folder made for the test.
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "runtime/platform/keyboard/keysource.h"
#include "runtime/platform/machine/machine.h"
#include "runtime/platform/pc.h"
#include "runtime/services.h"
#include "tests/support/tempdir.h"

namespace zel::test {

// The bytes of the file at `path`; empty when it cannot be read.
std::string fileBytes(const std::filesystem::path& path);
// The names in `folder` (not below it).
std::set<std::string> namesIn(const std::filesystem::path& folder);

class ListKeySource final : public KeySource {
 public:
  std::deque<KeyPair> keys;
  // What happens before the key of each index (0: the first key) is given,
  // for tests that act from outside while a program waits for a key.
  std::map<size_t, std::function<void()>> before;
  KeyPair nextKey(const char* waitingFor) override {
    if (auto action = before.find(given_); action != before.end()) action->second();
    if (keys.empty()) throw KeyScriptExhausted(waitingFor);
    KeyPair key = keys.front();
    keys.pop_front();
    ++given_;
    return key;
  }

 private:
  size_t given_ = 0;
};

class TestPc {
 public:
  TestPc();
  MachineState& machine() { return machine_->state(); }
  Pc& pc() { return *pc_; }
  // The services facade over the PC, as programs see it.
  Services& services() { return *services_; }
  const TempDir& driveC() const { return driveC_; }
  // Queues the keys of a key script ("abc{Enter}").
  void type(const std::string& script);
  // Row `row` of the screen as UTF-8 text.
  std::string row(int row) const;
  uint8_t attribute(int row, int column) const;
  uint8_t character(int row, int column) const;

  ListKeySource keys;

 private:
  TempDir driveC_;
  std::unique_ptr<Machine> machine_;
  HeadlessDisplay display_;
  std::unique_ptr<Pc> pc_;
  std::unique_ptr<Services> services_;
};

// Runs a built program headless through `zelut run`; returns its exit status.
struct RunResult {
  int status = -1;
  std::string screen;  // 25 lines
  std::string attrs;
  std::string errors;  // what it wrote on stderr
};
RunResult runZelut(const std::string& arguments);

}  // namespace zel::test
