#pragma once
// Path helpers for the host volume tests, on the tests' temporary folders.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "runtime/platform/volume/host/hostvolume.h"
#include "runtime/platform/volume/host/shortnames.h"
#include "tests/support/tempdir.h"

namespace zel::hosttest {

using test::TempDir;

// "SUB\\FILE.TXT" as a VolumePath; components must be valid 8.3 names.
inline VolumePath dosPath(const std::string& text) {
  VolumePath path;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\\', start);
    if (end == std::string::npos) end = text.size();
    path.push_back(*parseDisplayName(text.substr(start, end - start)));
    start = end + 1;
  }
  return path;
}

inline FcbName fcbName(const std::string& text) { return *parseDisplayName(text); }

inline std::unique_ptr<HostVolume> openVolume(const TempDir& dir, HostVolumeOptions options = {}) {
  auto opened = HostVolume::open(dir.path(), std::move(options));
  return opened.ok() ? std::move(opened.value) : nullptr;
}

// Display names of a directory listing, in listing order.
inline std::vector<std::string> namesOf(const std::vector<DirEntry>& entries) {
  std::vector<std::string> names;
  for (const DirEntry& entry : entries) names.push_back(displayName(entry.name));
  return names;
}

// True when the folder's file system keeps user extended attributes.
bool supportsUserXattrs(const TempDir& dir);

// A test fixture on the UTC time zone, so that local-time DOS dates are
// known; the zone is put back afterwards.
class UtcTimeZone : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("TZ");
    oldTz_ = old ? std::optional<std::string>(old) : std::nullopt;
    ::setenv("TZ", "UTC", 1);
    ::tzset();
  }
  void TearDown() override {
    if (oldTz_)
      ::setenv("TZ", oldTz_->c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }

 private:
  std::optional<std::string> oldTz_;
};

}  // namespace zel::hosttest
