#pragma once
// Helpers for the FAT driver tests: temporary folders, the external oracles
// (mkfs.fat, fsck.fat, mtools) and 8.3 name conversion.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "runtime/platform/dos/fat/fatvolume.h"

namespace zel::fattest {

namespace fs = std::filesystem;

struct RunResult {
  int exitCode = -1;
  std::string output;  // stdout and stderr
};

inline RunResult run(const std::string& command) {
  RunResult result;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return result;
  char buffer[4096];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
  int status = ::pclose(pipe);
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// Full path of a tool, searching PATH and the sbin folders; empty if absent.
inline std::string tool(const std::string& name) {
  for (const char* dir : {"/usr/sbin/", "/sbin/", "/usr/bin/", "/bin/", "/usr/local/bin/"}) {
    if (fs::exists(std::string(dir) + name)) return std::string(dir) + name;
  }
  RunResult r = run("command -v " + name);
  if (r.exitCode != 0) return {};
  while (!r.output.empty() && (r.output.back() == '\n')) r.output.pop_back();
  return r.output;
}

inline bool haveTools(std::initializer_list<const char*> names) {
  for (const char* n : names) {
    if (tool(n).empty()) return false;
  }
  return true;
}

#define ZEL_REQUIRE_TOOLS(...)                                                   \
  do {                                                                           \
    if (!::zel::fattest::haveTools({__VA_ARGS__})) GTEST_SKIP() << "tool missing"; \
  } while (0)

// An mtools command line with the environment mtools needs for our images.
inline RunResult mtools(const std::string& args) {
  return run("MTOOLS_NO_VFAT=1 MTOOLS_SKIP_CHECK=1 " + args);
}

inline std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "zelfat.XXXXXX").string();
    path_ = ::mkdtemp(pattern.data()) ? fs::path(pattern) : fs::path();
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }
  fs::path operator/(const std::string& name) const { return path_ / name; }

 private:
  fs::path path_;
};

inline std::vector<uint8_t> readHostFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

inline void writeHostFile(const fs::path& p, const std::vector<uint8_t>& bytes) {
  std::ofstream out(p, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Bytes that differ from position to position, so misplaced data shows.
inline std::vector<uint8_t> pattern(size_t sizeBytes, uint32_t seed) {
  std::vector<uint8_t> bytes(sizeBytes);
  uint32_t x = seed * 2654435761u + 1;
  for (auto& b : bytes) {
    x = x * 1103515245u + 12345u;
    b = static_cast<uint8_t>(x >> 16);
  }
  return bytes;
}

// "README.TXT" -> "README  TXT"; "LABEL" for 11-character labels via fcbLabel.
inline FcbName fcb(const std::string& name) {
  FcbName out;
  out.fill(' ');
  size_t dot = name.find('.');
  std::string base = name.substr(0, dot);
  std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
  for (size_t i = 0; i < base.size() && i < 8; ++i) out[i] = base[i];
  for (size_t i = 0; i < ext.size() && i < 3; ++i) out[8 + i] = ext[i];
  return out;
}

inline FcbName fcbLabel(const std::string& label) {
  FcbName out;
  out.fill(' ');
  for (size_t i = 0; i < label.size() && i < 11; ++i) out[i] = label[i];
  return out;
}

inline std::string text(const FcbName& name) { return std::string(name.begin(), name.end()); }

// "DIR/SUB/FILE.TXT" -> VolumePath.
inline VolumePath vpath(const std::string& path) {
  VolumePath out;
  size_t start = 0;
  while (start < path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    out.push_back(fcb(path.substr(start, slash - start)));
    start = slash + 1;
  }
  return out;
}

// A fixed clock: 1994-06-15 13:45:30.
inline constexpr uint16_t kClockTime = 13 << 11 | 45 << 5 | 15;
inline constexpr uint16_t kClockDate = 14 << 9 | 6 << 5 | 15;
inline DosClock fixedClock() {
  return [] { return std::pair<uint16_t, uint16_t>{kClockTime, kClockDate}; };
}

// Makes a FAT image of `sizeKb` kilobytes with mkfs.fat plus `options`.
inline void makeImage(const fs::path& image, int sizeKb, const std::string& options = "") {
  fs::remove(image);
  RunResult r = run(tool("mkfs.fat") + " " + options + " -C " + quoted(image) + " " + std::to_string(sizeKb));
  ASSERT_EQ(r.exitCode, 0) << r.output;
}

inline std::unique_ptr<FatVolume> mountImage(const fs::path& image, bool readOnly = false) {
  auto device = ImageFileDevice::open(image.string(), readOnly);
  EXPECT_TRUE(device.ok());
  if (!device.ok()) return nullptr;
  auto volume = FatVolume::mount(std::move(device.value), fixedClock());
  EXPECT_TRUE(volume.ok()) << "mount error " << int(volume.error);
  return std::move(volume.value);
}

// fsck.fat -n in read-only mode; succeeds when no error was found.
inline ::testing::AssertionResult fsckClean(const fs::path& image) {
  RunResult r = run(tool("fsck.fat") + " -n -c 437 " + quoted(image));
  if (r.exitCode == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "fsck.fat exit " << r.exitCode << ":\n" << r.output;
}

// The content of ::PATH in the image as mcopy reads it.
inline std::vector<uint8_t> mcopyOut(const fs::path& image, const std::string& dosPath,
                                     const TempDir& dir) {
  fs::path out = dir / "mcopy.out";
  fs::remove(out);
  RunResult r = mtools("mcopy -n -i " + quoted(image) + " '::" + dosPath + "' " + quoted(out));
  EXPECT_EQ(r.exitCode, 0) << r.output;
  return readHostFile(out);
}

inline DosStatus writeWhole(FatVolume& volume, const std::string& path, const std::vector<uint8_t>& bytes,
                            uint8_t attributes = 0) {
  auto file = volume.create(vpath(path), attributes);
  if (!file.ok()) return {file.error};
  auto written = file.value->write(bytes);
  if (!written.ok()) return {written.error};
  if (written.value != bytes.size()) return {DosError::GeneralFailure};
  return file.value->close();
}

inline DosResult<std::vector<uint8_t>> readWhole(FatVolume& volume, const std::string& path) {
  auto file = volume.open(vpath(path), OpenAccess::Read);
  if (!file.ok()) return dosFailure<std::vector<uint8_t>>(file.error);
  std::vector<uint8_t> bytes(file.value->sizeBytes());
  auto n = file.value->read(bytes);
  if (!n.ok()) return dosFailure<std::vector<uint8_t>>(n.error);
  bytes.resize(n.value);
  return {DosError::None, bytes};
}

}  // namespace zel::fattest
