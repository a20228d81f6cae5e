// The diskette medium: image file and track map, as the BIOS formats it and
// DOS reads and writes it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/platform/floppy/rawdiskette.h"
#include "tests/support/judges.h"
#include "tests/support/privilege.h"
#include "tests/support/testpc.h"

namespace zel {
namespace {

namespace fs = std::filesystem;

std::vector<SectorId> trackIds(uint8_t cylinder, uint8_t head, uint8_t sectors) {
  std::vector<SectorId> ids;
  for (uint8_t r = 1; r <= sectors; ++r) ids.push_back({cylinder, head, r, 2});
  return ids;
}

DisketteStatus formatTrack(RawDiskette& medium, uint8_t cylinder, uint8_t head, uint8_t sectors, uint8_t cylinders,
                           uint8_t fill = 0xF6) {
  std::vector<SectorId> ids = trackIds(cylinder, head, sectors);
  return medium.formatTrack({cylinder, head, ids, fill, 2, cylinders});
}

void formatCylinders(RawDiskette& medium, uint8_t from, uint8_t to, uint8_t sectors, uint8_t cylinders) {
  for (uint8_t cylinder = from; cylinder < to; ++cylinder)
    for (uint8_t head = 0; head < 2; ++head)
      ASSERT_EQ(formatTrack(medium, cylinder, head, sectors, cylinders), DisketteStatus::Ok) << int{cylinder};
}

DosError readError(RawDiskette& medium, uint64_t sector, uint8_t* out = nullptr) {
  std::vector<uint8_t> buffer(512);
  DosError error = medium.readSectors(sector, buffer).error;
  if (out) *out = buffer[0];
  return error;
}

std::string readAll(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

class MediumTest : public ::testing::Test {
 protected:
  std::string image() const { return (dir.path() / "d.img").string(); }
  std::string sidecar() const { return image() + ".tracks"; }
  uintmax_t imageBytes() const { return fs::file_size(image()); }
  test::TempDir dir;
};

TEST_F(MediumTest, AFullFormatLeavesAStandardRawImageAndNoSidecar) {
  struct Case {
    uint8_t sectors, cylinders;
    uintmax_t bytes;
  };
  for (Case c : {Case{9, 40, 368'640}, Case{15, 80, 1'228'800}}) {
    fs::remove(image());
    auto medium = RawDiskette::open(image(), false);
    EXPECT_EQ(readError(*medium, 0), DosError::SectorNotFound) << "a missing image is a diskette never formatted";
    formatCylinders(*medium, 0, c.cylinders, c.sectors, c.cylinders);
    EXPECT_EQ(imageBytes(), c.bytes);
    EXPECT_FALSE(fs::exists(sidecar()));
    uint8_t first = 0;
    EXPECT_EQ(readError(*medium, c.bytes / 512 - 1, &first), DosError::None);
    EXPECT_EQ(first, 0xF6);
    EXPECT_EQ(medium->sectorCount(), c.bytes / 512);
    // A new object sees the same diskette: geometry from the size alone.
    auto again = RawDiskette::open(image(), false);
    EXPECT_EQ(again->trackMap().sectorsPerTrack(), c.sectors);
    EXPECT_TRUE(again->trackMap().complete());
  }
}

TEST_F(MediumTest, UnformattedTracksReadAsSectorNotFound) {
  auto medium = RawDiskette::open(image(), false);
  formatCylinders(*medium, 0, 1, 9, 40);
  EXPECT_TRUE(fs::exists(sidecar()));
  EXPECT_EQ(readError(*medium, 17), DosError::None);
  EXPECT_EQ(readError(*medium, 18), DosError::SectorNotFound);
  std::vector<uint8_t> two(1024);
  EXPECT_EQ(medium->readSectors(17, two).error, DosError::SectorNotFound) << "a span reaching past track 1";
  // Cylinder 5 without 1 to 4: the gap stays unformatted.
  formatCylinders(*medium, 5, 6, 9, 40);
  EXPECT_EQ(readError(*medium, 5 * 18), DosError::None);
  EXPECT_EQ(readError(*medium, 2 * 18), DosError::SectorNotFound);
  ASSERT_TRUE(medium->flush().ok()) << "the track map goes beside the image";
  auto reopened = RawDiskette::open(image(), false);
  EXPECT_EQ(readError(*reopened, 5 * 18 + 17), DosError::None);
  EXPECT_EQ(readError(*reopened, 4 * 18), DosError::SectorNotFound);
}

// A format of a new image in order, track after track at the file's end:
// the track map is written once, at the first track, and after every track
// another reader of the files finds exactly the tracks laid down (and, where
// a kill cut a track's bytes short, the sectors it holds).
TEST_F(MediumTest, AFormatInOrderWritesItsTrackMapOnceAndTheFileLengthSaysTheRest) {
  struct Case {
    uint8_t sectors, cylinders;
  };
  for (Case c : {Case{9, 40}, Case{15, 80}}) {
    fs::remove(image());
    std::ofstream{image()};  // a new diskette
    auto medium = RawDiskette::open(image(), false);
    uint64_t trackSectors = c.sectors;
    struct stat first {};
    for (int track = 0; track + 1 < c.cylinders * 2; ++track) {
      ASSERT_EQ(formatTrack(*medium, uint8_t(track / 2), uint8_t(track % 2), c.sectors, c.cylinders),
                DisketteStatus::Ok);
      struct stat now {};
      ASSERT_EQ(::stat(sidecar().c_str(), &now), 0) << "track " << track;
      if (track == 0) first = now;
      EXPECT_TRUE(now.st_ino == first.st_ino && now.st_mtim.tv_nsec == first.st_mtim.tv_nsec &&
                  now.st_mtim.tv_sec == first.st_mtim.tv_sec)
          << "the track map was written again at track " << track;
      if (track % 17 != 0) continue;
      auto reader = RawDiskette::open(image(), true);
      EXPECT_EQ(readError(*reader, (track + 1) * trackSectors - 1), DosError::None) << "track " << track;
      EXPECT_EQ(readError(*reader, (track + 1) * trackSectors), DosError::SectorNotFound) << "track " << track;
    }
    // The last track's bytes cut short, as a kill in the middle of its
    // write may leave them: the sectors that are there, and no others.
    uint64_t held = (uint64_t(c.cylinders) * 2 - 1) * trackSectors + 3;
    fs::resize_file(image(), held * 512);
    auto reader = RawDiskette::open(image(), true);
    EXPECT_EQ(readError(*reader, held - 1), DosError::None);
    EXPECT_EQ(readError(*reader, held), DosError::SectorNotFound);
    EXPECT_EQ(reader->trackMap().sectorsPerTrack(), c.sectors) << "the geometry is the track map's";
  }
}

TEST_F(MediumTest, AddressFieldsDecideWhichSectorsExist) {
  auto medium = RawDiskette::open(image(), false);
  formatCylinders(*medium, 0, 40, 9, 40);
  // Cylinder 0 formatted with fields still naming cylinder 39: nothing there
  // to read, though the track was laid down.
  std::vector<SectorId> stale = trackIds(39, 0, 9);
  EXPECT_EQ(medium->formatTrack({0, 0, stale, 0xF6, 2, 40}), DisketteStatus::Ok);
  EXPECT_EQ(readError(*medium, 0), DosError::SectorNotFound);
  EXPECT_EQ(readError(*medium, 9), DosError::None) << "head 1 untouched";
  // Sector size code 3 and a missing sector number 5.
  std::vector<SectorId> odd = trackIds(1, 0, 9);
  odd[2].sizeCode = 3;
  odd[4].sector = 12;
  EXPECT_EQ(medium->formatTrack({1, 0, odd, 0xF6, 2, 40}), DisketteStatus::Ok);
  EXPECT_EQ(readError(*medium, 18 + 2), DosError::SectorNotFound);
  EXPECT_EQ(readError(*medium, 18 + 4), DosError::SectorNotFound);
  EXPECT_EQ(readError(*medium, 18 + 3), DosError::None);
  // Laid down properly again, the diskette is a plain raw image once more.
  formatCylinders(*medium, 0, 2, 9, 40);
  EXPECT_FALSE(fs::exists(sidecar()));
  EXPECT_EQ(imageBytes(), 368'640u);
}

TEST_F(MediumTest, CylinderZeroWithAnotherSectorCountStartsANewGeometry) {
  auto medium = RawDiskette::open(image(), false);
  formatCylinders(*medium, 0, 80, 15, 80);
  ASSERT_EQ(imageBytes(), 1'228'800u);
  formatCylinders(*medium, 0, 1, 9, 40);
  EXPECT_EQ(medium->trackMap().sectorsPerTrack(), 9);
  EXPECT_EQ(readError(*medium, 17), DosError::None);
  EXPECT_EQ(readError(*medium, 18), DosError::SectorNotFound) << "the HD tracks are gone";
  formatCylinders(*medium, 1, 40, 9, 40);
  EXPECT_EQ(imageBytes(), 368'640u);
  EXPECT_FALSE(fs::exists(sidecar()));
  // The same count again keeps every other track (a quick format).
  std::vector<uint8_t> data(512, 0x42);
  ASSERT_TRUE(medium->writeSectors(700, data).ok());
  formatCylinders(*medium, 0, 1, 9, 40);
  uint8_t first = 0;
  EXPECT_EQ(readError(*medium, 700, &first), DosError::None);
  EXPECT_EQ(first, 0x42);
}

TEST_F(MediumTest, WritesLandInTheRawImage) {
  auto medium = RawDiskette::open(image(), false);
  formatCylinders(*medium, 0, 40, 9, 40);
  std::vector<uint8_t> data(1024);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
  ASSERT_TRUE(medium->writeSectors(100, data).ok());
  std::ifstream file(image(), std::ios::binary);
  file.seekg(100 * 512);
  std::vector<char> back(1024);
  file.read(back.data(), back.size());
  EXPECT_TRUE(std::equal(data.begin(), data.end(), back.begin(), [](uint8_t a, char b) { return a == uint8_t(b); }));
  EXPECT_EQ(medium->writeSectors(720, std::span<const uint8_t>(data.data(), 512)).error, DosError::SectorNotFound);
}

TEST_F(MediumTest, ARawImageOfAnyStandardSizeIsFormattedEverywhere) {
  struct Case {
    uintmax_t bytes;
    uint8_t sectors, heads, cylinders;
  };
  for (Case c :
       {Case{163'840, 8, 1, 40}, Case{368'640, 9, 2, 40}, Case{737'280, 9, 2, 80}, Case{1'474'560, 18, 2, 80}}) {
    { std::ofstream(image(), std::ios::binary | std::ios::trunc); }
    fs::resize_file(image(), c.bytes);
    auto medium = RawDiskette::open(image(), false);
    EXPECT_EQ(medium->trackMap().sectorsPerTrack(), c.sectors);
    EXPECT_EQ(medium->trackMap().heads(), c.heads);
    EXPECT_EQ(medium->trackMap().cylinders(), c.cylinders);
    EXPECT_EQ(readError(*medium, c.bytes / 512 - 1), DosError::None);
    EXPECT_EQ(readError(*medium, c.bytes / 512), DosError::SectorNotFound);
  }
}

TEST_F(MediumTest, DamagedSectorsFailReadsWritesAndTheirTracksFormat) {
  std::ofstream(image() + ".bad") << "# two bad spots\n25 30\n700\n";
  auto medium = RawDiskette::open(image(), false);
  EXPECT_EQ(formatTrack(*medium, 0, 0, 9, 40), DisketteStatus::Ok);
  EXPECT_EQ(formatTrack(*medium, 0, 1, 9, 40), DisketteStatus::Ok);
  EXPECT_EQ(formatTrack(*medium, 1, 0, 9, 40), DisketteStatus::CrcError) << "sector 25 is on cylinder 1, head 0";
  EXPECT_EQ(formatTrack(*medium, 1, 1, 9, 40), DisketteStatus::CrcError) << "sector 30";
  EXPECT_EQ(readError(*medium, 24), DosError::None) << "the rest of the track was laid down";
  EXPECT_EQ(readError(*medium, 25), DosError::CrcError);
  std::vector<uint8_t> span(3 * 512);
  EXPECT_EQ(medium->writeSectors(28, span).error, DosError::CrcError);
  EXPECT_EQ(medium->readSectors(20, std::span<uint8_t>(span.data(), 512)).error, DosError::None);
}

TEST_F(MediumTest, WriteProtectedMediaRefuseFormatsAndWrites) {
  {
    auto writable = RawDiskette::open(image(), false);
    formatCylinders(*writable, 0, 40, 9, 40);
  }
  auto medium = RawDiskette::open(image(), true);
  EXPECT_TRUE(medium->writeProtected());
  EXPECT_EQ(formatTrack(*medium, 0, 0, 9, 40), DisketteStatus::WriteProtected);
  std::vector<uint8_t> data(512);
  EXPECT_EQ(medium->writeSectors(0, data).error, DosError::WriteProtected);
  EXPECT_EQ(medium->readSectors(0, data).error, DosError::None);
  auto missing = RawDiskette::open((dir.path() / "new.img").string(), true);
  EXPECT_EQ(formatTrack(*missing, 0, 0, 9, 40), DisketteStatus::WriteProtected);
  EXPECT_FALSE(fs::exists(dir.path() / "new.img"));
}

// Another process formats the diskette: an open medium sees it once the
// other has written its track map and this one looks again (disk reset).
TEST_F(MediumTest, AnOpenMediumSeesFormatsMadeThroughAnotherAfterRevalidating) {
  auto dosView = RawDiskette::open(image(), false);
  EXPECT_EQ(readError(*dosView, 0), DosError::SectorNotFound);
  auto bios = RawDiskette::open(image(), false);
  formatCylinders(*bios, 0, 1, 9, 40);
  ASSERT_TRUE(bios->flush().ok());
  dosView->revalidate();
  EXPECT_EQ(readError(*dosView, 0), DosError::None);
  EXPECT_EQ(readError(*dosView, 18), DosError::SectorNotFound);
  formatCylinders(*bios, 1, 40, 9, 40);  // complete: no flush needed
  dosView->revalidate();
  EXPECT_EQ(readError(*dosView, 719), DosError::None);
  formatCylinders(*bios, 0, 1, 15, 80);  // a new geometry
  ASSERT_TRUE(bios->flush().ok());
  dosView->revalidate();
  EXPECT_EQ(readError(*dosView, 29), DosError::None);
  EXPECT_EQ(readError(*dosView, 30), DosError::SectorNotFound);
}

TEST_F(MediumTest, SeekBeyondTheGeometryAndBadRequestsFail) {
  auto medium = RawDiskette::open(image(), false);
  EXPECT_EQ(formatTrack(*medium, 40, 0, 9, 40), DisketteStatus::SeekFailed);
  EXPECT_EQ(formatTrack(*medium, 0, 2, 9, 40), DisketteStatus::BadCommand);
  EXPECT_EQ(medium->formatTrack({0, 0, {}, 0xF6, 2, 40}), DisketteStatus::BadCommand);
  auto nowhere = RawDiskette::open((dir.path() / "no" / "such.img").string(), false);
  EXPECT_EQ(formatTrack(*nowhere, 0, 0, 9, 40), DisketteStatus::NotReady);
}

TEST_F(MediumTest, AnUnreadableSidecarFallsBackToTheImageSize) {
  auto medium = RawDiskette::open(image(), false);
  formatCylinders(*medium, 0, 1, 9, 40);
  std::ofstream(sidecar(), std::ios::trunc) << "sectors_per_track banana\n";
  auto reopened = RawDiskette::open(image(), false);
  EXPECT_EQ(readError(*reopened, 17), DosError::None);
  EXPECT_EQ(readError(*reopened, 18), DosError::SectorNotFound);
}

constexpr int kNoPrivateMount = 77;

TEST_F(MediumTest, AnImageCutShortByAnotherProcessFailsTransfersNotTheProgram) {
  std::ofstream(image(), std::ios::binary) << std::string(368'640, 'x');
  auto medium = RawDiskette::open(image(), false);
  pid_t cutter = fork();
  if (cutter == 0) {  // another session rewriting the same image, without end
    for (;;) {
      (void)!::truncate(image().c_str(), 0);
      (void)!::truncate(image().c_str(), 368'640);
    }
  }
  int status = test::statusOfChild([&] {
    std::vector<uint8_t> sector(512, 'w');
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(700);
    for (uint64_t round = 0; std::chrono::steady_clock::now() < end; ++round) {
      DosError read = medium->readSectors(round % 720, sector).error;
      DosError written = medium->writeSectors((round * 7) % 720, sector).error;
      if (read != DosError::None && read != DosError::SectorNotFound) return 1;
      if (written != DosError::None) return 2;
    }
    return 0;
  });
  ::kill(cutter, SIGKILL);
  ::waitpid(cutter, nullptr, 0);
  ASSERT_FALSE(WIFSIGNALED(status)) << "killed by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: an unexpected read error; 2: a write error";
}

TEST_F(MediumTest, AFullFileSystemGivesAWriteFaultNotACrash) {
  std::string folder = (dir.path() / "small").string();
  fs::create_directory(folder);
  int status = test::statusOfChild([&] {
    if (!test::enterPrivateMounts() || ::mount("zelut-test", folder.c_str(), "tmpfs", 0, "size=64k") != 0)
      return kNoPrivateMount;
    std::string path = folder + "/d.img";
    // A complete 360 KB image that is all holes, on a file system that is
    // then filled up.
    int fd = ::open(path.c_str(), O_CREAT | O_RDWR, 0644);
    if (fd < 0 || ::ftruncate(fd, 368'640) != 0) return 3;
    ::close(fd);
    int filler = ::open((folder + "/filler").c_str(), O_CREAT | O_WRONLY, 0644);
    std::vector<char> block(4096, 'f');
    while (::write(filler, block.data(), block.size()) > 0) {
    }
    ::close(filler);
    auto medium = RawDiskette::open(path, false);
    std::vector<uint8_t> sector(512, 'w');
    DosError written = medium->writeSectors(300, sector).error;
    std::vector<uint8_t> back(512);
    DosError read = medium->readSectors(300, back).error;
    return written == DosError::WriteFault && read == DosError::None ? 0 : 4;
  });
  if (WIFEXITED(status) && WEXITSTATUS(status) == kNoPrivateMount)
    ZEL_HOST_LACKS("a private mount namespace for a small file system");
  ASSERT_FALSE(WIFSIGNALED(status)) << "killed by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "3: no image; 4: the write did not fail as a write fault";
}

// Links planted where the track map's temporary file could be: the sidecar is
// written as a file of its own, never through a link (it used to overwrite
// whatever "IMAGE.tracks.new" pointed to, and then moved the link into place).
TEST_F(MediumTest, TheTrackMapIsNeverWrittenThroughALink) {
  dir.write("victim", "precious\n");
  fs::path victim = dir.path() / "victim";
  std::vector<std::string> planted = {"d.img.tracks.new", ".d.img.tracks.new", "d.img.tracks.tmp", "d.img.tracks~",
                                      "d.img.tracks"};
  for (const std::string& name : planted) fs::create_symlink(victim, dir.path() / name);
  auto medium = RawDiskette::open(image(), false);
  formatCylinders(*medium, 0, 1, 9, 40);
  ASSERT_TRUE(medium->flush().ok());
  EXPECT_EQ(readAll(victim), "precious\n");
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(sidecar()))) << "the link at the sidecar is replaced";
  for (size_t index = 0; index + 1 < planted.size(); ++index)
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir.path() / planted[index]))) << planted[index];
  auto reopened = RawDiskette::open(image(), false);
  EXPECT_EQ(readError(*reopened, 17), DosError::None);
  EXPECT_EQ(readError(*reopened, 18), DosError::SectorNotFound);
}

// A sidecar that cannot be put in place fails the flush, and nothing is left
// beside the image.
TEST_F(MediumTest, ATrackMapThatCannotBeWrittenFailsTheFlushAndLeavesNothing) {
  fs::create_directories(dir.path() / "d.img.tracks" / "in the way");
  auto medium = RawDiskette::open(image(), false);
  EXPECT_EQ(formatTrack(*medium, 0, 0, 9, 40), DisketteStatus::NotReady) << "a new geometry is written at once";
  EXPECT_EQ(medium->flush().error, DosError::WriteFault);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path())) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"d.img", "d.img.tracks"}));
}

}  // namespace
}  // namespace zel
