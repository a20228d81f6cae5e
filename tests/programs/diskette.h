#pragma once
// 360 KB diskette images for program tests, made, filled and judged by the
// independent FAT tools (dosfstools, mtools).
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/judges.h"
#include "tests/support/testpc.h"

namespace zel::test {

// The output of a shell command (stdout and stderr), with the mtools
// environment set; `status` receives the exit status.
std::string shellOutput(const std::string& command, int* status = nullptr);

// The lines of a screen or attribute dump.
std::vector<std::string> dumpLines(const std::string& text);

class Diskette {
 public:
  // A freshly made 360 KB FAT12 image; `label` empty: no volume label.
  explicit Diskette(const std::string& label = "");
  const std::filesystem::path& image() const { return image_; }
  // A file in the root (or "SUB/NAME" below a directory made before).
  void addFile(const std::string& dosPath, const std::string& contents = "data");
  void addHiddenFile(const std::string& dosPath);
  void addDirectory(const std::string& dosPath);
  // The root directory's entries in FCB form with a blank between name and
  // extension ("A        TXT"), hidden ones and directories included, the
  // label and deleted entries excluded.
  std::vector<std::string> rootNames() const;
  // The 11 bytes of the root directory's volume label entry; empty when
  // there is none.
  std::string rawLabel() const;
  // What `mlabel -s` says.
  std::string mlabelShow() const;
  // True when `fsck.fat -n` finds nothing to mend.
  bool fsckClean(std::string* report = nullptr) const;
  // The image's bytes.
  std::string bytes() const;

 private:
  void mtools(const std::string& command) const;
  TempDir dir_;
  std::filesystem::path image_;
};

}  // namespace zel::test
