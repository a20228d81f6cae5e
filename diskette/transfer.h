#pragma once
// Whole-diskette transfer: a 360 KB diskette moved through DOS absolute
// sectors one cylinder (18 sectors, both heads) per call, in batches of five
// cylinders held in memory asked of DOS, with the progress lines rewritten
// in place and the read/write error line.
#include <array>
#include <cstdint>
#include <string_view>

#include "runtime/runtime.h"

namespace zel {

// The transfer always covers a DD diskette: 40 cylinders of 18 logical
// sectors (cylinder c holds sectors 18c to 18c + 17).
inline constexpr int kTransferCylinders = 40;
inline constexpr uint16_t kSectorsPerCylinder = 18;
inline constexpr uint32_t kCylinderBytes = kSectorsPerCylinder * 512;  // 9 216
inline constexpr int kBatchCylinders = 5;
inline constexpr uint32_t kBatchBytes = kBatchCylinders * kCylinderBytes;  // 46 080
inline constexpr uint16_t kBatchSectors = kBatchCylinders * kSectorsPerCylinder;
inline constexpr int kBatches = kTransferCylinders / kBatchCylinders;

inline constexpr uint16_t kCopyBlockParagraphs = 0x0D80;   // 55 296 bytes
inline constexpr uint16_t kCompareBlockParagraphs = 2880;  // 46 080 bytes

// The words of the error line and the default volume name, side by side.
inline constexpr std::string_view kTransferWords = "read write( no name )";
inline constexpr std::string_view kReadWord = kTransferWords.substr(0, 5);
inline constexpr std::string_view kWriteWord = kTransferWords.substr(5, 5);

inline constexpr uint8_t kReturnKey = 0x0D;

// "  *  current track =    * ", the counter right-aligned in characters 21
// and 22; the wide form (fmtcopy) has 15 more blanks.
class TrackProgress {
 public:
  explicit TrackProgress(bool wide = false);
  void blankCounter();
  // Right-aligned in its two columns, blank-padded.
  void setCounter(uint8_t counter);
  const char* text() const { return text_.data(); }

 private:
  static constexpr int kCounterAt = 21;
  std::array<char, 42> text_{};
};

// The DOS memory a transfer moves cylinders through: one block of 3 456
// paragraphs for the copy programs, two of 2 880 for the compare program
// (input block first). Blocks live from allocate() to release().
class TransferBuffer {
 public:
  // `variant` gives the block size and the texts around the free memory
  // report; `blockCount` is 1 or 2.
  TransferBuffer(Services& pc, Console& console, const WorkBufferVariant& variant, int blockCount);
  // Requests the blocks in order. At the first refusal shows the free
  // memory report with the largest free block and the DOS code, waits for
  // a key and returns false (failedRequest() tells which request).
  bool allocate();
  // 0 when none failed, else 1 for the first request, 2 for the second.
  uint8_t failedRequest() const { return failedRequest_; }
  // Block `index` (0 or 1). Precondition: allocate() succeeded.
  uint8_t* block(int index) { return blocks_[index].data(); }
  // Zeros over the whole first block (55 296 bytes for the copy programs).
  void clear() { blocks_[0].clearWorkBuffer(); }
  // Gives back every block obtained.
  void release();

 private:
  std::array<WorkBuffer, 2> blocks_;
  int blockCount_ = 1;
  uint8_t failedRequest_ = 0;
};

struct TransferState {
  uint8_t inputDrive = 0;  // 0 = A, 1 = B
  uint8_t outputDrive = 1;
  char inputLetter = 'a';
  char outputLetter = 'b';
  uint16_t readSector = 0;     // next logical sector to read
  uint16_t writeSector = 0;    // next logical sector to write
  uint16_t currentSector = 0;  // first sector of the call in progress: lrn
  uint32_t bufferOffset = 0;   // of the current cylinder in the buffer
  uint8_t inputCount = 1;      // progress counters, 1 to 40
  uint8_t outputCount = 1;
  uint8_t readFailed = 0;
  uint8_t writeFailed = 0;
};

// The copy of one diskette from the input drive to the output drive.
class DisketteTransfer {
 public:
  // `buffer` outlives the transfer; `wideProgress` selects the 41-character
  // progress form.
  DisketteTransfer(Services& pc, Console& console, TransferBuffer& buffer, bool wideProgress);

  // Drives 0 = A, 1 = B; their letters go into the progress prefixes.
  void setDrives(uint8_t input, uint8_t output);
  // Eight batches of five cylinders: each read whole, then written, with
  // no retry. True when all 40 cylinders were copied; after a failure the
  // error line is on screen and no further cylinder is read or written.
  // Precondition: the buffer is held.
  bool copyDiskette();

  const TransferState& state() const { return state_; }
  TrackProgress& progress() { return progress_; }

 private:
  void resetState();
  void readBatch();
  void writeBatch();
  // Cursor to (row, 3), the prefix, the progress template with `counter`.
  void showProgress(uint8_t row, const char* prefix, uint8_t counter);
  std::span<uint8_t> cylinderInBuffer();
  // The error line with the word, the letter, AL, AH and currentSector,
  // after CR LF LF at column 3.
  void showTransferError(std::string_view word, char letter, const DosServices::AbsoluteResult& result);

  static constexpr int kPrefixLetterAt = 18;

  Services& pc_;
  Console& console_;
  TransferBuffer& buffer_;
  TransferState state_{};
  TrackProgress progress_;
  std::array<char, 20> inputPrefix_{};
  std::array<char, 20> outputPrefix_{};
  std::array<char, 59> errorLine_{};
};

}  // namespace zel
