// ImageDisk files: the codec, judged by the tests' own reader, hostile files,
// and the diskette medium over an archive as the BIOS and DOS use it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "runtime/platform/floppy/archivediskette.h"
#include "runtime/platform/floppy/imdfile.h"
#include "runtime/platform/floppy/rawarchive.h"
#include "runtime/platform/media/mediahold.h"
#include "tests/support/imdjudge.h"
#include "tests/support/judges.h"
#include "tests/support/privilege.h"
#include "tests/support/tempdir.h"

namespace zel {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

ArchivedSector sector(uint8_t c, uint8_t h, uint8_t r, SectorData state, uint8_t fill, uint8_t sizeCode = 2) {
  ArchivedSector s{c, h, r, sizeCode, state, {}};
  if (state != SectorData::Unavailable) s.data.assign(s.sizeBytes(), fill);
  return s;
}

// Two tracks with what a raw image cannot hold: odd numbering and sizes,
// address fields of another cylinder and head, every sector state.
DisketteArchive oddArchive() {
  DisketteArchive a;
  a.comment = "two odd tracks\r\nsecond line";
  ArchivedTrack t0{RecordingMode::Mfm250, 0, 0, {}};
  t0.sectors.push_back(sector(0, 0, 1, SectorData::Normal, 0xE5));
  t0.sectors.push_back(sector(0, 0, 3, SectorData::Deleted, 0x11));
  t0.sectors.push_back(sector(0, 0, 2, SectorData::DataError, 0x22));
  t0.sectors.push_back(sector(0, 0, 4, SectorData::Unavailable, 0));
  t0.sectors.push_back(sector(0, 0, 5, SectorData::DeletedDataError, 0x33));
  t0.sectors[0].data[100] = 0x42;  // not one byte repeated
  ArchivedTrack t1{RecordingMode::Mfm500, 1, 1, {}};
  t1.sectors.push_back(sector(7, 0, 0xC1, SectorData::Normal, 0x44, 3));
  t1.sectors.push_back(sector(1, 1, 9, SectorData::Normal, 0x55, 0));
  a.tracks = {t0, t1};
  return a;
}

bool sameArchive(const DisketteArchive& a, const DisketteArchive& b) {
  if (a.comment != b.comment || a.tracks.size() != b.tracks.size()) return false;
  for (size_t t = 0; t < a.tracks.size(); ++t) {
    const ArchivedTrack &x = a.tracks[t], &y = b.tracks[t];
    if (x.mode != y.mode || x.cylinder != y.cylinder || x.head != y.head || x.sectors.size() != y.sectors.size())
      return false;
    for (size_t s = 0; s < x.sectors.size(); ++s) {
      const ArchivedSector &p = x.sectors[s], &q = y.sectors[s];
      if (p.cylinder != q.cylinder || p.head != q.head || p.sector != q.sector || p.sizeCode != q.sizeCode ||
          p.state != q.state || p.data != q.data)
        return false;
    }
  }
  return true;
}

void writeFile(const fs::path& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

struct stat statOf(const fs::path& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info;
}

Bytes fileOf(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(file), {});
}

class ImageDiskTest : public ::testing::Test {
 protected:
  void SetUp() override { ZEL_REQUIRE_JUDGES("python3"); }
  test::TempDir dir;
};

TEST_F(ImageDiskTest, TheReaderOfTheTestsReadsWhatWeWriteAndWeReadItBack) {
  DisketteArchive archive = oddArchive();
  Bytes bytes = writeImageDisk(archive, {.compress = true, .stamp = "03/01/2027 12:00:00", .header = {}});
  writeFile(dir.path() / "odd.imd", bytes);
  int status = -1;
  std::string summary = test::imdSummary(dir.path() / "odd.imd", &status);
  ASSERT_EQ(status, 0) << summary;
  EXPECT_EQ(summary,
            "header IMD 1.18: 03/01/2027 12:00:00\n"
            "comment 'two odd tracks\\r\\nsecond line'\n"
            "track 0 0 mode 5 sectors 1,3,2,4,5 deleted=1 deleted-error=1 error=1 normal=1 unavailable=1 packed=3\n"
            "track 1 1 mode 3 sectors 193,9 normal=2 packed=2\n");
  DisketteArchive back;
  std::string why;
  ASSERT_TRUE(readImageDisk(bytes, back, why)) << why;
  EXPECT_TRUE(sameArchive(archive, back));
  Bytes expanded = writeImageDisk(archive, {.compress = false, .stamp = "03/01/2027 12:00:00", .header = {}});
  ASSERT_TRUE(readImageDisk(expanded, back, why)) << why;
  EXPECT_TRUE(sameArchive(archive, back)) << "written without compression, it reads the same";
  EXPECT_GT(expanded.size(), bytes.size());
}

// A small valid file: header, comment, two tracks of three sectors.
Bytes smallFile() {
  DisketteArchive a;
  a.comment = "c";
  for (uint8_t head = 0; head < 2; ++head) {
    ArchivedTrack t{RecordingMode::Mfm250, 0, head, {}};
    for (uint8_t r = 1; r <= 3; ++r) t.sectors.push_back(sector(0, head, r, SectorData::Normal, r));
    t.sectors[1].data[7] = 9;
    a.tracks.push_back(t);
  }
  return writeImageDisk(a, {.compress = true, .stamp = "01/01/2000 00:00:00", .header = {}});
}

TEST(ImageDiskReader, AFileCutShortAnywhereIsRefusedWithItsReasonOrEndsAtATrack) {
  Bytes whole = smallFile();
  size_t commentEnd = std::find(whole.begin(), whole.end(), 0x1A) - whole.begin();
  // The tracks end at these offsets: header 5, map 3, records 2 + 513 + 2.
  size_t firstTrackEnd = commentEnd + 1 + 5 + 3 + 2 + 513 + 2;
  for (size_t cut = 0; cut < whole.size(); ++cut) {
    Bytes kept(whole.begin(), whole.begin() + cut);
    DisketteArchive archive;
    std::string why;
    bool read = readImageDisk(kept, archive, why);
    bool atTrackEnd = cut == commentEnd + 1 || cut == firstTrackEnd;
    EXPECT_EQ(read, atTrackEnd) << "cut at " << cut << ": " << why;
    if (!read) {
      EXPECT_TRUE(why.find("ends inside") != std::string::npos || why.find("no ImageDisk file") != std::string::npos)
          << "cut at " << cut << ": " << why;
      EXPECT_TRUE(archive.tracks.empty());
    } else {
      EXPECT_EQ(archive.tracks.size(), cut == firstTrackEnd ? 1u : 0u);
    }
  }
}

TEST(ImageDiskReader, WrongCountsSizesAndMapsAreRefusedWithTheirReason) {
  const Bytes head = {'I', 'M', 'D', ' ', '1', '\r', '\n', 0x1A};
  auto file = [&](Bytes tracks) {
    Bytes all = head;
    all.insert(all.end(), tracks.begin(), tracks.end());
    return all;
  };
  // A track of many compressed 8 KB sectors: 255 of them expand to 2 MB.
  auto hugeTrack = [](uint8_t cylinder) {
    Bytes t = {0, cylinder, 0, 255, 6};
    for (int i = 0; i < 255; ++i) t.push_back(static_cast<uint8_t>(i));
    for (int i = 0; i < 255; ++i) t.insert(t.end(), {2, 0xAA});
    return t;
  };
  Bytes huge = file(hugeTrack(0));
  for (uint8_t c = 1; c < 3; ++c) {
    Bytes more = hugeTrack(c);
    huge.insert(huge.end(), more.begin(), more.end());
  }
  struct Case {
    const char* what;
    Bytes bytes;
    const char* reason;
  };
  const Case cases[] = {
      {"another signature", {'I', 'M', 'X', ' ', 0x1A}, "no ImageDisk file"},
      {"no end of comment", {'I', 'M', 'D', ' ', 'a', 'b'}, "comment"},
      {"mode 6", file({6, 0, 0, 1, 2, 1, 2, 0}), "track mode 6"},
      {"head 2", file({5, 0, 2, 1, 2, 1, 2, 0}), "head 2"},
      {"flag bits of the head byte", file({5, 0, 0x21, 1, 2, 1, 2, 0}), "head"},
      {"size code 7", file({5, 0, 0, 1, 7, 1, 2, 0}), "size code 7"},
      {"size table of 1000 bytes", file({5, 0, 0, 1, 0xFF, 1, 0xE8, 0x03, 2, 0}), "sector size 1000"},
      {"record type 9", file({5, 0, 0, 1, 2, 1, 9}), "record type 9"},
      {"head map naming head 3", file({5, 0, 0x40, 1, 2, 1, 3, 2, 0}), "head map"},
      {"more sectors than bytes", file({5, 0, 0, 200, 2, 1, 2, 3}), "ends inside"},
      {"a sector's data cut", file({5, 0, 0, 1, 2, 1, 1, 0, 0, 0}), "ends inside a sector"},
      {"the same track twice", file({5, 0, 0, 1, 2, 1, 2, 0, 5, 0, 0, 1, 2, 1, 2, 0}), "comes twice"},
      {"sectors expanding past any diskette", huge, "more than"},
  };
  for (const Case& c : cases) {
    DisketteArchive archive;
    std::string why;
    EXPECT_FALSE(readImageDisk(c.bytes, archive, why)) << c.what;
    EXPECT_NE(why.find(c.reason), std::string::npos) << c.what << ": " << why;
    EXPECT_NE(why.find("at byte"), std::string::npos) << c.what << ": " << why;
  }
}

std::vector<SectorId> ids(uint8_t cylinder, uint8_t head, uint8_t count) {
  std::vector<SectorId> list;
  for (uint8_t r = 1; r <= count; ++r) list.push_back({cylinder, head, r, 2});
  return list;
}

void formatAll(DisketteMedium& medium, uint8_t sectors, uint8_t cylinders, uint8_t fill = 0xF6) {
  for (uint8_t c = 0; c < cylinders; ++c)
    for (uint8_t h = 0; h < 2; ++h) {
      std::vector<SectorId> list = ids(c, h, sectors);
      ASSERT_EQ(medium.formatTrack({c, h, list, fill, 2, cylinders}), DisketteStatus::Ok);
    }
}

DosError readError(DisketteMedium& medium, uint64_t sector, uint8_t* first = nullptr) {
  Bytes buffer(512);
  DosError error = medium.readSectors(sector, buffer).error;
  if (first) *first = buffer[0];
  return error;
}

TEST_F(ImageDiskTest, AFormattedAndWrittenDisketteIsAValidCompressedFileWithTheSectorsWritten) {
  fs::path path = dir.path() / "NEW.IMD";  // the extension names the kind of a file not there yet
  {
    auto medium = DisketteMedium::open(path, false);
    EXPECT_EQ(readError(*medium, 0), DosError::SectorNotFound) << "never formatted";
    formatAll(*medium, 9, 40);
    EXPECT_EQ(medium->sectorCount(), 720u);
    EXPECT_TRUE(test::isImageDiskFile(path));
    EXPECT_LT(fs::file_size(path), 8000u) << "formatted sectors are compressed records";
    Bytes data(1024, 0x5A);
    data[700] = 1;
    ASSERT_TRUE(medium->writeSectors(17, data).ok());
    ino_t inode = statOf(path).st_ino;
    ASSERT_TRUE(medium->writeSectors(30, data).ok());
    EXPECT_EQ(statOf(path).st_ino, inode) << "the first write expanded cylinders 0 and 1: in place";
    ASSERT_TRUE(medium->writeSectors(400, data).ok());
    EXPECT_NE(statOf(path).st_ino, inode) << "cylinder 22 was compressed: the file is written whole";
    inode = statOf(path).st_ino;
    ASSERT_TRUE(medium->writeSectors(600, data).ok());
    EXPECT_EQ(statOf(path).st_ino, inode) << "every track expanded: in place";
    ASSERT_TRUE(medium->flush().ok());
    EXPECT_GT(fs::file_size(path), 368'640u) << "written, it keeps every sector's bytes until it leaves the drive";
  }
  EXPECT_LT(fs::file_size(path), 8000u + 4 * 512) << "out of the drive, it is compressed again";
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1)
      << "each file it replaced is gone, and no new one is left beside it";
  ASSERT_EQ(test::imdToRaw(path, dir.path() / "raw.img"), "");
  Bytes raw = fileOf(dir.path() / "raw.img");
  ASSERT_EQ(raw.size(), 368'640u);
  EXPECT_EQ(raw[17 * 512], 0x5A);
  EXPECT_EQ(raw[17 * 512 + 700], 1);
  EXPECT_EQ(raw[401 * 512 + 188], 1);
  EXPECT_EQ(raw[31 * 512 + 188], 1);
  EXPECT_EQ(raw[601 * 512 + 188], 1);
  EXPECT_EQ(raw[16 * 512], 0xF6);
  auto again = DisketteMedium::open(path, false);
  uint8_t first = 0;
  EXPECT_EQ(readError(*again, 400, &first), DosError::None);
  EXPECT_EQ(first, 0x5A);
}

// A diskette formatted again is a new one: the first write of its system
// area expands only the cylinders it writes, whatever its writes before the
// format expanded, and the next ones there go in place.
TEST_F(ImageDiskTest, TheSystemAreaOfADisketteFormattedAgainExpandsOnlyItsCylinders) {
  fs::path path = dir.path() / "again.imd";
  auto medium = DisketteMedium::open(path, false);
  formatAll(*medium, 9, 40);
  Bytes data(1024, 0x5A);
  data[700] = 1;
  ASSERT_TRUE(medium->writeSectors(17, data).ok());
  formatAll(*medium, 9, 40, 0xE5);
  ASSERT_TRUE(medium->writeSectors(0, data).ok());
  EXPECT_LT(fs::file_size(path), 40'000u) << "cylinders 0 and 1 expanded, not the whole diskette";
  ino_t inode = statOf(path).st_ino;
  ASSERT_TRUE(medium->writeSectors(5, data).ok());
  EXPECT_EQ(statOf(path).st_ino, inode) << "in place";
  medium.reset();
  ASSERT_EQ(test::imdToRaw(path, dir.path() / "raw.img"), "");
  Bytes raw = fileOf(dir.path() / "raw.img");
  EXPECT_EQ(raw[0], 0x5A);
  EXPECT_EQ(raw[5 * 512 + 700], 1);
  EXPECT_EQ(raw[17 * 512], 0xE5) << "formatted again after its write";
  EXPECT_EQ(raw[2 * 512], 0xE5);
}

// Compressing a diskette full of data would write it whole again to save
// little: it stays as the writes left it, a valid file.
// A diskette whose every sector holds data leaves the drive as its writes
// left it; one sector of one byte repeated makes it a compressed record.
TEST_F(ImageDiskTest, ADisketteFullOfDataLeavesTheDriveAsItsWritesLeftIt) {
  uintmax_t sizes[2] = {};
  for (bool oneRepeated : {false, true}) {
    fs::path path = dir.path() / (oneRepeated ? "one.imd" : "full.imd");
    Bytes data(720 * 512);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + i / 512);
    if (oneRepeated) std::fill(data.begin() + 5 * 512, data.begin() + 6 * 512, 0);
    ino_t inode = 0;
    {
      auto medium = DisketteMedium::open(path, false);
      formatAll(*medium, 9, 40);
      ASSERT_TRUE(medium->writeSectors(0, data).ok());
      inode = statOf(path).st_ino;
    }
    EXPECT_EQ(statOf(path).st_ino == inode, !oneRepeated) << "written again as it left the drive: " << oneRepeated;
    sizes[oneRepeated] = fs::file_size(path);
    EXPECT_GT(sizes[oneRepeated], 368'640u);
    ASSERT_EQ(test::imdToRaw(path, dir.path() / "raw.img"), "");
    EXPECT_TRUE(fileOf(dir.path() / "raw.img") == data);
  }
  EXPECT_EQ(sizes[true], sizes[false] - 511) << "the sector of one byte repeated is a record of one byte";
}

// A file whose records all hold their sectors' bytes, as another program
// or a diskette full of data leaves it, takes writes in place from the
// first; read only, it stays as it was.
TEST_F(ImageDiskTest, AFileOfFullSizeRecordsIsWrittenInPlaceFromTheFirstWrite) {
  fs::path path = dir.path() / "expanded.imd";
  DisketteArchive blank = blankArchive(9, 2, 40, 0xF6);
  blank.comment = "kept";
  writeFile(path, writeImageDisk(blank, {.compress = false, .stamp = "01/02/2003 04:05:06", .header = {}}));
  Bytes before = fileOf(path);
  ino_t inode = statOf(path).st_ino;
  {
    auto medium = DisketteMedium::open(path, false);
    EXPECT_EQ(readError(*medium, 400), DosError::None);
  }
  EXPECT_TRUE(fileOf(path) == before) << "nothing written: not compressed either";
  Bytes data(512, 'w');
  data[5] = 1;
  {
    auto medium = DisketteMedium::open(path, false);
    ASSERT_TRUE(medium->writeSectors(400, data).ok());
    EXPECT_EQ(statOf(path).st_ino, inode) << "written in place";
    EXPECT_EQ(fs::file_size(path), before.size());
  }
  EXPECT_LT(fs::file_size(path), 8000u) << "written, it is compressed as it leaves the drive";
  ASSERT_EQ(test::imdToRaw(path, dir.path() / "raw.img"), "");
  Bytes raw = fileOf(dir.path() / "raw.img");
  EXPECT_TRUE(std::equal(data.begin(), data.end(), raw.begin() + 400 * 512));
  EXPECT_EQ(raw[399 * 512], 0xF6);
  DisketteArchive back;
  std::string why;
  ASSERT_TRUE(readImageDisk(fileOf(path), back, why)) << why;
  EXPECT_EQ(back.comment, "kept");
}

TEST_F(ImageDiskTest, TheArchiveDecidesWhichSectorsReadAndHowTheyFail) {
  DisketteArchive a;
  for (uint8_t c = 0; c < 2; ++c)
    for (uint8_t h = 0; h < 2; ++h) {
      ArchivedTrack t{RecordingMode::Mfm250, c, h, {}};
      for (uint8_t r = 1; r <= 9; ++r) t.sectors.push_back(sector(c, h, r, SectorData::Normal, r));
      a.tracks.push_back(t);
    }
  a.tracks[1].sectors[2].state = SectorData::DataError;    // logical 9 + 2
  a.tracks[1].sectors[3].state = SectorData::Unavailable;  // logical 9 + 3
  a.tracks[1].sectors[3].data.clear();
  a.tracks[1].sectors[4].state = SectorData::Deleted;  // reads
  a.tracks[2].sectors[5].sector = 0x46;                // track 1/0: sector 6 is not there
  a.tracks[3].sectors.clear();                         // 1/1 holds no sectors
  writeFile(dir.path() / "a.img", writeImageDisk(a));  // found by its first bytes
  auto medium = DisketteMedium::open(dir.path() / "a.img", false);
  struct Case {
    uint64_t sector;
    DosError read, write;
  };
  const Case cases[] = {
      {0, DosError::None, DosError::None},
      {11, DosError::CrcError, DosError::CrcError},
      {12, DosError::SectorNotFound, DosError::None},  // its address field is there: a write gives it data
      {13, DosError::None, DosError::None},
      {18 + 5, DosError::SectorNotFound, DosError::SectorNotFound},
      {27, DosError::SectorNotFound, DosError::SectorNotFound},
      {36, DosError::SectorNotFound, DosError::SectorNotFound},  // cylinder 2: never formatted
  };
  Bytes data(512, 0x77);
  for (const Case& c : cases) {
    EXPECT_EQ(readError(*medium, c.sector), c.read) << c.sector;
    EXPECT_EQ(medium->writeSectors(c.sector, data).error, c.write) << c.sector;
  }
  EXPECT_EQ(readError(*medium, 12), DosError::None) << "written, it reads";
  ASSERT_TRUE(medium->flush().ok());
  medium.reset();  // compressed as it leaves the drive
  std::string summary = test::imdSummary(dir.path() / "a.img");
  EXPECT_NE(summary.find("track 0 1 mode 5 sectors 1,2,3,4,5,6,7,8,9 error=1 normal=8 packed=9"), std::string::npos)
      << "the deleted sector written is normal, the damaged one stays\n"
      << summary;
}

TEST_F(ImageDiskTest, AFileThatIsNoValidArchiveIsNotReadyAndNeverWritten) {
  Bytes bad = smallFile();
  bad.resize(bad.size() - 3);
  writeFile(dir.path() / "bad.imd", bad);
  auto medium = ArchiveDiskette::open((dir.path() / "bad.imd").string(), ArchiveKind::ImageDisk, false);
  EXPECT_NE(medium->why().find("ends inside"), std::string::npos) << medium->why();
  EXPECT_EQ(readError(*medium, 0), DosError::DriveNotReady);
  std::vector<SectorId> list = ids(0, 0, 9);
  EXPECT_EQ(medium->formatTrack({0, 0, list, 0xF6, 2, 40}), DisketteStatus::NotReady);
  EXPECT_EQ(fileOf(dir.path() / "bad.imd"), bad);
}

TEST_F(ImageDiskTest, ATeleDiskImageIsWriteProtected) {
  fs::path path = dir.path() / "old.td0";
  auto medium = DisketteMedium::open(path, false);
  EXPECT_TRUE(medium->writeProtected());
  std::vector<SectorId> list = ids(0, 0, 9);
  EXPECT_EQ(medium->formatTrack({0, 0, list, 0xF6, 2, 40}), DisketteStatus::WriteProtected);
  EXPECT_FALSE(fs::exists(path));
}

TEST_F(ImageDiskTest, TheKindComesFromTheFirstBytesOrTheExtensionOfAnEmptyFile) {
  struct Case {
    const char* name;
    std::string bytes;
    std::optional<ArchiveKind> kind;
  };
  const Case cases[] = {
      {"a.IMD", "", ArchiveKind::ImageDisk},
      {"a.Td0", "", ArchiveKind::TeleDisk},
      {"a.img", "IMD 1.18", ArchiveKind::ImageDisk},
      {"a.img", "TD\0\0", ArchiveKind::TeleDisk},
      {"a.img", "td\0\0", ArchiveKind::TeleDisk},
      {"a.imd", std::string(512, '\xEB'), std::nullopt},
      {"a.img", "", std::nullopt},
  };
  for (const Case& c : cases) {
    fs::path path = dir.path() / c.name;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << c.bytes;
    EXPECT_EQ(archiveKindOf(path), c.kind) << c.name << " " << c.bytes.substr(0, 4);
  }
  EXPECT_EQ(archiveKindOf((dir.path() / "missing.imd").string()), ArchiveKind::ImageDisk);
}

TEST_F(ImageDiskTest, TheFileRenamedIntoPlaceIsHeldKeepsItsModeAndItsComment) {
  DisketteArchive a = oddArchive();
  fs::path path = dir.path() / "held.imd";
  writeFile(path, writeImageDisk(a));
  ::chmod(path.c_str(), 0640);
  auto medium = DisketteMedium::open(path, false);
  std::vector<SectorId> list = ids(0, 0, 9);
  ASSERT_EQ(medium->formatTrack({0, 0, list, 0xF6, 2, 40}), DisketteStatus::Ok);
  EXPECT_EQ(statOf(path).st_mode & 07777, 0640u);
  DisketteArchive back;
  std::string why;
  ASSERT_TRUE(readImageDisk(fileOf(path), back, why)) << why;
  EXPECT_EQ(back.comment, a.comment);
  EXPECT_EQ(back.tracks.size(), 1u) << "a new geometry: the other tracks are gone";
  // Another process finds the new file held by this one.
  pid_t child = ::fork();
  if (child == 0) ::_exit(mediaHolderOf(path.string()) && mediaHolderOf(path.string())->pid == ::getppid() ? 0 : 1);
  int status = -1;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the file in place is held as the image was";
}

TEST_F(ImageDiskTest, AFullFileSystemFailsAWriteOrAFormatAndLeavesTheFileAsItWas) {
  constexpr int kNoPrivateMount = 77;
  std::string folder = (dir.path() / "small").string();
  fs::create_directory(folder);
  int status = test::statusOfChild([&] {
    if (!test::enterPrivateMounts() || ::mount("zelut-test", folder.c_str(), "tmpfs", 0, "size=64k") != 0)
      return kNoPrivateMount;
    std::string path = folder + "/d.imd";
    {
      auto medium = DisketteMedium::open(path, false);
      formatAll(*medium, 9, 40);
    }
    Bytes formatted = fileOf(path);
    int filler = ::open((folder + "/filler").c_str(), O_CREAT | O_WRONLY, 0644);
    std::vector<char> block(4096, 'f');
    while (::write(filler, block.data(), block.size()) > 0) {
    }
    ::close(filler);
    auto medium = DisketteMedium::open(path, false);
    Bytes data(512, 'w');
    DosError written = medium->writeSectors(300, data).error;
    uint8_t first = 0;
    DosError read = readError(*medium, 300, &first);
    // A format of a track in the middle, and one of a new geometry, which
    // write the file whole, fail as well and take nothing of the diskette.
    std::vector<SectorId> middle = ids(5, 0, 9), other = ids(0, 0, 15);
    DisketteStatus formats[] = {medium->formatTrack({5, 0, middle, 0xE5, 2, 40}),
                                medium->formatTrack({0, 0, other, 0xE5, 2, 80})};
    uint8_t inMiddle = 0;
    DosError middleRead = readError(*medium, 90, &inMiddle);
    bool geometryKept = medium->sectorCount() == 720;
    medium.reset();
    bool kept = fileOf(path) == formatted;
    bool formatsFailed = formats[0] == DisketteStatus::NotReady && formats[1] == DisketteStatus::NotReady &&
                         middleRead == DosError::None && inMiddle == 0xF6 && geometryKept;
    return written == DosError::WriteFault && read == DosError::None && first == 0xF6 && kept ? (formatsFailed ? 0 : 5)
                                                                                              : 4;
  });
  if (WIFEXITED(status) && WEXITSTATUS(status) == kNoPrivateMount)
    ZEL_HOST_LACKS("a private mount namespace for a small file system");
  ASSERT_FALSE(WIFSIGNALED(status)) << "killed by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "4: the write did not fail, or the file changed; 5: a format did not fail, or "
                                       "the diskette changed";
}

}  // namespace
}  // namespace zel
