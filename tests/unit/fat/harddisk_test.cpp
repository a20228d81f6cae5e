// A FAT16 hard-disk image with an MBR, made by mkfs.fat, judged by mtools
// (at the partition's offset) and fsck.fat (on the partition cut out).
#include <gtest/gtest.h>

#include "tests/unit/fat/fattestutil.h"

namespace zel::fattest {
namespace {

// The MBR entry, the mtools offset and the dd cut all derive from this, so they keep pointing at
// the same place.
constexpr uint32_t kPartitionLba = 63;

class HardDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    ZEL_REQUIRE_JUDGES("mkfs.fat", "fsck.fat", "mcopy", "mdir", "mmd");
    disk_ = dir_ / "hd.img";
    fs::path part = dir_ / "part.img";
    // 20480 KB are 40960 sectors. The partition is formatted as a file of its own and then placed
    // behind 63 sectors that hold the MBR.
    makeImage(part, 20 * 1024, "-F 16 -n HARDDISK");
    std::vector<uint8_t> volume = readHostFile(part);
    std::vector<uint8_t> disk(kPartitionLba * 512, 0);
    disk[0x1BE] = 0x80;
    disk[0x1BE + 4] = 0x06;
    put16(disk, 0x1BE + 8, kPartitionLba);
    uint32_t count = static_cast<uint32_t>(volume.size() / 512);
    put16(disk, 0x1BE + 12, count);
    put16(disk, 0x1BE + 14, count >> 16);
    disk[0x1FE] = 0x55;
    disk[0x1FF] = 0xAA;
    disk.insert(disk.end(), volume.begin(), volume.end());
    writeHostFile(disk_, disk);
    partitionBytes_ = volume.size();
  }
  // mtools takes the partition's start as a byte offset after "@@", here 63 * 512 = 32256.
  std::string mi() const { return " -i " + quoted(disk_) + "@@" + std::to_string(kPartitionLba * 512) + " "; }
  std::unique_ptr<FatVolume> mountDisk() {
    auto device = openHardDiskImage(disk_.string(), false);
    EXPECT_TRUE(device.ok()) << int(device.error);
    auto volume = FatVolume::mount(std::move(device.value), fixedClock());
    EXPECT_TRUE(volume.ok()) << int(volume.error);
    return std::move(volume.value);
  }
  ::testing::AssertionResult partitionClean() {
    // fsck.fat is given a file that starts with the boot sector, so the partition is copied out
    // afresh for each check.
    fs::path cut = dir_ / "cut.img";
    run("dd if=" + quoted(disk_) + " of=" + quoted(cut) + " bs=512 skip=" + std::to_string(kPartitionLba) +
        " count=" + std::to_string(partitionBytes_ / 512) + " status=none");
    return fsckClean(cut);
  }

  TempDir dir_;
  fs::path disk_;
  size_t partitionBytes_ = 0;
};

TEST_F(HardDisk, MtoolsFilesReadAndOursWrittenPassFsck) {
  fs::path host = dir_ / "host.bin";
  writeHostFile(host, pattern(150000, 1));
  // The mtools files go in before the volume is mounted, so two writers never work on the image at
  // once.
  ASSERT_EQ(mtools("mmd" + mi() + "::GAMES").exitCode, 0);
  ASSERT_EQ(mtools("mcopy" + mi() + quoted(host) + " ::GAMES/DOOM.WAD").exitCode, 0);

  auto volume = mountDisk();
  ASSERT_TRUE(volume);
  EXPECT_EQ(volume->geometry().kind, fat::FatKind::Fat16);
  EXPECT_EQ(text(volume->label().value.name), "HARDDISK   ");
  EXPECT_EQ(readWhole(*volume, "GAMES/DOOM.WAD").value, pattern(150000, 1));

  uint32_t freeBefore = volume->diskFree().value.freeClusters;
  ASSERT_TRUE(volume->makeDirectory(vpath("WORK")).ok());
  for (int i = 0; i < 40; ++i) {
    // F0.DAT is empty and takes no cluster. Size and seed both follow the index, so contents
    // swapped between files would show.
    ASSERT_TRUE(writeWhole(*volume, "WORK/F" + std::to_string(i) + ".DAT", pattern(3000 * i, i)).ok());
  }
  ASSERT_TRUE(volume->remove(vpath("WORK/F7.DAT")).ok());
  ASSERT_TRUE(volume->remove(vpath("GAMES/DOOM.WAD")).ok());
  uint32_t clusterBytes = volume->geometry().clusterBytes();
  // 40 files and the two dot entries need 42 * 32 = 1344 bytes, so one cluster is right only while
  // clusters are at least that large.
  uint32_t used = 1;  // WORK's cluster
  for (int i = 0; i < 40; ++i) {
    // Rounds up to whole clusters: with 2048 bytes each, 3000 bytes take (3000 + 2047) / 2048 = 2.
    // F7 is left out because its clusters were given back.
    if (i != 7) used += (3000 * i + clusterBytes - 1) / clusterBytes;
  }
  uint32_t doomClusters = (150000 + clusterBytes - 1) / clusterBytes;
  // DOOM.WAD was already on the disk when freeBefore was taken, so removing it adds to that
  // figure.
  EXPECT_EQ(volume->diskFree().value.freeClusters, freeBefore - used + doomClusters);
  // The volume is released before the outside tools read the image.
  volume.reset();

  EXPECT_TRUE(partitionClean());
  fs::path out = dir_ / "out.bin";
  ASSERT_EQ(mtools("mcopy -n" + mi() + "::WORK/F39.DAT " + quoted(out)).exitCode, 0);
  EXPECT_EQ(readHostFile(out), pattern(3000 * 39, 39));
  RunResult listing = mtools("mdir" + mi() + "::WORK");
  // 38 * 3000 = 114000, in mdir's columns. The blank after F7 in the next check keeps it to that
  // one name.
  EXPECT_NE(listing.output.find("F38      DAT    114000"), std::string::npos) << listing.output;
  EXPECT_EQ(listing.output.find("F7 "), std::string::npos) << listing.output;
}

}  // namespace
}  // namespace zel::fattest
