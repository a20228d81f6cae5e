// The format layer of the format programs and the fresh system area, on a
// headless PC with diskette images.
#include "diskette/formatservices.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "runtime/platform/machine/clock.h"
#include "tests/support/bootsectors.h"
#include "tests/unit/diskette/diskettetestutil.h"

namespace zel {
namespace {

std::string hex(const uint8_t* bytes, size_t count) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  for (size_t i = 0; i < count; ++i) {
    text += digits[bytes[i] >> 4];
    text += digits[bytes[i] & 15];
  }
  return text;
}

class FormatServicesTest : public ::testing::Test, public test::DisketteFixture {
 protected:
  FormatServices format{pc.services()};
  FormatState& state() { return format.state(); }
  void formatAll(DisketteType type) {
    format.prepareTrackZero(type);
    for (state().cylinder = 0; state().cylinder < geometryOf(type).cylinders; ++state().cylinder) {
      format.formatCylinder(type);
      ASSERT_EQ(state().errorFlag, 0) << int{state().cylinder};
    }
    format.writeSystemArea(type);
  }
  // Absolute read of one sector of drive A: the DOS error, or None.
  bool readable(uint16_t sector) {
    std::array<uint8_t, 512> buffer{};
    return !pc.pc().dos().absoluteRead(0, 1, sector, buffer).failed;
  }
  void damage(const std::string& sectors) {
    std::ofstream(path("a.img") + ".bad") << sectors << "\n";
    insert(0, "a.img");
  }
};

TEST(SystemAreaImage, BootSectorsFatsAndRootAreByteExact) {
  struct Case {
    DisketteType type;
    const char* boot;
    uint8_t media;
  };
  for (Case c :
       {Case{DisketteType::DD, test::kDdBootSector, 0xFD}, Case{DisketteType::HD, test::kHdBootSector, 0xF9}}) {
    SystemAreaImage image = systemAreaImage(c.type);
    EXPECT_EQ(hex(image.bootSector.data(), image.bootSector.size()), test::bootSectorHex(c.boot));
    std::array<uint8_t, 3> fat{c.media, 0xFF, 0xFF};
    EXPECT_EQ(hex(image.firstFatSector.data(), 3), hex(fat.data(), 3));
    EXPECT_TRUE(
        std::all_of(image.firstFatSector.begin() + 3, image.firstFatSector.end(), [](uint8_t b) { return !b; }));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(image.firstRootSector.data()), 12), "Formatted  \x28");
    EXPECT_TRUE(
        std::all_of(image.firstRootSector.begin() + 12, image.firstRootSector.end(), [](uint8_t b) { return !b; }));
    EXPECT_TRUE(std::all_of(image.zeroBlock.begin(), image.zeroBlock.end(), [](uint8_t b) { return !b; }));
  }
}

TEST_F(FormatServicesTest, ListsHoldAscendingSectorsAndTheCylinderOfTheCall) {
  for (DisketteType type : {DisketteType::DD, DisketteType::HD}) {
    format.setListCylinder(type, 39);
    for (int head = 0; head < 2; ++head) {
      const FormatList& list = format.list(type, head);
      ASSERT_EQ(list.count, geometryOf(type).sectorsPerTrack);
      for (int entry = 0; entry < list.count; ++entry) {
        EXPECT_EQ(hex(list.bytes().data() + entry * 4, 4),
                  hex(std::array<uint8_t, 4>{39, uint8_t(head), uint8_t(entry + 1), 2}.data(), 4));
      }
    }
  }
}

TEST_F(FormatServicesTest, SetFormatMediaPatchesTheTableAndTheDrive) {
  format.setFormatMedia(DisketteType::HD);
  EXPECT_EQ(pc.machine().diskBaseTable[4], 15);
  EXPECT_EQ(pc.machine().disketteDrives[0].mediaType, 3);
  format.setFormatMedia(DisketteType::DD);
  EXPECT_EQ(pc.machine().diskBaseTable[4], 9);
  EXPECT_EQ(pc.machine().disketteDrives[0].mediaType, 2);
  // A drive that refuses the media type still gets the table patched.
  pc.machine().disketteDrives[0].type = DisketteDriveType::Drive360K;
  format.setFormatMedia(DisketteType::HD);
  EXPECT_EQ(pc.machine().diskBaseTable[4], 15);
  EXPECT_EQ(pc.machine().disketteDrives[0].mediaType, 2);
  const uint8_t others[] = {0xDF, 0x02, 0x25, 0x02, 0x1B, 0xFF, 0x54, 0xF6, 0x0F, 0x08};
  for (int i = 0, j = 0; i < 11; ++i)
    if (i != 4) {
      EXPECT_EQ(pc.machine().diskBaseTable[i], others[j++]) << i;
    }
}

TEST_F(FormatServicesTest, VerifyIsSwitchedOnAndStaysOn) {
  pc.pc().dos().setVerify(false);
  format.ensureVerifyOn();
  EXPECT_TRUE(pc.pc().dos().verify());
  format.ensureVerifyOn();
  EXPECT_TRUE(pc.pc().dos().verify());
}

TEST_F(FormatServicesTest, ASecondDisketteGetsCylinderZeroInItsFields) {
  for (DisketteType type : {DisketteType::DD, DisketteType::HD}) {
    formatAll(type);
    insert(0, "second.img");
    format.prepareTrackZero(type);
    format.writeSystemArea(type);
    EXPECT_EQ(state().errorFlag, 0);
    for (uint16_t sector : {0, 5, 17}) EXPECT_TRUE(readable(sector)) << sector;
    std::string second = bytes("second.img");
    EXPECT_EQ(second.substr(0, 3), "\xEB\x29\x90");
    insert(0, "a.img");
  }
}

TEST_F(FormatServicesTest, DdStopsAtAFailedHeadZeroHdFormatsHeadOneAnyway) {
  std::ofstream(path("fresh-dd.img") + ".bad") << "55\n";  // cylinder 3, head 0: 3 x 18 + 1
  insert(0, "fresh-dd.img");
  format.prepareTrackZero(DisketteType::DD);
  state().cylinder = 3;
  format.formatCylinder(DisketteType::DD);
  EXPECT_EQ(state().errorFlag, 1);
  EXPECT_FALSE(readable(3 * 18 + 9)) << "head 1 of cylinder 3 not formatted";

  std::ofstream(path("fresh-hd.img") + ".bad") << "91\n";  // 3 x 30 + 1
  insert(0, "fresh-hd.img");
  format.prepareTrackZero(DisketteType::HD);
  state().cylinder = 3;
  format.formatCylinder(DisketteType::HD);
  EXPECT_EQ(state().errorFlag, 1);
  EXPECT_TRUE(readable(3 * 30 + 15)) << "head 1 of cylinder 3 formatted";
}

TEST_F(FormatServicesTest, PreparationFailuresDdReportsHdLeavesTheFlag) {
  formatAll(DisketteType::DD);
  insert(0, "a.img", true);
  format.prepareTrackZero(DisketteType::DD);
  EXPECT_EQ(state().errorFlag, 1);
  state().errorFlag = 1;
  insert(0, "b.img");
  format.prepareTrackZero(DisketteType::DD);
  EXPECT_EQ(state().errorFlag, 0);
  state().errorFlag = 1;
  format.prepareTrackZero(DisketteType::HD);
  EXPECT_EQ(state().errorFlag, 1) << "the HD preparation does not touch the flag";
  state().errorFlag = 0;
  insert(0, "a.img", true);
  format.prepareTrackZero(DisketteType::HD);
  EXPECT_EQ(state().errorFlag, 0);
}

TEST_F(FormatServicesTest, SystemAreaWritesEverySectorEvenAfterAFailure) {
  formatAll(DisketteType::DD);
  damage("2");
  format.writeSystemArea(DisketteType::DD);
  EXPECT_EQ(state().errorFlag, 1);
  std::string image = bytes("a.img");
  EXPECT_EQ(image.substr(5 * 512, 9), "Formatted") << "the root was written after the failed FAT sector";
  EXPECT_EQ(image.substr(3 * 512, 3), "\xFD\xFF\xFF");
  insert(0, "a.img", true);
  format.writeSystemArea(DisketteType::DD);
  EXPECT_EQ(state().errorFlag, 1);
}

TEST_F(FormatServicesTest, TheLabelCarriesTheTimeAndDateOfWriting) {
  ASSERT_TRUE(startTestClock(pc.machine(), "2024-06-30 13:45:58"));
  formatAll(DisketteType::HD);
  std::string root = bytes("a.img").substr(15 * 512, 32);
  auto word = [&](int offset) { return uint8_t(root[offset]) | uint8_t(root[offset + 1]) << 8; };
  EXPECT_EQ(word(22), 28'093);
  EXPECT_EQ(word(24), (2024 - 1980) * 512 + 6 * 32 + 30);
  EXPECT_EQ(root.substr(0, 12), "Formatted  \x28");
}

}  // namespace
}  // namespace zel
