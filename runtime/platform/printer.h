#pragma once
// LPT1, the printer on the first parallel port, as the PC's setting in the
// machine record makes it (PrinterKind). Every byte printed is appended to
// the printer file exactly as sent, form feeds included; the file is never
// cut or rewritten (an append that fails is taken back, see AppendFile).
// A print command also receives the bytes on its standard
// input: it is started (no shell: the setting split on blanks is its argv)
// at the first byte of a print job and its input closed at the job's end,
// the end of the program. A command that cannot start, stops reading or
// exits non-zero is a failure in plain words (failure()), also kept in the
// PC's printer failure file for `zelut status` and shown on the PC's
// screen (the notice, see setNotice): at once when the command cannot
// start, else when the job ends; the printer file has the bytes all the
// same. A print queue or a PDF printer works the same way through LPT1's
// helper, zelut-lpt, which takes the job's bytes as a command does and
// makes one queue job, or one new PDF file, of each job; it says at once
// whether it can take the job (a queue that is missing or refuses jobs,
// a PDF that cannot be written: told at once, like a command that cannot
// start). A simulated status, or the drive bay's offline switch, makes a
// printer that is never ready: nothing is printed.
//
// The printer never stops the PC for good: the command's input is written
// without blocking, and bytes it has not taken yet wait in memory (up to a
// bound); a command, helper or file that takes nothing, or a command that
// does not end, for the PC's printer deadline makes the printer ask the user
// whether to wait on or drop the job (setQuestion).
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "runtime/platform/hostio/useroutput.h"
#include "runtime/platform/internals.h"
#include "runtime/platform/machine/machine.h"

namespace zel {

inline constexpr char kPrinterFailureFile[] = "printer-failure.txt";

// The last printer failure kept in the PC at `pcDirectory`; empty when
// none was ever kept.
std::string lastPrinterFailure(const std::string& pcDirectory);

class Printer {
 public:
  // What the user chose at a print command that takes no bytes, or has not
  // ended: the letter of the key.
  static constexpr char kWait = 'W', kDrop = 'D';

  // `machine` outlives the printer.
  explicit Printer(MachineState& machine);
  // Ends the print job quietly (endJobQuietly).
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
  // The bytes to LPT1 in turn, as output() of each: false when the printer
  // is not ready and none went anywhere.
  bool output(std::span<const uint8_t> bytes);
  // The print job ends: the bytes written out, the command's input closed
  // and its end awaited. A failure of the job is then in failure(), and
  // shown.
  void endJob();
  // endJob where nothing may be shown or asked (a run that ends because
  // its key script ran out): a command that takes no bytes, or does not
  // end, within the deadline is ended; failures are kept only.
  void endJobQuietly();
  // Writes out the bytes printed so far (the job goes on); a command that
  // has taken them needs not have read them yet.
  void flush();
  // The failures of this program's print jobs in plain words; empty when
  // none.
  const std::string& failure() const { return failure_; }
  // Where failures are shown in plain words, those found together in one
  // call: at once for a command that cannot start, at the end of the job
  // for one that fails or stopped reading. Called only where the printer is
  // whole again, so that it may throw (a key script that runs out). None:
  // failures are kept only.
  void setNotice(std::function<void(const std::string& words)> notice) { notice_ = std::move(notice); }
  // Where the user is asked, about a print command that takes no bytes (or
  // does not end) for the deadline, whether to wait on (kWait) or drop the
  // job (kDrop: the command is ended; the printer file keeps the bytes).
  // Called where the printer is whole, so that it may throw. None: dropped.
  void setQuestion(std::function<char(const std::string& words)> ask) { ask_ = std::move(ask); }

 private:
  void startJob();
  void startPdf();
  void startCommand(std::vector<std::string> words, bool statusChannel);
  void awaitReady();
  std::optional<std::string> readStatusLine(int deadlineMs);
  std::string describeTarget() const;
  int helperDeadlineMs() const;
  void feedCommand(bool all);
  bool waitOrDrop(const std::string& words);
  void dropCommand(const std::string& why);
  // `said`: what the helper has said already.
  void stopCommand(std::vector<std::string> said = {});
  bool readHelperWords(int waitMs, std::vector<std::string>& said);
  std::optional<int> reapCommand();
  std::optional<int> awaitExit(std::vector<std::string>& said);
  void fail(const std::string& words);
  void finishJob();
  void showFailures();

  MachineState& machine_;
  bool inJob_ = false;
  bool quiet_ = false;  // nothing may be asked now
  AppendFile file_;
  bool fileKeeps_ = false;  // the printer file has every byte of the job so far
  int commandFd_ = -1;      // write end of the command's standard input, non-blocking
  pid_t commandPid_ = -1;
  int statusFd_ = -1;       // LPT1's helper's words (queue and PDF kinds)
  std::string statusRead_;  // of them, what is not yet a whole line
  bool commandStoppedReading_ = false;
  std::vector<uint8_t> pending_;  // bytes not yet written out
  std::string unfed_;             // bytes written out that the command has not taken yet
  std::string failure_;
  std::vector<std::string> unshown_;  // failures not yet given to the notice
  std::function<void(const std::string&)> notice_;
  std::function<char(const std::string&)> ask_;
};

}  // namespace zel
