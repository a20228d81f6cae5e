// Corrupt chains and directories end operations with DOS errors; caches
// follow raw sector writes and media changes.
#include <gtest/gtest.h>

#include "tests/unit/fat/fattestutil.h"

namespace zel::fattest {
namespace {

// 360 KB layout: FAT copies at sectors 1 and 3, root at 5, data at 12.
constexpr size_t kFatOffset = 512;
// These byte offsets hold only for the default layout of formatImage().
constexpr size_t kFat2Offset = 3 * 512;
constexpr size_t kRootOffset = 5 * 512;

// Sets one 12-bit entry in both FAT copies, so the result does not depend on which copy is read.
// Value must fit 12 bits, or an even cluster's write spills into the next entry.
void setFat12(std::vector<uint8_t>& image, uint32_t cluster, uint32_t value) {
  for (size_t fat : {kFatOffset, kFat2Offset}) {
    // An entry starts at one and a half times its number: cluster 3 at byte 4, cluster 4 at byte
    // 6.
    size_t at = fat + cluster + cluster / 2;
    uint32_t pair = image[at] | image[at + 1] << 8;
    // An odd cluster owns the upper 12 bits of the pair, an even one the lower 12; the other four
    // bits belong to a neighbour and are kept. Setting cluster 3 to EFFh turns the bytes 40 00
    // into F0 EF.
    pair = (cluster & 1) ? (pair & 0x000F) | value << 4 : (pair & 0xF000) | value;
    image[at] = static_cast<uint8_t>(pair);
    image[at + 1] = static_cast<uint8_t>(pair >> 8);
  }
}

// An image holding FILE.BIN in clusters 2, 3, 4 (3000 bytes) and the empty
// directory DIR in cluster 5.
std::vector<uint8_t> sampleImage() {
  MemoryDevice* device = nullptr;
  auto volume = mountMemory(formatImage(), &device);
  // The file has to be written before the directory is made. The tests rely on its clusters 2 to 4
  // and root slot 0, and on DIR having cluster 5 and slot 1.
  EXPECT_TRUE(writeWhole(*volume, "FILE.BIN", pattern(3000, 1)).ok());
  EXPECT_TRUE(volume->makeDirectory(vpath("DIR")).ok());
  EXPECT_TRUE(volume->flush().ok());
  // Returned as a copy, which outlives the volume and its device.
  return device->image();
}

struct ChainFault {
  const char* what;
  uint32_t cluster;
  uint32_t value;
  bool writeFails = true;  // a short but sound chain can be written at 0
};

// The sound chain is 2, 3, 4, end, and the disk's last cluster is 355. In the first case clusters
// 2 to 4 still hold all 3000 bytes, yet the read must fail because the chain never ends. The last
// two chains end properly but hold only 2048 and 1024 bytes.
const ChainFault kChainFaults[] = {
    {"loop back to the start", 4, 2},
    {"loop onto itself", 3, 3},
    {"link to a free cluster", 3, 0},
    {"link to cluster 1", 2, 1},
    {"link past the last", 3, 356},
    {"link far out", 3, 0xEFF},
    {"chain shorter than size", 3, 0xFFF, false},
    {"ends with bad mark early", 2, 0xFF7, false},
};

TEST(CorruptChains, FileReadEndsWithAnError) {
  for (const ChainFault& fault : kChainFaults) {
    SCOPED_TRACE(fault.what);
    std::vector<uint8_t> image = sampleImage();
    setFat12(image, fault.cluster, fault.value);
    auto volume = mountMemory(image);
    auto read = readWhole(*volume, "FILE.BIN");
    EXPECT_EQ(read.error, DosError::GeneralFailure);
    // Writing and deleting end too, and leave the volume usable.
    auto file = volume->open(vpath("FILE.BIN"), OpenAccess::ReadWrite);
    ASSERT_TRUE(file.ok());
    EXPECT_EQ(file.value->write(pattern(10, 2)).ok(), !fault.writeFails);
    // Lets go of the handle before the file is removed.
    file.value.reset();
    EXPECT_TRUE(volume->remove(vpath("FILE.BIN")).ok());
    EXPECT_TRUE(volume->diskFree().ok());
    // Five clusters are allocated after the removal. Reading them back unchanged shows that the
    // damaged chain did not leave one cluster to be handed out twice.
    EXPECT_TRUE(writeWhole(*volume, "NEW.BIN", pattern(5000, 3)).ok());
    EXPECT_EQ(readWhole(*volume, "NEW.BIN").value, pattern(5000, 3));
  }
}

TEST(CorruptChains, EndMarksFromFf0hAreAllEnds) {
  // Cluster 4 is the file's last, so each of these values has to end the chain there. On a disk of
  // 354 clusters none of them can be a real cluster number.
  for (uint32_t mark : {0xFF0u, 0xFF7u, 0xFF8u, 0xFFFu}) {
    std::vector<uint8_t> image = sampleImage();
    setFat12(image, 4, mark);
    auto volume = mountMemory(image);
    EXPECT_EQ(readWhole(*volume, "FILE.BIN").value, pattern(3000, 1)) << std::hex << mark;
  }
}

TEST(CorruptChains, ChainLongerThanTheSizeReadsToTheSize) {
  std::vector<uint8_t> image = sampleImage();
  // Cluster 6 is free in the sample, so the chain grows to four clusters, 4096 bytes. Unlike a
  // loop it does end, and the surplus past 3000 bytes is ignored.
  setFat12(image, 4, 6);
  setFat12(image, 6, 0xFFF);
  auto volume = mountMemory(image);
  EXPECT_EQ(readWhole(*volume, "FILE.BIN").value, pattern(3000, 1));
}

TEST(CorruptChains, FirstClusterOutOfRange) {
  // Valid numbers run from 2 to 355, so 1 and 356 lie just outside on either side.
  for (uint16_t first : {uint16_t{1}, uint16_t{356}, uint16_t{0xFFFF}}) {
    std::vector<uint8_t> image = sampleImage();
    // The first cluster is stored at byte 26 of the 32-byte entry; FILE.BIN has the first entry.
    put16(image, kRootOffset + 26, first);
    auto volume = mountMemory(image);
    EXPECT_EQ(readWhole(*volume, "FILE.BIN").error, DosError::GeneralFailure) << first;
  }
}

TEST(CorruptDirectories, LoopingOrBrokenDirectoryChains) {
  // In turn a loop onto itself, a free cluster, the reserved number 1, and 1024, far past cluster
  // 355.
  for (uint32_t value : {5u, 0u, 1u, 0x400u}) {
    SCOPED_TRACE(value);
    std::vector<uint8_t> image = sampleImage();
    setFat12(image, 5, value);  // DIR's only cluster
    auto volume = mountMemory(image);
    EXPECT_EQ(volume->listDirectory(vpath("DIR")).error, DosError::GeneralFailure);
    // Creating in the directory must fail as well, rather than extend a chain that is already
    // broken.
    EXPECT_FALSE(volume->create(vpath("DIR/X"), 0).ok());
    EXPECT_FALSE(volume->makeDirectory(vpath("DIR/Y")).ok());
    // The root lies in a fixed area and has no chain, so it still lists.
    EXPECT_TRUE(volume->listDirectory({}).ok());
  }
}

TEST(CorruptDirectories, DirectoryEntryPointingNowhere) {
  std::vector<uint8_t> image = sampleImage();
  put16(image, kRootOffset + 32 + 26, 0);  // DIR's first cluster
  auto volume = mountMemory(image);
  // A directory without a first cluster counts as a path that does not exist, unlike a broken
  // chain, which is a GeneralFailure.
  EXPECT_EQ(volume->listDirectory(vpath("DIR")).error, DosError::PathNotFound);
}

TEST(Names, ComparedBytewiseAndReportedAsStored) {
  std::vector<uint8_t> image = sampleImage();
  const char lower[] = "file    bin";
  // Copies the 11 name bytes without the terminating zero, which would overwrite the attribute
  // byte that follows.
  std::copy(lower, lower + 11, image.begin() + kRootOffset);
  auto volume = mountMemory(image);
  EXPECT_EQ(volume->stat(vpath("FILE.BIN")).error, DosError::FileNotFound);
  EXPECT_EQ(text(volume->listDirectory({}).value[0].name), "file    bin");
  // A name starting with E5h is stored with 05h and reported as E5h.
  FcbName sigma = fcbName("XSIGMA");
  // On disk a first byte of E5h marks a deleted entry, so this name cannot be stored as it is.
  sigma[0] = static_cast<char>(0xE5);
  ASSERT_TRUE(volume->create({sigma}, 0).ok());
  EXPECT_TRUE(volume->stat({sigma}).ok());
  auto list = volume->listDirectory({});
  EXPECT_EQ(list.value.back().name, sigma);
  std::vector<uint8_t> root(512);
  ASSERT_TRUE(volume->readSectors(5, root).ok());
  // FILE.BIN and DIR hold slots 0 and 1, so the new entry begins at byte 64. No flush comes before
  // the read, yet the raw sector must already show the entry.
  EXPECT_EQ(root[2 * 32], 0x05);
}

TEST(Caches, RawSectorWriteIsSeenByTheNextOperation) {
  auto volume = mountMemory(sampleImage());
  ASSERT_TRUE(volume->listDirectory({}).ok());  // root now cached
  std::vector<uint8_t> root(512);
  ASSERT_TRUE(volume->readSectors(5, root).ok());
  const char renamed[] = "RENAMED BIN";
  std::copy(renamed, renamed + 11, root.begin());
  // Only the first 11 bytes of the sector changed. The write goes past the directory operations,
  // so a root kept from the listing above would still say FILE.BIN.
  ASSERT_TRUE(volume->writeSectors(5, root).ok());
  EXPECT_TRUE(volume->stat(vpath("RENAMED.BIN")).ok());
  EXPECT_EQ(volume->stat(vpath("FILE.BIN")).error, DosError::FileNotFound);
}

TEST(Caches, InvalidateAfterMediaChangeRemounts) {
  MemoryDevice* device = nullptr;
  auto volume = mountMemory(sampleImage(), &device);
  ASSERT_TRUE(volume->stat(vpath("FILE.BIN")).ok());
  FormatParams big;  // a 1.2 MB diskette goes in
  big.sectorsPerCluster = 1;
  big.rootEntries = 224;
  big.totalSectors = 2400;
  big.media = 0xF9;
  big.sectorsPerFat = 7;
  // The volume keeps the same device object and only the bytes behind it change, so it has to be
  // told through invalidate().
  device->image() = formatImage(big);
  volume->invalidate();
  EXPECT_EQ(volume->stat(vpath("FILE.BIN")).error, DosError::FileNotFound);
  // 2400 sectors less 1 boot, 2 * 7 FAT and 14 root sectors leave 2371 clusters of one sector.
  EXPECT_EQ(volume->diskFree().value.totalClusters, 2371);
  // A medium that is no FAT volume fails until a good one comes back.
  device->image().assign(368640, 0);
  volume->invalidate();
  EXPECT_EQ(volume->listDirectory({}).error, DosError::UnknownMedia);
}

TEST(Caches, BothFatCopiesWritten) {
  std::vector<uint8_t> image = sampleImage();
  // The first copy ends where the second begins, so this compares all 1024 bytes of each.
  EXPECT_TRUE(std::equal(image.begin() + kFatOffset, image.begin() + kFat2Offset, image.begin() + kFat2Offset));
  // Entries 2 -> 3 -> 4 -> FFFh (FILE.BIN), 5 = FFFh (DIR), packed.
  std::vector<uint8_t> packed(image.begin() + kFatOffset + 3, image.begin() + kFatOffset + 9);
  // Three bytes hold two entries: 03 40 00 is 003h and 004h, FF FF FF is FFFh twice.
  EXPECT_EQ(packed, (std::vector<uint8_t>{0x03, 0x40, 0x00, 0xFF, 0xFF, 0xFF}));
}

TEST(DeviceFaults, DamagedAndWriteProtectedMedia) {
  MemoryDevice* device = nullptr;
  auto volume = mountMemory(sampleImage(), &device);
  device->setDamaged({12});  // FILE.BIN's first sector
  EXPECT_EQ(readWhole(*volume, "FILE.BIN").error, DosError::CrcError);
  device->setDamaged({});
  // Set after mounting, so each operation must report the device's present state and not one
  // remembered from the mount.
  device->setWriteProtected(true);
  EXPECT_EQ(volume->create(vpath("NEW"), 0).error, DosError::WriteProtected);
  EXPECT_EQ(volume->remove(vpath("FILE.BIN")).error, DosError::WriteProtected);
  EXPECT_EQ(volume->makeDirectory(vpath("D2")).error, DosError::WriteProtected);
  EXPECT_EQ(volume->setLabel(fcbLabel("X"), attr::kVolumeLabel).error, DosError::WriteProtected);
  EXPECT_EQ(volume->writeSectors(20, std::vector<uint8_t>(512)).error, DosError::WriteProtected);
  // Reading still works on a protected disk. The refused removal left the file whole, and the
  // earlier CRC error did not stick.
  EXPECT_EQ(readWhole(*volume, "FILE.BIN").value, pattern(3000, 1));
}

// Every 7th byte of the metadata area flipped in turn, one image each: the
// operations end (a loop or a chain out of range never hangs or crashes),
// what they report stays inside the volume, and a file whose writing was
// reported complete reads back as written.
TEST(DeviceFaults, ArbitraryGarbageNeverCrashes) {
  std::vector<uint8_t> base = sampleImage();
  const std::vector<uint8_t> written = pattern(2000, 4);
  int mounted = 0, refused = 0;
  // 12 sectors cover boot sector, FATs and root, which makes 878 images. 7 shares no factor with
  // 32, so the flips reach every byte position within a directory entry.
  for (size_t at = 0; at < 12 * 512; at += 7) {
    SCOPED_TRACE(::testing::Message() << "byte " << at << " flipped");
    std::vector<uint8_t> image = base;
    // XOR with a nonzero value changes the byte whatever it held.
    image[at] ^= 0xA5;
    auto volume = FatVolume::mount(std::make_unique<MemoryDevice>(image), fixedClock());
    if (!volume.ok()) {
      EXPECT_NE(volume.error, DosError::None);
      ++refused;
      continue;
    }
    ++mounted;
    auto root = volume.value->listDirectory({});
    if (root.ok()) {
      EXPECT_LE(root.value.size(), image.size() / 32) << "more entries than the image holds";
    }
    (void)volume.value->listDirectory(vpath("DIR"));
    auto file = readWhole(*volume.value, "FILE.BIN");
    if (file.ok()) {
      EXPECT_LE(file.value.size(), image.size());
    }
    // A refused write is fine on a damaged image; only one reported as complete is held to its
    // contents.
    if (writeWhole(*volume.value, "DIR/NEW.TXT", written).ok()) {
      auto back = readWhole(*volume.value, "DIR/NEW.TXT");
      ASSERT_TRUE(back.ok()) << "error " << int(back.error);
      EXPECT_TRUE(back.value == written) << "the file written reads back otherwise";
    }
    auto free = volume.value->diskFree();
    if (free.ok()) {
      EXPECT_LE(free.value.freeClusters, free.value.totalClusters);
    }
  }
  EXPECT_GT(mounted, 0) << "no flipped image mounted: the operations were never tried";
  EXPECT_GT(refused, 0) << "every flipped image mounted: the boot sector checks were never tried";
}

}  // namespace
}  // namespace zel::fattest
