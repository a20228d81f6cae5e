#pragma once
// The tests' own ImageDisk reader (tests/support/imdread.py, written from the
// format's description, not from our code) as the judge of the .IMD files we
// write: it reads them back, and turns them into raw images that fsck.fat
// and mtools judge.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/commandrun.h"
#include "tests/support/killpoints.h"

namespace zel::test {

inline std::string imdReader() { return std::string(ZELUT_SOURCE_DIR) + "/tests/support/imdread.py"; }

// True when the file at `path` begins as an ImageDisk file does.
inline bool isImageDiskFile(const std::filesystem::path& path) {
  char magic[4] = {};
  std::ifstream(path, std::ios::binary).read(magic, sizeof magic);
  return std::string(magic, sizeof magic) == "IMD ";
}

// The reader's verdict on `imd`, made into the raw image `raw`: empty when
// the file is a valid ImageDisk file, else what the reader said.
inline std::string imdToRaw(const std::filesystem::path& imd, const std::filesystem::path& raw) {
  int status = -1;
  std::string said = killpoints::shell("python3 " + killpoints::quoted(imdReader()) + " " + killpoints::quoted(imd) +
                                           " --raw " + killpoints::quoted(raw),
                                       &status);
  return status == 0 ? std::string()
                     : "imdread.py " + imd.string() + ": " + said + " (status " + std::to_string(status) + ")";
}

// The reader's summary of `imd`: a header line, the comment, a line a track.
inline std::string imdSummary(const std::filesystem::path& imd, int* status = nullptr) {
  return killpoints::shell("python3 " + killpoints::quoted(imdReader()) + " " + killpoints::quoted(imd) + " --summary",
                           status);
}

// `zelut disk convert IN OUT` (and `extra` arguments): what it said, and
// its exit status.
inline CommandOutput convertDiskette(const std::filesystem::path& in, const std::filesystem::path& out,
                                     const std::vector<std::string>& extra = {}) {
  CommandCall call{{std::string(ZELUT_BIN_DIR) + "/zelut", "disk", "convert", in.string(), out.string()}, {}, 0, {}};
  call.argv.insert(call.argv.end(), extra.begin(), extra.end());
  return runCommand(call);
}

}  // namespace zel::test
