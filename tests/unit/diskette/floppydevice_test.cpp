// A real drive through Linux's floppy driver, as far as the host shows it
// without one: the geometries each drive kind sets, what the controller's
// status and the driver's errors mean, which paths are drives, and a drive
// whose driver is not there. The driver itself is proved in a QEMU guest
// (tests/guest).
#include "runtime/platform/floppy/floppydevice.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "runtime/platform/floppy/diskettemedium.h"
#include "runtime/platform/session/mediapath.h"
#include "runtime/platform/session/pcconfig.h"
#include "tests/support/bootsectors.h"
#include "tests/support/tempdir.h"

namespace zel {
namespace {

using Kind = DisketteDriveType;

std::vector<uint8_t> bytesOfHex(const std::string& hex) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

TEST(FloppyGeometry, EachDriveKindSetsTheRateAndSteppingOfItsMedia) {
  struct Case {
    uint8_t sectors, heads, cylinders;
    Kind drive;
    bool takes;
    bool doubleStep;
    uint8_t rate;
  };
  const Case cases[] = {
      {15, 2, 80, Kind::Drive1200K, true, false, 0},   // 1.2 MB at 500 kbps
      {9, 2, 40, Kind::Drive1200K, true, true, 1},     // 360 KB: two steps a cylinder, 300 kbps at 360 rpm
      {8, 1, 40, Kind::Drive1200K, true, true, 1},     // 160 KB
      {9, 2, 40, Kind::Drive360K, true, false, 2},     // 360 KB in its own drive: 250 kbps
      {8, 2, 40, Kind::Drive360K, true, false, 2},     // 320 KB
      {15, 2, 80, Kind::Drive360K, false, false, 0},   // 80 tracks in a 40-track drive
      {18, 2, 80, Kind::Drive1200K, false, false, 0},  // a 3 1/2-inch medium
      {9, 2, 80, Kind::Drive1200K, false, false, 0},
  };
  for (const Case& c : cases) {
    std::optional<FloppyGeometry> g = floppyGeometryFor(c.sectors, c.heads, c.cylinders, c.drive);
    std::string what = std::to_string(c.sectors) + "/" + std::to_string(c.heads) + "/" + std::to_string(c.cylinders);
    ASSERT_EQ(g.has_value(), c.takes) << what;
    if (!g) continue;
    EXPECT_EQ(g->doubleStep, c.doubleStep) << what;
    EXPECT_EQ(g->rate, c.rate) << what;
    EXPECT_EQ(g->sectors(), uint32_t{c.sectors} * c.heads * c.cylinders) << what;
  }
  // What a diskette is tried as first: the drive's own medium.
  EXPECT_EQ(floppyGeometriesOf(Kind::Drive1200K).front().sectorsPerTrack, 15);
  EXPECT_EQ(floppyGeometriesOf(Kind::Drive360K).front().sectorsPerTrack, 9);
}

TEST(FloppyGeometry, TheBootSectorOfOurFormatsSaysTheGeometry) {
  std::vector<uint8_t> dd = bytesOfHex(test::bootSectorHex(test::kDdBootSector));
  std::vector<uint8_t> hd = bytesOfHex(test::bootSectorHex(test::kHdBootSector));
  ASSERT_EQ(dd.size(), 512u);
  auto ddInHd = floppyGeometryOfBootSector(dd, Kind::Drive1200K);
  ASSERT_TRUE(ddInHd);
  EXPECT_EQ(*ddInHd, *floppyGeometryFor(9, 2, 40, Kind::Drive1200K));
  auto ddInDd = floppyGeometryOfBootSector(dd, Kind::Drive360K);
  ASSERT_TRUE(ddInDd);
  EXPECT_FALSE(ddInDd->doubleStep);
  auto hdInHd = floppyGeometryOfBootSector(hd, Kind::Drive1200K);
  ASSERT_TRUE(hdInHd);
  EXPECT_EQ(hdInHd->sectors(), 2400u);
  EXPECT_FALSE(floppyGeometryOfBootSector(hd, Kind::Drive360K)) << "a 360 KB drive cannot read 80 tracks";

  // Boot sectors that describe nothing a drive takes.
  std::vector<uint8_t> bad = dd;
  bad[0x0C] = 1;  // 256 bytes a sector
  EXPECT_FALSE(floppyGeometryOfBootSector(bad, Kind::Drive1200K));
  bad = dd;
  bad[0x13] = 0xD1;  // 721 sectors: no whole number of cylinders
  EXPECT_FALSE(floppyGeometryOfBootSector(bad, Kind::Drive1200K));
  bad = dd;
  bad[0x1A] = 0;  // no heads
  EXPECT_FALSE(floppyGeometryOfBootSector(bad, Kind::Drive1200K));
  EXPECT_FALSE(floppyGeometryOfBootSector(std::vector<uint8_t>(100, 0), Kind::Drive1200K)) << "cut short";
}

TEST(FloppyStatus, ControllerRegistersAsTheBiosSaysThem) {
  struct Case {
    uint8_t st0, st1, st2;
    DisketteStatus status;
  };
  const Case cases[] = {
      {0x00, 0x00, 0x00, DisketteStatus::Ok},
      {0x04, 0x00, 0x00, DisketteStatus::Ok},              // head 1, normal end
      {0x40, 0x02, 0x00, DisketteStatus::WriteProtected},  // not writable
      {0x40, 0x20, 0x20, DisketteStatus::CrcError},        // data error in the data field
      {0x40, 0x20, 0x00, DisketteStatus::CrcError},        // data error in an ID field
      {0x40, 0x04, 0x00, DisketteStatus::SectorNotFound},  // no such sector
      {0x40, 0x01, 0x00, DisketteStatus::SectorNotFound},  // no address mark: an unformatted track
      {0x40, 0x04, 0x10, DisketteStatus::SectorNotFound},  // wrong cylinder
      {0x40, 0x80, 0x00, DisketteStatus::SectorNotFound},  // end of cylinder
      {0x50, 0x00, 0x00, DisketteStatus::SeekFailed},      // equipment check
      {0x48, 0x00, 0x00, DisketteStatus::NotReady},        // drive not ready
      {0xC0, 0x00, 0x00, DisketteStatus::NotReady},        // abnormal end by polling: no diskette
      {0x80, 0x00, 0x00, DisketteStatus::BadCommand},      // invalid command
  };
  for (const Case& c : cases)
    EXPECT_EQ(disketteStatusOfRegisters(c.st0, c.st1, c.st2), c.status)
        << std::hex << int{c.st0} << " " << int{c.st1} << " " << int{c.st2};
}

TEST(FloppyStatus, DriverErrorsAndDosErrors) {
  EXPECT_EQ(disketteStatusOfErrno(EROFS), DisketteStatus::WriteProtected);
  EXPECT_EQ(disketteStatusOfErrno(ENXIO), DisketteStatus::NotReady);
  EXPECT_EQ(disketteStatusOfErrno(ENODEV), DisketteStatus::NotReady);
  EXPECT_EQ(disketteStatusOfErrno(EINVAL), DisketteStatus::BadCommand);
  struct Case {
    DisketteStatus status;
    DosError read, write;
  };
  const Case cases[] = {
      {DisketteStatus::WriteProtected, DosError::WriteProtected, DosError::WriteProtected},
      {DisketteStatus::NotReady, DosError::DriveNotReady, DosError::DriveNotReady},
      {DisketteStatus::CrcError, DosError::CrcError, DosError::CrcError},
      {DisketteStatus::SectorNotFound, DosError::SectorNotFound, DosError::SectorNotFound},
      {DisketteStatus::BadCommand, DosError::GeneralFailure, DosError::WriteFault},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dosErrorOfDisketteStatus(c.status, false), c.read) << int(c.status);
    EXPECT_EQ(dosErrorOfDisketteStatus(c.status, true), c.write) << int(c.status);
  }
}

class FloppyNodes : public ::testing::Test {
 protected:
  // A device node in the test's folder; false where nodes cannot be made
  // (no root, a file system mounted nodev is fine: it is never opened for I/O).
  bool node(const std::string& name, mode_t type, unsigned major, unsigned minor) {
    return ::mknod((dir.path() / name).c_str(), type | 0600, makedev(major, minor)) == 0;
  }
  std::string path(const std::string& name) const { return (dir.path() / name).string(); }
  test::TempDir dir;
};

TEST_F(FloppyNodes, AFloppyDriveIsABlockDeviceOfMajorTwoOrADevFdPath) {
  EXPECT_TRUE(isFloppyDevicePath("/dev/fd7")) << "a drive whose driver is not loaded";
  EXPECT_FALSE(isFloppyDevicePath("/dev/fd"));
  EXPECT_FALSE(isFloppyDevicePath("/dev/fdx"));
  EXPECT_FALSE(isFloppyDevicePath("/dev/fd/0")) << "a descriptor of this process";
  EXPECT_FALSE(isFloppyDevicePath(path("none.img")));
  EXPECT_NE(missingDisketteHint("/dev/fd7").find("modprobe floppy"), std::string::npos);
  EXPECT_NE(missingDisketteHint(path("none.img")).find("zelut disk new"), std::string::npos);
  if (!node("fd", S_IFBLK, 2, 1) || !node("loop", S_IFBLK, 7, 0) || !node("tty", S_IFCHR, 2, 1))
    GTEST_SKIP() << "device nodes cannot be made here";
  EXPECT_TRUE(isFloppyDevicePath(path("fd")));
  EXPECT_FALSE(isFloppyDevicePath(path("loop")));
  EXPECT_FALSE(isFloppyDevicePath(path("tty"))) << "a character device of major 2 is a pty";
  // A drive is a diskette; another block device (a hard disk) is none.
  EXPECT_FALSE(whyNotADiskette(path("fd")));
  std::optional<std::string> why = whyNotADiskette(path("loop"));
  ASSERT_TRUE(why);
  EXPECT_NE(why->find("no diskette drive"), std::string::npos) << *why;
  // Named as a medium, a hard disk is refused whatever force says; a drive
  // is taken.
  PcFiles pc{(dir.path() / "pc").string(), "", ""};
  EXPECT_THROW(resolveMediaPath(pc, path("loop"), MediaBase::CurrentDirectory), PcError);
  EXPECT_EQ(resolveMediaPath(pc, path("fd"), MediaBase::CurrentDirectory), path("fd"));
  // One that a config names all the same is a drive that never gets ready.
  std::unique_ptr<DisketteMedium> disk = DisketteMedium::open(path("loop"), false, Kind::Drive1200K);
  ASSERT_NE(dynamic_cast<FloppyDevice*>(disk.get()), nullptr);
  std::vector<uint8_t> sector(512);
  EXPECT_EQ(disk->writeSectors(0, sector).error, DosError::DriveNotReady);
}

TEST_F(FloppyNodes, ADriveWithoutItsDriverIsNotReadyAndNeverARawImage) {
  std::string drive = "/dev/fd7";
  if (node("fd", S_IFBLK, 2, 7)) drive = path("fd");  // a node no driver answers
  struct stat info {};
  if (drive == "/dev/fd7" && ::stat(drive.c_str(), &info) == 0) GTEST_SKIP() << "this host has a drive fd7";
  std::unique_ptr<DisketteMedium> medium = DisketteMedium::open(drive, false, Kind::Drive1200K);
  ASSERT_NE(dynamic_cast<FloppyDevice*>(medium.get()), nullptr);
  EXPECT_EQ(medium->sectorCount(), 0u);
  EXPECT_TRUE(medium->writeProtected());
  std::vector<uint8_t> sector(512);
  EXPECT_EQ(medium->readSectors(0, sector).error, DosError::DriveNotReady);
  EXPECT_EQ(medium->writeSectors(0, sector).error, DosError::DriveNotReady);
  std::vector<SectorId> ids;
  for (uint8_t r = 1; r <= 9; ++r) ids.push_back({0, 0, r, 2});
  medium->revalidate();
  EXPECT_FALSE(medium->changedBehind());
  EXPECT_TRUE(medium->flush().ok());
  EXPECT_EQ(medium->formatTrack({0, 0, ids, 0xF6, 2, 40}), DisketteStatus::NotReady);
  if (drive != "/dev/fd7") {
    EXPECT_EQ(::access(drive.c_str(), F_OK), 0);
    EXPECT_EQ(::stat(drive.c_str(), &info), 0);
    EXPECT_TRUE(S_ISBLK(info.st_mode)) << "the node is never made into an image file";
  }
}

}  // namespace
}  // namespace zel
