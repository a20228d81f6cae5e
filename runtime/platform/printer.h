#pragma once
// LPT1, the printer on the first parallel port, as the PC's setting in the
// machine record makes it (PrinterKind). Every byte printed is appended to
// the printer file exactly as sent, form feeds included; the file is never
// cut or rewritten. A print command also receives the bytes on its standard
// input: it is started (no shell: the setting split on blanks is its argv)
// at the first byte of a print job and its input closed at the job's end,
// the end of the program. A command that cannot start, stops reading or
// exits non-zero is a failure in plain words (failure()), also kept in the
// PC's printer failure file for `zelut status`; the printer file has the
// bytes all the same. A simulated status, or the drive bay's offline
// switch, makes a printer that is never ready: nothing is printed.
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/platform/internals.h"
#include "runtime/platform/machine.h"

namespace zel {

inline constexpr char kPrinterFailureFile[] = "printer-failure.txt";

// The last printer failure kept in the PC at `pcDirectory`; empty when
// none was ever kept.
std::string lastPrinterFailure(const std::string& pcDirectory);

class Printer {
 public:
  // `machine` outlives the printer.
  explicit Printer(MachineState& machine);
  // Ends the print job.
  ~Printer();
  Printer(const Printer&) = delete;
  Printer& operator=(const Printer&) = delete;

  // INT 17h 02h for printer DX = `printer` (0 = LPT1): 90h ready; the
  // simulated status, or 08h while offline. LPT2 and LPT3 are not fitted:
  // 30h (not selected, out of paper), as a port with nothing on it reads.
  uint8_t status(uint8_t printer) const;
  bool ready() const { return status(0) == kPrinterReady; }
  // One byte to LPT1 (DOS 05h, a write to PRN): false when the printer is
  // not ready and the byte went nowhere.
  bool output(uint8_t byte);
  // The print job ends: the bytes written out, the command's input closed
  // and its end awaited. A failure of the job is then in failure().
  void endJob();
  // Writes out the bytes printed so far (the job goes on).
  void flush();
  // The failures of this program's print jobs in plain words; empty when
  // none.
  const std::string& failure() const { return failure_; }

 private:
  void startJob();
  void startCommand();
  void feedCommand();
  void stopCommand();
  void fail(const std::string& words);

  MachineState& machine_;
  bool inJob_ = false;
  int fileFd_ = -1;
  int commandFd_ = -1;  // write end of the command's standard input
  pid_t commandPid_ = -1;
  std::vector<uint8_t> pending_;  // bytes not yet written out
  std::string failure_;
};

}  // namespace zel
