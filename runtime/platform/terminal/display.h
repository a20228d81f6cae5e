#pragma once
// Where the PC's screen is shown. Programs never see a Display; the machine
// presents its text memory through one when a program waits or during long work.
#include "base/screenview.h"
#include "runtime/platform/internals.h"

namespace zel {

class Display {
 public:
  virtual ~Display() = default;
  // Brings what the user sees up to date with `screen`.
  virtual void present(const ScreenView& screen) = 0;
  // Forgets what the user is believed to see, so the next present repaints everything.
  virtual void invalidate() {}
  // A child program has had the display (DOS EXEC) and ended. The display
  // takes it back: modes the child may have left are set again, and with
  // `repaint` the next present repaints everything (the child crashed, or
  // knew nothing of the machine and drew behind the shadow's back).
  virtual void reclaim(bool repaint) {
    if (repaint) invalidate();
  }
};

// The display of headless runs: the screen lives only in text memory.
class HeadlessDisplay final : public Display {
 public:
  void present(const ScreenView&) override {}
};

}  // namespace zel
