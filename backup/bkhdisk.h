#pragma once
// bkhdisk: backs up every file of the root of hard disk C to F and of each
// sub-directory of that root, whole, under its bare name, onto a series of
// formatted diskettes in drive A, each erased and numbered first; a file
// that does not fit goes whole onto the next diskette. On request a log on
// the hard disk lists every file under its diskette's number and ends with
// the statistics, which are also shown and printed.
#include <array>
#include <cstdint>
#include <vector>

#include "backup/backuplog.h"
#include "backup/filecopy.h"
#include "backup/filetable.h"
#include "base/nodiscard.h"
#include "diskinfo/volumename.h"
#include "runtime/runtime.h"

namespace zel {

// The counters of one cycle of the dialogue.
struct BackupTotals {
  uint32_t totalBytes = 0;     // files completely copied in this cycle
  uint32_t disketteBytes = 0;  // files completely copied onto this diskette
  uint32_t fileBytes = 0;      // written so far of the file being copied
  uint16_t totalFiles = 0;
  uint16_t fileNumber = 1;      // of the file being copied, on this diskette
  uint16_t disketteNumber = 0;  // the last diskette asked for; never reset
  uint16_t entryLimit = 0;      // root entries of the cycle's first diskette, less 2
};

class Bkhdisk final : private FileCopyDialogue {
 public:
  explicit Bkhdisk(Services& pc);
  // Runs cycles of the dialogue until the run ends; the start drive and
  // directory are current again at the end.
  [[noreturn]] void run();

 private:
  enum class ZEL_NODISCARD Step : uint8_t { Go, StartOver };

  void cycle();
  void introduce();
  void chooseDrive();
  void askForLog();
  Step prepareFirstDiskette();
  Step backUpRoot();
  Step backUpSubdirectories();
  Step copyTable(bool subdirectory);
  Step copyRecord(bool subdirectory);
  [[noreturn]] void allThrough();
  void showSearchError(DosError error, const char* pattern);
  void lineStart(const char* text);
  Step promptA();
  Step promptB();
  void startOver();
  [[noreturn]] void endRun();
  void showStatistics();

  // A diskette: the prompt, the beeps, the reply; false on Esc.
  bool askForDiskette(bool afterNoRoom);
  void beep();
  // Erases the diskette; when it had nothing to erase, only 'c' goes on.
  bool eraseWithQuestion();
  void showDiskStatus(bool fullForm);
  void blankDisketteFields();
  uint16_t readEntryLimit();

  // FileCopyDialogue.
  bool roomForFile() override;
  void showProgress() override;
  bool chunkWritten(uint16_t bytes) override;
  bool nextDiskette() override;
  void endOfFile() override;
  void showTooManyFiles();
  void showNameOnDiskette();
  bool nameOnDiskette() const;

  Services& pc_;
  Console console_;
  Frame frame_;
  Banner banner_;
  DirectoryContext context_;
  WorkBuffer buffer_;
  PrinterOutput printer_;
  StatisticsBox statistics_;
  BackupLog log_;
  FileCopy copy_;

  BackupTotals totals_{};
  uint8_t inputDrive_ = 2;
  char inputLetter_ = 'c';
  bool progressDrawn_ = false;
  bool statusDrawn_ = false;
  std::array<char, 22> directoryName_{};  // 21 characters, blank-filled: "root" or the sub-directory
  std::array<char, kDirectoryNameBytes + 1> subdirectory_{};
  std::array<char, kDirectoryNameBytes + 3> pathPrefix_{};  // "\NAME\"
  std::array<char, 6> rootPattern_{};                       // "c:*.*"
  std::array<char, 3 + kDirectoryNameBytes + 5> subdirectoryPattern_{};
  std::array<char, 4> rootPath_{};  // "c:\"
  FileNameTable table_{};
  DirectoryNameList directories_{};
  FindArea findArea_{};
  FileRecord record_{};
  VolumeName volumeName_{};
  std::array<uint8_t, kBootSectorBytes> bootSector_{};
  // The bare names copied onto the diskette in the drive.
  std::vector<FileRecord> namesOnDiskette_;

  std::array<char, 42> insertLine_{};
  std::array<char, 59> statusLine_{};
  std::array<char, 59> tooManyLine_{};
  std::array<char, 34> bytesLine_{};
  std::array<char, 62> totalBytesLine_{};
  std::array<char, 53> totalFilesLine_{};
  std::array<char, 20> inputDriveLine_{};
  std::array<char, 21> outputDriveLine_{};
};

}  // namespace zel
