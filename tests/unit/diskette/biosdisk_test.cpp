// INT 13h 05h and 17h on the drives of a headless PC.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "tests/unit/diskette/diskettetestutil.h"

namespace zel {
namespace {

std::vector<uint8_t> fields(uint8_t cylinder, uint8_t head, uint8_t sectors) {
  std::vector<uint8_t> bytes;
  for (uint8_t r = 1; r <= sectors; ++r) bytes.insert(bytes.end(), {cylinder, head, r, 2});
  return bytes;
}

class BiosDiskTest : public ::testing::Test, public test::DisketteFixture {
 protected:
  DisketteStatus format(uint8_t drive, uint8_t cylinder, uint8_t head, uint8_t sectors) {
    std::vector<uint8_t> list = fields(cylinder, head, sectors);
    return pc.pc().bios().formatTrack(sectors, cylinder, head, drive, list);
  }
  Bios& bios() { return pc.pc().bios(); }
  void setDriveType(int drive, DisketteDriveType type) { pc.machine().disketteDrives[drive].type = type; }
};

TEST_F(BiosDiskTest, FormatFillsNewSectorsWithTheTableFillByte) {
  pc.machine().diskBaseTable[8] = 0xE5;
  ASSERT_EQ(format(0, 0, 0, 9), DisketteStatus::Ok);
  std::string image = bytes("a.img");
  ASSERT_EQ(image.size(), 9u * 512);
  EXPECT_EQ(image.find_first_not_of('\xE5'), std::string::npos);
}

TEST_F(BiosDiskTest, EmptyDriveWriteProtectionAndMissingDrives) {
  pc.machine().drives[1].mediaPath[0] = 0;
  EXPECT_EQ(format(1, 0, 0, 9), DisketteStatus::NotReady);
  EXPECT_EQ(bios().setMediaType(2, 1), DisketteStatus::NotReady);
  insert(1, "b.img", true);
  EXPECT_EQ(format(1, 0, 0, 9), DisketteStatus::WriteProtected);
  EXPECT_EQ(format(2, 0, 0, 9), DisketteStatus::BadCommand) << "drive C: is no diskette drive";
  EXPECT_EQ(bios().setMediaType(2, 2), DisketteStatus::BadCommand);
}

TEST_F(BiosDiskTest, MediaTypesFitTheDriveType) {
  struct Case {
    DisketteDriveType drive;
    uint8_t mediaType;
    DisketteStatus expected;
  };
  const Case cases[] = {
      {DisketteDriveType::Drive1200K, 2, DisketteStatus::Ok},
      {DisketteDriveType::Drive1200K, 3, DisketteStatus::Ok},
      {DisketteDriveType::Drive360K, 1, DisketteStatus::Ok},
      {DisketteDriveType::Drive360K, 2, DisketteStatus::Ok},
      {DisketteDriveType::Drive360K, 3, DisketteStatus::BadCommand},
      {DisketteDriveType::Drive1200K, 4, DisketteStatus::BadCommand},
  };
  for (const Case& c : cases) {
    setDriveType(0, c.drive);
    pc.machine().disketteDrives[0].mediaType = 0;
    EXPECT_EQ(bios().setMediaType(c.mediaType, 0), c.expected) << int{c.mediaType};
  }
}

TEST_F(BiosDiskTest, DensityLimitsTheTrackAndTheCylinders) {
  // A 1.2 MB drive formats 15 sectors at high density, 80 cylinders.
  EXPECT_EQ(format(0, 0, 0, 15), DisketteStatus::Ok);
  EXPECT_EQ(format(0, 79, 0, 15), DisketteStatus::Ok);
  // Set to a 360 KB diskette: 40 cylinders, no 15-sector tracks.
  ASSERT_EQ(bios().setMediaType(2, 0), DisketteStatus::Ok);
  EXPECT_EQ(format(0, 0, 0, 15), DisketteStatus::BadCommand);
  EXPECT_EQ(format(0, 40, 0, 9), DisketteStatus::SeekFailed);
  // A 360 KB drive never formats an HD track, whatever was asked of 17h.
  setDriveType(1, DisketteDriveType::Drive360K);
  insert(1, "b.img");
  ignore(bios().setMediaType(3, 1));  // whatever 17h answers, the format below is refused
  EXPECT_EQ(format(1, 0, 0, 15), DisketteStatus::BadCommand);
  EXPECT_EQ(format(1, 0, 0, 9), DisketteStatus::Ok);
}

TEST_F(BiosDiskTest, DosSeesTheFormattedDiskette) {
  Dos& dos = pc.pc().dos();
  std::array<uint8_t, 512> sector{};
  Dos::AbsoluteResult never = dos.absoluteRead(0, 1, 0, sector);
  EXPECT_TRUE(never.failed);
  EXPECT_EQ(never.al, 0x08) << "sector not found";
  EXPECT_EQ(never.ah, 0x04);
  ASSERT_EQ(format(0, 0, 0, 9), DisketteStatus::Ok);
  EXPECT_FALSE(dos.absoluteRead(0, 1, 0, sector).failed);
  EXPECT_EQ(sector[0], 0xF6);
  std::ofstream(path("a.img") + ".bad") << "3\n";
  insert(0, "a.img");
  Dos::AbsoluteResult damaged = dos.absoluteWrite(0, 1, 3, sector);
  EXPECT_TRUE(damaged.failed);
  EXPECT_EQ(damaged.al, 0x04);
  EXPECT_EQ(damaged.ah, 0x10);
  insert(0, "a.img", true);
  Dos::AbsoluteResult locked = dos.absoluteWrite(0, 1, 0, sector);
  EXPECT_EQ(locked.al, 0x00);
  EXPECT_EQ(locked.ah, 0x03);
}

}  // namespace
}  // namespace zel
