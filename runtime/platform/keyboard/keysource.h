#pragma once
// Where keys come from: the terminal, or a key script in headless runs.
#include <stdexcept>
#include <string>
#include <vector>

#include "base/keypair.h"
#include "runtime/platform/internals.h"

namespace zel {

class KeySource {
 public:
  virtual ~KeySource() = default;
  // Blocks until the user presses a key. `waitingFor` names the service that
  // waits ("INT 16h 00h", "DOS 07h", ...) for error reports.
  virtual KeyPair nextKey(const char* waitingFor) = 0;
  // The keys already typed and not yet read, in order; they leave the source
  // (EXEC hands them to the child through the BIOS type-ahead buffer).
  virtual std::vector<KeyPair> takeTypedAhead() { return {}; }
};

// Thrown by a headless key source when its script has run out.
class KeyScriptExhausted : public std::runtime_error {
 public:
  explicit KeyScriptExhausted(const std::string& waitingFor)
      : std::runtime_error("key script ran out while waiting for " + waitingFor) {}
};

}  // namespace zel
