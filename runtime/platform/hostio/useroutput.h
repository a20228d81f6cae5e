#pragma once
// Writing a file the user named (a PDF, a PNG, a screen dump, the printer
// file), as a shell's `>` would where that is safe, and whole where it can
// be:
// - an existing device, FIFO or socket is written into (`--png
//   /dev/stdout | ...`, `/dev/null`); replacing it would take it away;
// - a symbolic link is followed to what it names, and the link stays;
// - a regular file, or a new name, is written through a temporary file in
//   its folder (O_CREAT | O_EXCL | O_NOFOLLOW, an unpredictable name),
//   every write checked, synced, and renamed over it at the end: a failure
//   on the way (a full disk, a file-size limit) leaves what was there;
// - an output that is the input (the same file, by identity) is refused.
// The printer file is appended to, never replaced: AppendFile below.
#include <sys/types.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "runtime/platform/hostio/atomicfile.h"

namespace zel {

struct OutputOptions {
  std::string input;          // a file the output must not be; empty: none
  bool keepExisting = false;  // a regular file already there is kept (FileWriteResult::keptExisting)
};

class UserOutput {
 public:
  // Opens the output at `path`; ok() says whether it could.
  UserOutput(const std::string& path, OutputOptions options = {});
  // Abandons an output not finished: its temporary file goes.
  ~UserOutput();
  UserOutput(const UserOutput&) = delete;
  UserOutput& operator=(const UserOutput&) = delete;

  bool ok() const { return result_.ok(); }
  // The descriptor the output is written through, for writers in other
  // processes (writeIntoDescriptor); -1 once finished.
  int descriptor() const { return fd_; }
  // Writes `bytes` on; false (now and at every later write) once a write failed.
  bool write(std::span<const uint8_t> bytes);
  bool write(std::string_view bytes) {
    return write(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  }
  // Ends the output: a temporary file synced and put in place. The result
  // of the whole output.
  const FileWriteResult& finish();
  // What finish does to a temporary file, for a signal handler that ends the
  // process with the output unfinished: synced, given its mode and renamed
  // into place, with async-signal-safe calls alone and no result. Nothing
  // for a device, or an output that failed. Once called, the output must not
  // be used again.
  void finishFromSignalHandler() const;
  const FileWriteResult& result() const { return result_; }
  // result() in words, for the path as the user gave it.
  std::string message() const;

 private:
  void openDevice();
  void openTemporary(const std::string& target);

  std::string path_;
  OutputOptions options_;
  FileWriteResult result_;
  int fd_ = -1;
  int folderFd_ = -1;       // a temporary's folder
  std::string temporary_;   // a temporary's name in it; empty for a device
  std::string targetName_;  // the name it replaces
  mode_t mode_ = 0644;
};

// Writes `contents` to `path` as UserOutput does.
[[nodiscard]] FileWriteResult writeUserFile(const std::string& path, std::string_view contents,
                                            OutputOptions options = {});

// Writes all of `bytes` into `fd`, an output opened by another process of
// the run (a UserOutput's descriptor, inherited): 0, or the errno of the
// failure. A FIFO whose reader went away fails with EPIPE; SIGPIPE does not
// end the writer.
int writeIntoDescriptor(int fd, std::string_view bytes);

// A file that only ever grows (the printer file): opened with O_APPEND,
// through links, made when missing. A FIFO or device is opened without
// blocking, so that a reader that is not there, or stops, is a failure and
// not a PC that waits for good. An append that fails is taken back (the
// file cut to its length before it), so the file holds whole appends only,
// as a replaced file is old or new.
class AppendFile {
 public:
  AppendFile() = default;
  ~AppendFile() { close(); }
  AppendFile(const AppendFile&) = delete;
  AppendFile& operator=(const AppendFile&) = delete;

  // 0, or the errno of the failure.
  int open(const std::string& path);
  bool isOpen() const { return fd_ >= 0; }
  // 0, or the errno of the failure; a FIFO or device that takes nothing for
  // `deadlineMs` fails with ETIMEDOUT.
  int append(std::span<const uint8_t> bytes, int deadlineMs);
  // Closes; 0, or the errno of the failure. The file is not synced, as the
  // output of a print tool is not: each append's own failure (a full disk,
  // the file-size limit) is reported by append already, and a print run
  // does not wait for the disk.
  int close();

 private:
  int fd_ = -1;
  bool regular_ = false;
};

}  // namespace zel
