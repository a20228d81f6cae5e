#pragma once
// The copy of one file from the input drive onto the output diskette for
// the backup programs, always whole: a diskette that fills in the middle of
// a file loses the partial copy, and the file is copied again from its
// first byte onto the next one. The copy keeps the file's DOS date and
// time. Also the erasing of every normal file of drive A.
#include <array>
#include <cstdint>
#include <string_view>

#include "base/disklayout.h"
#include "base/nodiscard.h"
#include "runtime/runtime.h"

namespace zel {

// The longest path of a copy: a backslash, a sub-directory name of up to 12
// characters, a backslash, a bare name of 12 and the zero.
inline constexpr int kCopyPathBytes = 1 + 12 + 1 + 12 + 1;

struct CopyState {
  uint8_t inputDrive = 2;  // 0 = A
  uint16_t inputHandle = 0;
  std::array<char, kCopyPathBytes> inputPath{};
  uint8_t outputDrive = 0;
  uint16_t outputHandle = 0;
  std::array<char, kCopyPathBytes> outputPath{};
  std::array<char, kCopyPathBytes> savedOutputPath{};
  uint8_t savedOutputLength = 0;
  uint16_t bytesRead = 0;
  FileStamp savedStamp;     // the input's, read at its open
  bool openFailed = false;  // open or create
  bool readFailed = false;
  bool endOfInput = false;
  bool writeFailed = false;
  bool noRoom = false;
  bool closeFailed = false;
  bool deleteFailed = false;
};

// How a program shows the failure of a step: its error panel, the style of
// its DOS error lines and the labels before the paths; its no-room panel and
// text.
struct CopyFailureStyle {
  Panel errorPanel;
  DosErrorStyle errorStyle = DosErrorStyle::Flush;
  const char* inputLabel;
  const char* outputLabel;
  Panel noRoomPanel;
  const char* noRoomText;
};

// What the copy of one file asks of the program around it.
class FileCopyDialogue {
 public:
  virtual ~FileCopyDialogue() = default;
  // Before the output is created: false when the file is to go onto the
  // next diskette (the program has shown why).
  virtual bool roomForFile() = 0;
  // The progress panel (after the files are open).
  virtual void showProgress() = 0;
  // After a write that wrote all its bytes; false treats it as no room.
  virtual bool chunkWritten(uint16_t bytes) = 0;
  // The partial copy is gone; asks for the next diskette and prepares it.
  // False: the user stopped.
  virtual bool nextDiskette() = 0;
  // The end of input was read; both files are still open.
  virtual void endOfFile() = 0;
};

enum class ZEL_NODISCARD CopyOutcome : uint8_t {
  Copied,   // the copy is closed and has the input's date and time (if they could be read)
  Failed,   // a step failed and showed why; nothing is open
  Stopped,  // the user stopped at the next-diskette prompt; nothing is open
};

class FileCopy {
 public:
  // All outlive the copy; `buffer` is allocated before the first copy.
  FileCopy(Services& pc, Console& console, Frame& frame, WorkBuffer& buffer, const CopyFailureStyle& style);

  CopyState& state() { return state_; }
  // The buffer was (re)allocated: its bytes are unknown.
  void bufferAllocated() { filledBytes_ = UINT32_MAX; }

  // The steps; each selects its drive first, and on failure shows it and
  // sets its flag. True on success.
  bool openInputFile();
  bool createOutputFile();
  bool readChunk();   // false on a failed read; endOfInput set at the end
  bool writeChunk();  // false on a failed or short write (noRoom set for short)
  bool closeInputFile();
  bool closeOutputFile();
  void removeOutputFile();  // a failure is shown, never acted on
  // The saved date and time onto the closed copy through a fresh handle
  // (none when they could not be read); false when that failed (shown).
  bool restoreFileTime();
  // The output path again from the saved copy.
  void restoreOutputPath();
  // `prefix` (may be empty) and the bare name; the output path also into
  // its saved copy. Precondition: they fit kCopyPathBytes.
  void setInputPath(std::string_view prefix, const char* bareName);
  void setOutputPath(std::string_view prefix, const char* bareName);

  // The program's no-room panel and text, the input file's label and path.
  void showNoRoom();

  // The whole copy of the file whose paths are set, through the diskette
  // changes that `dialogue` makes.
  CopyOutcome copyFile(FileCopyDialogue& dialogue);

 private:
  enum class ZEL_NODISCARD TransferEnd : uint8_t { Done, NoRoom, Failed };
  TransferEnd transfer(FileCopyDialogue& dialogue);
  void showFailure(DosError error, const char* label, const char* path);

  Services& pc_;
  Console& console_;
  Frame& frame_;
  WorkBuffer& buffer_;
  const CopyFailureStyle& style_;
  CopyState state_{};
  // The buffer is zero beyond this many bytes: the zeroing before a read
  // covers only what the last read filled.
  uint32_t filledBytes_ = UINT32_MAX;
};

// Deletes every normal file of the current directory of drive A with one
// FCB delete (eleven "?"); read-only, hidden and system files, directories
// and the label stay. False when nothing was deleted.
bool eraseOutputDiskette(DosServices& dos);

}  // namespace zel
