#pragma once
// bkdir: copies the files of one directory of a drive A to F, all of them
// or those the user accepts one by one, into a directory of another drive,
// whole; a file that does not fit goes whole onto the next formatted
// diskette, and diskettes in drive A can be erased first. Directory after
// directory until the user wants no more.
#include <array>
#include <cstdint>
#include <string>

#include "backup/filecopy.h"
#include "backup/filetable.h"
#include "runtime/runtime.h"

namespace zel {

// A typed directory name and a backslash, zero-filled; the root is empty.
inline constexpr int kDirectoryFieldBytes = 23;
// The path fields of a copy: a prefix, a bare name of 12 and the zero. A
// typed name of more than 8 characters would overrun them.
inline constexpr int kBkdirPathBytes = 23;
inline constexpr int kTypedDirectoryMaximum = 8;

enum class FileFilterMode : uint8_t { AllFiles, SelectFiles };

class Bkdir final : private FileCopyDialogue {
 public:
  explicit Bkdir(Services& pc);
  // Runs cycles until the more question is answered with anything but 'y'
  // or the user stops at a next-diskette prompt; the start drive and
  // directory are current again at the end.
  [[noreturn]] void run();

 private:
  // One directory; returns when the more question is to follow.
  void cycle();
  void introduce();
  bool chooseDrives();
  bool askErase();
  // A typed directory name into `field`; false after an error prompt.
  bool readDirectory(const char* prompt, std::array<char, kDirectoryFieldBytes>& field, std::string& prefix);
  bool changeToRoot(char letter);
  bool createOutputDirectory();
  void chooseMode();
  bool samePlace();
  // The directory's DOS path from its drive's root, without a trailing
  // backslash but for the root's.
  std::string directoryPath(char letter, const std::array<char, kDirectoryFieldBytes>& field) const;
  bool listFiles();
  bool acceptFile(const FileRecord& record);
  void copyFiles();
  void showNoFiles();
  void allThrough();
  void drawOwnBox(uint8_t top, uint8_t left, uint8_t bottom, uint8_t right);
  void lineStart(const char* text);
  void errorPrompt(bool copyError = false);
  bool moreQuestion();
  [[noreturn]] void end();
  std::string shownPath(char letter, const std::array<char, kDirectoryFieldBytes>& field) const;

  // FileCopyDialogue.
  bool roomForFile() override { return true; }
  void showProgress() override;
  bool chunkWritten(uint16_t) override { return true; }
  bool nextDiskette() override;
  void endOfFile() override;

  Services& pc_;
  Console console_;
  Frame frame_;
  Banner banner_;
  DirectoryContext context_;
  WorkBuffer buffer_;
  FileCopy copy_;

  uint8_t inputDrive_ = 2, outputDrive_ = 0;
  char inputLetter_ = 'c', outputLetter_ = 'a';
  std::array<char, kDirectoryFieldBytes> inputField_{};
  std::array<char, kDirectoryFieldBytes> outputField_{};
  std::string inputPrefix_, outputPrefix_;
  std::string pattern_;
  FileFilterMode mode_ = FileFilterMode::AllFiles;
  bool progressDrawn_ = false;
  LineBuffer lineBuffer_{};
  FileNameTable table_{};
  FindArea findArea_{};
  FileRecord record_{};
};

}  // namespace zel
