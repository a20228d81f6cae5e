#pragma once
// One file transfer of the file utilities and the large-file programs: the
// drive and name questions, and the DOS file steps with their one way of
// reporting a failure (the DOS message, then the name line and the name).
#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "base/nodiscard.h"
#include "runtime/runtime.h"

namespace zel {

inline constexpr int kTransferNameBytes = 30;  // 29 characters and a NUL
inline constexpr uint8_t kNameLineMaximum = 30;
inline constexpr uint8_t kReturnKey = 0x0D;

enum class Side : uint8_t { Input, Output };
enum class ZEL_NODISCARD StepResult : uint8_t { Success, Failure };
enum class ZEL_NODISCARD ReadOutcome : uint8_t { Data, EndOfFile, Failure };
enum class ZEL_NODISCARD WriteOutcome : uint8_t { Done, Short, Failure };
// Drops a step's result on purpose, where the dialogue goes on the same
// way after a failure that the step has shown itself.
inline void ignore(StepResult) {}

// How a pass of the four programs ends: a new pass, or the end of the
// program.
enum class PassEnd : uint8_t { NewPass, EndProgram };

// What differs between the four programs: their prompts, their name lines
// and the drive letters each side accepts.
struct TransferTexts {
  const char* inputDrivePrompt;
  const char* outputDrivePrompt;
  const char* inputNamePrompt;
  const char* outputNamePrompt;
  const char* inputNameLine;
  const char* outputNameLine;
  std::string_view inputKeys;  // lower-case drive letters, in drive order
  std::string_view outputKeys;
  const char* continuePrompt;
};

extern const TransferTexts kFilecmTexts;
extern const TransferTexts kTxtconvTexts;
extern const TransferTexts kBklargeTexts;
extern const TransferTexts kRslargeTexts;

class FileTransfer {
 public:
  FileTransfer(Services& pc, Console& console, const TransferTexts& texts);

  // The drive prompt and one key. A key of the side's letters stores the
  // drive, puts its letter into the drive line and selects the drive; any
  // other key gives false (stop: the caller ends the program).
  bool chooseDrive(Side side);
  // The name prompt and a typed line of at most 29 characters into the
  // side's name. For the output, Enter alone takes the input's name; the
  // output name in use is kept for restoreOutputName.
  void enterFileName(Side side);

  // The DOS file steps. Each selects its side's drive first and reports a
  // DOS failure itself (the message, the name line and the name).
  StepResult openInput();
  StepResult createOutput();
  // Up to buffer.size() bytes; a count above 0 becomes the block count.
  ReadOutcome readBlock(std::span<uint8_t> buffer);
  // The block count's bytes from the start of `data` (which holds at least
  // that many); Short when DOS stored fewer (the caller's full-disk rule),
  // with written() the count stored.
  WriteOutcome writeBlock(std::span<const uint8_t> data);
  StepResult closeInput();
  StepResult closeOutput();
  // Success at once, touching nothing, when the output created is a device.
  StepResult deleteOutput();
  // The kept output name becomes the output name again.
  void restoreOutputName();

  // The input's name given by other means (filecm's command line), cut to
  // 29 characters.
  void setInputName(std::string_view name);
  void setInputDrive(uint8_t drive);

  // True when the output would be the input: the same drive and the same
  // name as typed, or two names of one file as DOS resolves them, each on
  // its side's drive ("a.txt", "A.TXT", ".\A.TXT" and "C:A.TXT" on C).
  bool sameFile();

  // The continue prompt that ends a pass: the program's prompt after one
  // empty line, two blanks and one key. 'c' begins a new pass, any other
  // key ends the program.
  PassEnd continuePrompt();

  // The whole file from its start, again on each next diskette after a
  // full one. `copyOnce` shows the progress panel and runs the block loop
  // once, with writeBlock's outcome (Failure with the files closed). On a
  // full diskette the background is painted again, the partial copy goes
  // from it and `nextDiskettePrompt` asks for the next one; on 'c' both
  // files open again under their names. `finish` ends the pass after the
  // whole file, the continue prompt after a failure; a key other than 'c'
  // for the next diskette ends the program.
  PassEnd copyOverDiskettes(Frame& frame, const char* nextDiskettePrompt, const std::function<WriteOutcome()>& copyOnce,
                            const std::function<PassEnd()>& finish);

  // Waits until the DOS clock's seconds stand `seconds` past their value at
  // the start, modulo 60.
  void pauseSeconds(int seconds);

  // The output's failure report without a DOS message: at column 3 the
  // output name line, the name and two blanks.
  void showOutputNameLine();
  // At column 3 the side's name line and name (no trailing blanks).
  void showNameLine(Side side);
  // The body of a progress panel, each after one empty line: `progress`,
  // the input drive line and name line, the output drive line and name line.
  void showProgress(const char* progress);

  uint8_t inputDrive() const { return inputDrive_; }
  uint8_t outputDrive() const { return outputDrive_; }
  const char* inputName() const { return inputName_.data(); }
  const char* outputName() const { return outputName_.data(); }
  uint8_t inputNameLength() const { return inputNameLength_; }
  uint16_t inputHandle() const { return inputHandle_; }
  uint16_t outputHandle() const { return outputHandle_; }
  uint16_t blockCount() const { return blockCount_; }
  uint16_t written() const { return written_; }
  const char* inputDriveLine() const { return inputDriveLine_.data(); }
  const char* outputDriveLine() const { return outputDriveLine_.data(); }
  const TransferTexts& texts() const { return texts_; }

 private:
  void reportFailure(Side side, DosError error, bool trailingBlanks);
  // The full-disk step of copyOverDiskettes: true for 'c' at the question.
  bool askNextDiskette(Frame& frame, const char* nextDiskettePrompt);
  // Both files open again under their names; false after a failure (the
  // files closed).
  bool reopenBoth();

  Services& pc_;
  Console& console_;
  const TransferTexts& texts_;
  uint8_t inputDrive_ = 0;
  std::array<char, kTransferNameBytes> inputName_{};
  uint8_t inputNameLength_ = 0;
  uint16_t inputHandle_ = 0;
  uint8_t outputDrive_ = 0;
  std::array<char, kTransferNameBytes> outputName_{};
  uint16_t outputHandle_ = 0;
  bool outputDevice_ = false;  // the created output is a device, not a file
  std::array<char, kTransferNameBytes> keptOutputName_{};
  uint8_t keptOutputNameLength_ = 0;
  uint16_t blockCount_ = 0;
  uint16_t written_ = 0;
  LineBuffer lineBuffer_{};
  // The letter of the chosen drive goes at index 17 and 18.
  std::array<char, 21> inputDriveLine_{" * input drive =  \r\n"};
  std::array<char, 22> outputDriveLine_{" * output drive =  \r\n"};
};

// The work buffer as the block of a copy loop, cleared before every read as
// far as anyone can tell: the bytes after a short block are always zeros.
class ClearedBlocks {
 public:
  // Precondition: `buffer` is allocated; it and `transfer` outlive this.
  ClearedBlocks(WorkBuffer& buffer, FileTransfer& transfer);
  // transfer.readBlock into the whole buffer, and zeros after what it filled.
  ReadOutcome readNext();
  std::span<uint8_t> block() const { return block_; }

 private:
  FileTransfer& transfer_;
  std::span<uint8_t> block_;
  uint32_t filled_ = 0;
};

}  // namespace zel
