// Formats of the host volume: user.DOSATTRIB values, DOS dates, the
// clamped free space and the synthesized boot sector.
#include <gtest/gtest.h>

#include <cstdlib>

#include "runtime/platform/volume/host/dosattrib.h"
#include "runtime/platform/volume/host/dostime.h"
#include "runtime/platform/volume/host/hostgeometry.h"
#include "tests/unit/host/hosttestutil.h"

namespace zel {
namespace {

std::vector<uint8_t> bytes(std::initializer_list<int> values) {
  std::vector<uint8_t> out;
  for (int v : values) out.push_back(static_cast<uint8_t>(v));
  return out;
}

std::vector<uint8_t> text(const std::string& s, bool withNul) {
  std::vector<uint8_t> out(s.begin(), s.end());
  if (withNul) out.push_back(0);
  return out;
}

uint32_t load32(const std::array<uint8_t, 512>& s, size_t at) {
  return s[at] | s[at + 1] << 8 | s[at + 2] << 16 | static_cast<uint32_t>(s[at + 3]) << 24;
}
uint16_t load16(const std::array<uint8_t, 512>& s, size_t at) { return static_cast<uint16_t>(s[at] | s[at + 1] << 8); }

struct BlobCase {
  const char* what;
  std::vector<uint8_t> blob;
  std::optional<uint32_t> attributes;
};

TEST(DosAttrib, DecodesBothSambaForms) {
  const BlobCase cases[] = {
      {"hex string as Wine writes it", text("0x22", false), 0x22},
      {"hex string with its NUL", text("0x2", true), 0x02},
      {"upper-case hex", text("0X1A", true), 0x1A},
      // "0x21\0", pad, version 3, level 3, pad to 12, valid flags, attrib, ...
      {"version 3",
       bytes({'0', 'x', '2', '1', 0, 0, 3, 0, 3, 0, 0, 0, 0x11, 0, 0, 0, 0x21, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
              0,   0,   0,   0,   0, 0, 0, 0, 0, 0, 0, 0, 0,    0, 0, 0, 0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
       0x21},
      {"version 1", bytes({'0', 'x', '2', '0', 0, 0, 1, 0, 1, 0, 0, 0, 0x24, 0, 0, 0, 0, 0, 0, 0}), 0x24},
      // ksmbd: empty string, version 4, valid flags, attrib, itime, create time
      {"version 4",
       bytes({0, 0, 4, 0, 4, 0, 0, 0, 0x51, 0, 0, 0, 0x02, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4, 5, 6, 7, 8}),
       0x02},
      // as current Samba stores it (getfattr: 0sAAAFAAUAAAARAAAAIAAAAEJ2JYSOd9UB)
      {"version 5",
       bytes({0, 0, 5, 0, 5, 0, 0, 0, 0x11, 0, 0, 0, 0x20, 0, 0, 0, 0x42, 0x76, 0x25, 0x84, 0x8e, 0x77, 0xd5, 0x01}),
       0x20},
      {"no prefix", text("22", true), std::nullopt},
      {"not hex", text("0xZZ", true), std::nullopt},
      {"empty", {}, std::nullopt},
      {"unknown version", bytes({0, 0, 9, 0, 9, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0}), std::nullopt},
      {"level differs from version", bytes({0, 0, 5, 0, 4, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0}), std::nullopt},
      {"cut short", bytes({0, 0, 5, 0, 5, 0, 0, 0, 0x11, 0}), std::nullopt},
  };
  for (const BlobCase& c : cases) EXPECT_EQ(decodeDosAttrib(c.blob), c.attributes) << c.what;
}

TEST(DosAttrib, WritesTheHexStringWithItsNul) {
  EXPECT_EQ(encodeDosAttrib(0x20), text("0x20", true));
  EXPECT_EQ(encodeDosAttrib(0x7), text("0x7", true));
  for (uint32_t value : {0u, 1u, 0x27u, 0x10u, 0x3Fu}) EXPECT_EQ(decodeDosAttrib(encodeDosAttrib(value)), value);
}

class DosTimeInUtc : public hosttest::UtcTimeZone {};

TEST_F(DosTimeInUtc, PacksInTwoSecondStepsRoundingDown) {
  // 1990-06-15 12:34:57 UTC
  PackedDateTime value = dosDateTimeOf(645453297);
  EXPECT_EQ(value.date, (10 << 9) | (6 << 5) | 15);
  EXPECT_EQ(value.time, (12 << 11) | (34 << 5) | 28);
  EXPECT_EQ(dosDateTimeOf(645453296).time, value.time);
  EXPECT_EQ(secondsOf(value), 645453296);
}

TEST_F(DosTimeInUtc, ClampsToTheDosRange) {
  EXPECT_EQ(dosDateTimeOf(0).date, (0 << 9) | (1 << 5) | 1);  // 1970 -> 1980-01-01
  EXPECT_EQ(dosDateTimeOf(0).time, 0);
  EXPECT_EQ(dosDateTimeOf(315532799).date, (1 << 5) | 1);  // 1979-12-31 23:59:59
  EXPECT_EQ(dosDateTimeOf(315532800).date, (1 << 5) | 1);  // 1980-01-01 00:00:00
  PackedDateTime late = dosDateTimeOf(5000000000);         // 2128
  EXPECT_EQ(late.date, (127 << 9) | (12 << 5) | 31);
  EXPECT_EQ(late.time, (23 << 11) | (59 << 5) | 29);
}

struct SpaceCase {
  uint64_t totalBytes;
  uint64_t freeBytes;
  uint16_t sectorsPerCluster;
  uint16_t totalClusters;
  uint16_t freeClusters;
};

// Up to 65524 clusters the figures are the host's; past them the total is
// that limit, and the smaller of used and free stays exact up to half of it.
TEST(HostGeometry, ClampsFreeSpaceAsDosReportsBigDisks) {
  constexpr uint64_t kMB = 1024 * 1024;
  const SpaceCase cases[] = {
      {0, 0, 1, 0, 0},
      {10 * kMB, 5 * kMB, 1, 20480, 10240},
      {100 * kMB, 1 * kMB, 4, 51200, 512},
      {65524ull * 512, 512, 1, 65524, 1},
      {65525ull * 512, 0, 2, 32762, 0},
      {2048 * kMB, 2048 * kMB, 64, 65524, 65524},
      {1024 * 1024 * kMB, 10 * kMB, 64, 65524, 320},
      {1024 * 1024 * kMB, 512 * 1024 * kMB, 64, 65524, 32762},       // both past half: half each
      {1024 * 1024 * kMB, 1000 * kMB, 64, 65524, 32000},             // the smaller, free, exact
      {1024 * 1024 * kMB, 1024 * 1024 * kMB - 1, 64, 65524, 65523},  // one byte used: a cluster
      {252 * 1024 * kMB, 67 * 1024 * kMB, 64, 65524, 32762},
      {10 * kMB, 20 * kMB, 1, 20480, 20480},  // free never above total
  };
  for (const SpaceCase& c : cases) {
    DiskFree space = clampDiskFree(c.totalBytes, c.freeBytes);
    EXPECT_EQ(space.bytesPerSector, 512) << c.totalBytes;
    EXPECT_EQ(space.sectorsPerCluster, c.sectorsPerCluster) << c.totalBytes;
    EXPECT_EQ(space.totalClusters, c.totalClusters) << c.totalBytes;
    EXPECT_EQ(space.freeClusters, c.freeClusters) << c.totalBytes;
  }
}

TEST(HostGeometry, ReportedBytesStayBelowTwoGigabytesLessACluster) {
  for (uint64_t total = 1; total < (uint64_t{1} << 44); total = total * 3 + 7) {
    DiskFree space = clampDiskFree(total, total);
    uint64_t bytes = uint64_t{space.bytesPerSector} * space.sectorsPerCluster * space.totalClusters;
    EXPECT_LE(bytes, 2147483648ull - 32768) << total;
    EXPECT_LE(bytes, total) << total;
    EXPECT_LE(space.totalClusters, 65524) << total;
  }
}

TEST(HostGeometry, BootSectorAgreesWithFreeSpace) {
  DiskFree space = clampDiskFree(uint64_t{1} << 40, uint64_t{1} << 30);
  std::array<uint8_t, 512> boot = hostBootSector(space, 0x12345678);
  EXPECT_EQ(boot[0], 0xEB);
  EXPECT_EQ(load16(boot, 11), 512);
  EXPECT_EQ(boot[13], 64);
  EXPECT_EQ(load16(boot, 14), 1);    // reserved
  EXPECT_EQ(boot[16], 2);            // FATs
  EXPECT_EQ(load16(boot, 17), 512);  // root entries
  EXPECT_EQ(boot[21], 0xF8);
  uint16_t sectorsPerFat = load16(boot, 22);
  EXPECT_EQ(sectorsPerFat, 256);  // (65524 + 2) * 2 bytes
  EXPECT_EQ(load16(boot, 19), 0);
  uint32_t totalSectors = load32(boot, 32);
  uint32_t dataStart = 1 + 2 * sectorsPerFat + 512 * 32 / 512;
  EXPECT_EQ((totalSectors - dataStart) / boot[13], space.totalClusters);
  EXPECT_EQ(load32(boot, 39), 0x12345678u);
  EXPECT_EQ(std::string(boot.begin() + 54, boot.begin() + 62), "FAT16   ");
  EXPECT_EQ(boot[510], 0x55);
  EXPECT_EQ(boot[511], 0xAA);
}

TEST(HostGeometry, SmallVolumeUsesSixteenBitTotalAndFat12) {
  DiskFree space = clampDiskFree(1024 * 1024, 0);  // 2048 clusters of 1 sector
  std::array<uint8_t, 512> boot = hostBootSector(space, 0);
  uint16_t total = load16(boot, 19);
  EXPECT_EQ(load32(boot, 32), 0u);
  EXPECT_EQ(total - (1 + 2 * load16(boot, 22) + 32), 2048);
  EXPECT_EQ(std::string(boot.begin() + 54, boot.begin() + 62), "FAT12   ");
}

}  // namespace
}  // namespace zel
