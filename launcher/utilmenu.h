#pragma once
// utilmenu: shows the menu file, reads the two-character code of a utility,
// looks it up in the program table and runs the program through DOS EXEC;
// after each pass it offers the next one.
#include "launcher/menufiles.h"
#include "runtime/runtime.h"

namespace zel {

class Utilmenu {
 public:
  explicit Utilmenu(Services& pc);
  // Loads the files, then runs passes until Esc (or a key other than
  // Enter at the start prompt). Never returns.
  [[noreturn]] void run();

 private:
  [[noreturn]] void showReadError();
  void startPass();
  void showList();
  void readEntry();
  // Runs the entry's program or tells why not; ends at the more prompt.
  void dispatchEntry();
  void execute();
  void showMessage(const char* text);

  Services& pc_;
  Console console_;
  Frame frame_;
  Banner banner_;
  MenuFile menu_{};
  ProgramTable table_{};
  LineBuffer entryLine_{};
  EntryCode entryCode_{' ', ' '};
  ProgramName programName_{};
};

}  // namespace zel
