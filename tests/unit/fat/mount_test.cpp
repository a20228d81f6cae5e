// Mounting: the BPB is judged field by field; FAT12 below 4085 clusters.
#include <gtest/gtest.h>

#include "tests/unit/fat/fattestutil.h"

namespace zel::fattest {
namespace {

// Checks which boot sectors FatVolume::mount accepts, which error it reports for the others, and
// how the cluster count settles the FAT kind. A table damages one boot sector field at a time on
// an otherwise good image, and a builder sizes volumes to an exact cluster count on either side of
// the FAT12 limit. The volumes at that limit are then filled completely and handed to fsck.fat and
// mtools, which read the bytes flushed to the memory device.
struct BadBpb {
  const char* what;
  void (*spoil)(FormatParams&);
};

// Each entry spoils the default 360 KB layout, whose boot sector, FATs and root take 12 sectors.
// So 10 total sectors leave no data area, and 0xFFF0 root entries need 65520 / 16 = 4095 sectors
// on a disk of 720.
const BadBpb kBadBpbs[] = {
    {"bytes per sector 1024", [](FormatParams& p) { p.bytesPerSector = 1024; }},
    {"sectors per cluster 3", [](FormatParams& p) { p.sectorsPerCluster = 3; }},
    {"sectors per cluster 0", [](FormatParams& p) { p.sectorsPerCluster = 0; }},
    {"no reserved sector", [](FormatParams& p) { p.reservedSectors = 0; }},
    {"no FAT", [](FormatParams& p) { p.fatCount = 0; }},
    {"three FATs", [](FormatParams& p) { p.fatCount = 3; }},
    {"no root entries", [](FormatParams& p) { p.rootEntries = 0; }},
    {"no total sectors", [](FormatParams& p) { p.totalSectors = 0; }},
    {"media byte 00", [](FormatParams& p) { p.media = 0x00; }},
    {"no sectors per FAT (FAT32)", [](FormatParams& p) { p.sectorsPerFat = 0; }},
    {"FAT too small for the clusters",
     [](FormatParams& p) {
       // One sector per cluster gives about 700 clusters, while a FAT of one sector holds only 341
       // whole 12-bit entries.
       p.sectorsPerCluster = 1;
       p.sectorsPerFat = 1;
     }},
    {"data area past the end", [](FormatParams& p) { p.totalSectors = 10; }},
    {"root larger than the disk", [](FormatParams& p) { p.rootEntries = 0xFFF0; }},
};

TEST(Mount, BadBpbFieldsGiveUnknownMedia) {
  for (const BadBpb& bad : kBadBpbs) {
    SCOPED_TRACE(bad.what);
    FormatParams p;
    bad.spoil(p);
    // The image is formatted from untouched defaults and only its boot sector is replaced, so the
    // spoiled field is the one reason for mount to refuse it.
    std::vector<uint8_t> image = formatImage(FormatParams{});
    std::vector<uint8_t> boot = bootSector33(p);
    std::copy(boot.begin(), boot.end(), image.begin());
    auto volume = FatVolume::mount(std::make_unique<MemoryDevice>(image));
    EXPECT_EQ(volume.error, DosError::UnknownMedia);
  }
}

TEST(Mount, DeviceErrorsPassThrough) {
  auto empty = FatVolume::mount(std::make_unique<MemoryDevice>(std::vector<uint8_t>{}));
  EXPECT_EQ(empty.error, DosError::SectorNotFound);
  auto device = std::make_unique<MemoryDevice>(formatImage());
  // Sector 0 is the boot sector, the first thing a mount needs. The damage has to be set before
  // the device is moved into mount.
  device->setDamaged({0});
  EXPECT_EQ(FatVolume::mount(std::move(device)).error, DosError::CrcError);
  EXPECT_EQ(FatVolume::mount(nullptr).error, DosError::DriveNotReady);
}

// A volume with exactly `clusters` clusters of one sector.
FormatParams withClusters(uint32_t clusters, bool fat16) {
  FormatParams p;
  p.sectorsPerCluster = 1;
  p.rootEntries = 512;
  p.media = 0xF8;
  // FAT entries 0 and 1 stand for no cluster, so the table needs two more entries than there are
  // clusters.
  uint32_t entries = clusters + 2;
  // FAT12 packs an entry into a byte and a half, rounded up: 4086 entries take 6129 bytes. FAT16
  // takes two bytes each: 4087 entries take 8174.
  uint32_t fatBytes = fat16 ? entries * 2 : (entries * 3 + 1) / 2;
  // Rounds up to whole sectors: 6129 bytes give 12 sectors, 8174 give 16.
  p.sectorsPerFat = static_cast<uint16_t>((fatBytes + 511) / 512);
  // Boot sector, two FATs, 32 root sectors (512 entries of 32 bytes), then one sector per cluster.
  // For 4084 clusters that is 1 + 24 + 32 + 4084 = 4141. A change to rootEntries above must change
  // the 32 too.
  p.totalSectors = 1 + 2u * p.sectorsPerFat + 32 + clusters;
  p.fat16 = fat16;
  return p;
}

TEST(Mount, ClusterCountDecidesFat12OrFat16) {
  auto fat12 = mountMemory(formatImage(withClusters(4084, false)));
  ASSERT_TRUE(fat12);
  EXPECT_EQ(fat12->geometry().kind, fat::FatKind::Fat12);
  EXPECT_EQ(fat12->diskFree().value.freeClusters, 4084);
  auto fat16 = mountMemory(formatImage(withClusters(4085, true)));
  ASSERT_TRUE(fat16);
  EXPECT_EQ(fat16->geometry().kind, fat::FatKind::Fat16);
  EXPECT_EQ(fat16->diskFree().value.totalClusters, 4085);
  // 65525 is the first count beyond FAT16, so mount has to refuse it.
  EXPECT_EQ(FatVolume::mount(std::make_unique<MemoryDevice>(formatImage(withClusters(65525, true)))).error,
            DosError::UnknownMedia);
}

struct EdgeCase {
  uint32_t clusters;
  bool fat16;
};

class ClusterEdge : public ::testing::TestWithParam<EdgeCase> {};

// Fills the last clusters of both FAT kinds near the limit and lets fsck.fat
// judge the result, on a DOS 3.3 boot sector made here.
TEST_P(ClusterEdge, Dos33VolumeFilledToTheLastClusterPassesFsck) {
  ZEL_REQUIRE_JUDGES("fsck.fat", "mcopy");
  TempDir dir;
  MemoryDevice* device = nullptr;
  auto volume = mountMemory(formatImage(withClusters(GetParam().clusters, GetParam().fat16)), &device);
  ASSERT_TRUE(volume);
  // The last cluster is only partly used (212 of 512 bytes) but still taken, so no cluster stays
  // free. With 4084 clusters the last one is number 4085, FF5h: links from FF0h to FF5h are real
  // clusters here, though on a small disk such values end a chain.
  std::vector<uint8_t> bytes = pattern(size_t{GetParam().clusters} * 512 - 300, 8);
  ASSERT_TRUE(writeWhole(*volume, "ALL.BIN", bytes).ok());
  EXPECT_EQ(volume->diskFree().value.freeClusters, 0);
  // The image is read from the device while the volume is still mounted, so pending changes have
  // to be flushed first.
  ASSERT_TRUE(volume->flush().ok());
  fs::path image = dir / "edge.img";
  writeHostFile(image, device->image());
  EXPECT_TRUE(fsckClean(image));
  EXPECT_EQ(mcopyOut(image, "ALL.BIN", dir), bytes);
}

INSTANTIATE_TEST_SUITE_P(Limits, ClusterEdge, ::testing::Values(EdgeCase{4084, false}, EdgeCase{4085, true}));

TEST(Mount, Dos33DisketteWrittenByUsPassesFsck) {
  ZEL_REQUIRE_JUDGES("fsck.fat", "mdir");
  TempDir dir;
  MemoryDevice* device = nullptr;
  auto volume = mountMemory(formatImage(), &device);
  ASSERT_TRUE(volume);
  ASSERT_TRUE(volume->setLabel(fcbLabel("DOS33"), attr::kVolumeLabel).ok());
  ASSERT_TRUE(volume->makeDirectory(vpath("UTIL")).ok());
  ASSERT_TRUE(writeWhole(*volume, "UTIL/TOOL.COM", pattern(4321, 1)).ok());
  ASSERT_TRUE(volume->flush().ok());
  fs::path image = dir / "dos33.img";
  writeHostFile(image, device->image());
  EXPECT_TRUE(fsckClean(image));
  RunResult r = mtools("mdir -i " + quoted(image) + " ::UTIL");
  EXPECT_NE(r.output.find("TOOL     COM      4321"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("DOS33"), std::string::npos) << r.output;
}

}  // namespace
}  // namespace zel::fattest
