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

#include "runtime/platform/volume/fat/fatvolume.h"
#include "tests/support/judges.h"
#include "tests/support/tempdir.h"

namespace zel::fattest {

namespace fs = std::filesystem;
using test::TempDir;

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

// Full path of an outside tool; empty if absent.
inline std::string tool(const std::string& name) { return test::judgePath(name); }

// An mtools command line with the environment mtools needs for our images.
inline RunResult mtools(const std::string& args) { return run("MTOOLS_NO_VFAT=1 MTOOLS_SKIP_CHECK=1 " + args); }

inline std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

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
inline FcbName fcbName(const std::string& name) {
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
    out.push_back(fcbName(path.substr(start, slash - start)));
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

// Lines of fsck.fat output that report nothing wrong: the banner, the
// summary, and its note that a DOS 3.3 boot sector has no label field.
inline bool harmlessFsckLine(const std::string& line) {
  static const char* const kHarmless[] = {
      "fsck.fat ",
      "Leaving filesystem unchanged.",
      "  Auto-removing label from boot sector.",
      "Label '' stored in boot sector is not valid.",
  };
  if (line.empty() || line.find(" files, ") != std::string::npos) return true;
  if (line.find("and label '' stored in boot sector and different.") != std::string::npos) return true;
  if (line == "  Auto-copying volume label from root directory to boot sector.") return true;
  for (const char* prefix : kHarmless) {
    if (line.rfind(prefix, 0) == 0) return true;
  }
  return false;
}

// fsck.fat -n (no changes); succeeds when it reports nothing but notes.
inline ::testing::AssertionResult fsckClean(const fs::path& image) {
  RunResult r = run(tool("fsck.fat") + " -n -c 437 " + quoted(image));
  bool clean = r.exitCode == 0 || r.exitCode == 1;
  size_t start = 0;
  while (clean && start < r.output.size()) {
    size_t end = r.output.find('\n', start);
    if (end == std::string::npos) end = r.output.size();
    clean = harmlessFsckLine(r.output.substr(start, end - start));
    start = end + 1;
  }
  if (clean) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "fsck.fat exit " << r.exitCode << ":\n" << r.output;
}

// The content of ::PATH in the image as mcopy reads it.
inline std::vector<uint8_t> mcopyOut(const fs::path& image, const std::string& dosPath, const TempDir& dir) {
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
  if (!file.ok()) return DosFailure{file.error};
  std::vector<uint8_t> bytes(file.value->sizeBytes());
  auto n = file.value->read(bytes);
  if (!n.ok()) return DosFailure{n.error};
  bytes.resize(n.value);
  return {DosError::None, bytes};
}

}  // namespace zel::fattest

namespace zel::fattest {

// BPB fields of a volume formatted in memory, without any tool. The boot
// sector is a DOS 3.3 one: no extended BPB, no file-system name.
struct FormatParams {
  uint16_t bytesPerSector = 512;
  uint8_t sectorsPerCluster = 2;
  uint16_t reservedSectors = 1;
  uint8_t fatCount = 2;
  uint16_t rootEntries = 112;
  uint32_t totalSectors = 720;
  uint8_t media = 0xFD;
  uint16_t sectorsPerFat = 2;
  bool fat16 = false;  // how the first two FAT entries are written
};

inline void put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}

inline std::vector<uint8_t> bootSector33(const FormatParams& p) {
  std::vector<uint8_t> boot(512, 0);
  const uint8_t head[] = {0xEB, 0x34, 0x90, 'I', 'B', 'M', ' ', ' ', '3', '.', '3'};
  std::copy(std::begin(head), std::end(head), boot.begin());
  put16(boot, 0x0B, p.bytesPerSector);
  boot[0x0D] = p.sectorsPerCluster;
  put16(boot, 0x0E, p.reservedSectors);
  boot[0x10] = p.fatCount;
  put16(boot, 0x11, p.rootEntries);
  if (p.totalSectors < 0x10000) {
    put16(boot, 0x13, p.totalSectors);
  } else {
    put16(boot, 0x20, p.totalSectors);
    put16(boot, 0x22, p.totalSectors >> 16);
  }
  boot[0x15] = p.media;
  put16(boot, 0x16, p.sectorsPerFat);
  put16(boot, 0x18, 9);  // sectors per track
  put16(boot, 0x1A, 2);  // heads
  boot[0x1FE] = 0x55;
  boot[0x1FF] = 0xAA;
  return boot;
}

inline std::vector<uint8_t> formatImage(const FormatParams& p = {}) {
  std::vector<uint8_t> image(size_t{p.totalSectors} * 512, 0);
  std::vector<uint8_t> boot = bootSector33(p);
  std::copy(boot.begin(), boot.end(), image.begin());
  for (uint32_t copy = 0; copy < p.fatCount; ++copy) {
    size_t fat = (p.reservedSectors + size_t{copy} * p.sectorsPerFat) * 512;
    image[fat] = p.media;
    image[fat + 1] = 0xFF;
    image[fat + 2] = 0xFF;
    if (p.fat16) image[fat + 3] = 0xFF;
  }
  return image;
}

inline std::unique_ptr<FatVolume> mountMemory(std::vector<uint8_t> image, MemoryDevice** device = nullptr) {
  auto owned = std::make_unique<MemoryDevice>(std::move(image));
  if (device) *device = owned.get();
  auto volume = FatVolume::mount(std::move(owned), fixedClock());
  EXPECT_TRUE(volume.ok()) << "mount error " << int(volume.error);
  return std::move(volume.value);
}

}  // namespace zel::fattest
