// Block devices: bounds, damaged sectors, write protection, partitions.
#include "runtime/platform/volume/fat/blockdevice.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>

#include "tests/support/privilege.h"
#include "tests/unit/fat/fattestutil.h"

namespace zel::fattest {
namespace {

TEST(MemoryDevice, BoundsDamageAndProtection) {
  MemoryDevice device(pattern(10 * 512, 1));
  std::vector<uint8_t> two(1024);
  EXPECT_EQ(device.sectorCount(), 10u);
  EXPECT_TRUE(device.readSectors(8, two).ok());
  EXPECT_EQ(device.readSectors(9, two).error, DosError::SectorNotFound);
  EXPECT_EQ(device.readSectors(UINT64_MAX, two).error, DosError::SectorNotFound);
  device.setDamaged({4});
  EXPECT_EQ(device.readSectors(3, two).error, DosError::CrcError);
  EXPECT_EQ(device.writeSectors(4, two).error, DosError::CrcError);
  EXPECT_TRUE(device.writeSectors(5, two).ok());
  device.setWriteProtected(true);
  EXPECT_EQ(device.writeSectors(5, two).error, DosError::WriteProtected);
}

class ImageFile : public ::testing::Test {
 protected:
  fs::path makeFile(size_t sizeBytes) {
    fs::path p = dir_ / "dev.img";
    writeHostFile(p, pattern(sizeBytes, 3));
    return p;
  }
  TempDir dir_;
};

TEST_F(ImageFile, ReadsAndWritesGoToTheFile) {
  fs::path p = makeFile(4 * 512);
  auto device = ImageFileDevice::open(p.string(), false);
  ASSERT_TRUE(device.ok());
  EXPECT_FALSE(device.value->writeProtected());
  std::vector<uint8_t> data = pattern(512, 9);
  ASSERT_TRUE(device.value->writeSectors(2, data).ok());
  std::vector<uint8_t> file = readHostFile(p);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), file.begin() + 1024));
  std::vector<uint8_t> back(1024);
  ASSERT_TRUE(device.value->readSectors(1, back).ok());
  EXPECT_TRUE(std::equal(back.begin(), back.end(), file.begin() + 512));
}

TEST_F(ImageFile, ShortFileEndsWithSectorNotFound) {
  fs::path p = makeFile(3 * 512 + 100);  // the partial sector does not count
  auto device = ImageFileDevice::open(p.string(), false);
  ASSERT_TRUE(device.ok());
  EXPECT_EQ(device.value->sectorCount(), 3u);
  std::vector<uint8_t> one(512);
  EXPECT_TRUE(device.value->readSectors(2, one).ok());
  EXPECT_EQ(device.value->readSectors(3, one).error, DosError::SectorNotFound);
  EXPECT_EQ(device.value->writeSectors(3, one).error, DosError::SectorNotFound);
  EXPECT_EQ(device.value->readSectors(UINT64_MAX / 256, one).error, DosError::SectorNotFound)
      << "a sector whose offset no file can have";
}

TEST_F(ImageFile, ReadOnlyByRequestOrByPermission) {
  fs::path p = makeFile(2 * 512);
  std::vector<uint8_t> one(512);
  auto asked = ImageFileDevice::open(p.string(), true);
  ASSERT_TRUE(asked.ok());
  EXPECT_TRUE(asked.value->writeProtected());
  EXPECT_EQ(asked.value->writeSectors(0, one).error, DosError::WriteProtected);
  EXPECT_TRUE(asked.value->readSectors(0, one).ok());
  fs::permissions(p, fs::perms::owner_read);
  test::OwnerPermissionsOnly asOwner;
  ASSERT_TRUE(asOwner.ok());
  auto byMode = ImageFileDevice::open(p.string(), false);
  ASSERT_TRUE(byMode.ok());
  EXPECT_TRUE(byMode.value->writeProtected());
  EXPECT_EQ(byMode.value->writeSectors(0, one).error, DosError::WriteProtected);
}

// A write the host refuses (here past a file-size limit, as on a full file
// system) is a write fault, which the programs report as such.
TEST_F(ImageFile, AWriteTheHostRefusesIsAWriteFault) {
  fs::path p = makeFile(4 * 512);
  pid_t child = fork();
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{1024, 1024};
    setrlimit(RLIMIT_FSIZE, &limit);
    auto device = ImageFileDevice::open(p.string(), false);
    std::vector<uint8_t> data = pattern(512, 9);
    bool below = device.ok() && device.value->writeSectors(1, data).ok();
    bool past = device.ok() && device.value->writeSectors(3, data).error == DosError::WriteFault;
    _exit(below && past ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A change made behind the device (bytes written in place, the file cut,
// touched, or replaced by another file under its name) shows; the device's
// own writes are no such change, and revalidate() takes the file as it is
// now. A file replaced under its name stays changed: the device's
// descriptor is on the old one.
TEST_F(ImageFile, AChangeBehindTheDeviceShows) {
  struct Change {
    const char* what;
    std::function<void(const fs::path&)> make;
    bool stays;
  };
  const Change changes[] = {
      {"written in place",
       [](const fs::path& p) {
         std::fstream file(p, std::ios::in | std::ios::out | std::ios::binary);
         file.seekp(512);
         file << "outside";
       },
       false},
      {"cut", [](const fs::path& p) { fs::resize_file(p, 6 * 512); }, false},
      {"touched", [](const fs::path& p) { fs::last_write_time(p, fs::last_write_time(p) - std::chrono::hours(1)); },
       false},
      {"replaced",
       [](const fs::path& p) {
         writeHostFile(p.string() + ".new", pattern(8 * 512, 9));
         fs::rename(p.string() + ".new", p);
       },
       true},
  };
  for (const Change& change : changes) {
    fs::path p = makeFile(8 * 512);
    auto opened = ImageFileDevice::open(p.string(), false);
    ASSERT_TRUE(opened.ok());
    ImageFileDevice& device = *opened.value;
    std::vector<uint8_t> sector = pattern(512, 5);
    for (int round = 0; round < 3; ++round) ASSERT_TRUE(device.writeSectors(round, sector).ok()) << change.what;
    EXPECT_FALSE(device.changedBehind()) << change.what << ": its own writes";
    change.make(p);
    EXPECT_TRUE(device.changedBehind()) << change.what;
    device.revalidate();
    EXPECT_EQ(device.changedBehind(), change.stays) << change.what;
    ASSERT_TRUE(device.writeSectors(3, sector).ok()) << change.what;
    EXPECT_EQ(device.changedBehind(), change.stays) << change.what << ": after its own write";
  }
}

TEST_F(ImageFile, DamagedSectorsAndMissingFile) {
  fs::path p = makeFile(8 * 512);
  auto device = ImageFileDevice::open(p.string(), false, {5});
  ASSERT_TRUE(device.ok());
  std::vector<uint8_t> two(1024);
  EXPECT_EQ(device.value->readSectors(4, two).error, DosError::CrcError);
  EXPECT_EQ(device.value->writeSectors(5, std::span(two).first(512)).error, DosError::CrcError);
  EXPECT_TRUE(device.value->readSectors(6, two).ok());
  EXPECT_EQ(ImageFileDevice::open((dir_ / "none.img").string(), false).error, DosError::DriveNotReady);
}

TEST(PartitionDevice, WindowOntoTheBase) {
  auto base = std::make_unique<MemoryDevice>(pattern(20 * 512, 4));
  MemoryDevice* raw = base.get();
  PartitionDevice part(std::move(base), 5, 10);
  EXPECT_EQ(part.sectorCount(), 10u);
  std::vector<uint8_t> one(512);
  ASSERT_TRUE(part.readSectors(0, one).ok());
  EXPECT_TRUE(std::equal(one.begin(), one.end(), raw->image().begin() + 5 * 512));
  EXPECT_EQ(part.readSectors(10, one).error, DosError::SectorNotFound);
  std::vector<uint8_t> data = pattern(512, 5);
  ASSERT_TRUE(part.writeSectors(9, data).ok());
  EXPECT_TRUE(std::equal(data.begin(), data.end(), raw->image().begin() + 14 * 512));
}

// A disk with an MBR: `type` at entry `index`, partition at LBA 63.
std::vector<uint8_t> diskWithMbr(const std::vector<uint8_t>& volume, uint8_t type, int index = 0) {
  std::vector<uint8_t> disk(63 * 512, 0);
  size_t entry = 0x1BE + 16 * index;
  disk[entry + 4] = type;
  put16(disk, entry + 8, 63);
  put16(disk, entry + 12, static_cast<uint32_t>(volume.size() / 512));
  put16(disk, entry + 14, static_cast<uint32_t>(volume.size() / 512) >> 16);
  disk[0x1FE] = 0x55;
  disk[0x1FF] = 0xAA;
  disk.insert(disk.end(), volume.begin(), volume.end());
  return disk;
}

TEST_F(ImageFile, HardDiskImageWithMbrOrWholeVolume) {
  std::vector<uint8_t> volume = formatImage();
  fs::path whole = dir_ / "whole.img";
  writeHostFile(whole, volume);
  auto direct = openHardDiskImage(whole.string(), true);
  ASSERT_TRUE(direct.ok());
  EXPECT_EQ(direct.value->sectorCount(), 720u);

  fs::path mbr = dir_ / "mbr.img";
  writeHostFile(mbr, diskWithMbr(volume, 0x04, 1));
  auto part = openHardDiskImage(mbr.string(), false);
  ASSERT_TRUE(part.ok()) << int(part.error);
  EXPECT_EQ(part.value->sectorCount(), 720u);
  auto mounted = FatVolume::mount(std::move(part.value));
  ASSERT_TRUE(mounted.ok());
  EXPECT_EQ(mounted.value->geometry().clusterCount, 354u);

  writeHostFile(mbr, diskWithMbr(volume, 0x83));
  EXPECT_EQ(openHardDiskImage(mbr.string(), false).error, DosError::UnknownMedia);
  EXPECT_EQ(openHardDiskImage((dir_ / "none").string(), false).error, DosError::DriveNotReady);
}

}  // namespace
}  // namespace zel::fattest
