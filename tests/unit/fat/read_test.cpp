// Images made and filled by mkfs.fat and mtools are read right.
#include <gtest/gtest.h>

#include <map>

#include "tests/unit/fat/fattestutil.h"

namespace zel::fattest {
namespace {

// Has the host tools build and fill one 360 KB image, then compares what FatVolume reads from it
// with the table it was filled from. The image is made once for the suite and shared through
// static members, while each test mounts its own write-protected volume on it. A file's index in
// the table is also the seed of its contents, so pattern(size, index) recreates the expected
// bytes. Table order is copying order too, and so decides the expected order of the root listing.
struct HostFile {
  std::string dosPath;
  size_t sizeBytes;
  std::string stamp;  // for touch -d, in UTC
  // Expected directory fields, worked out apart from stamp: a changed stamp needs changed values
  // here as well.
  uint16_t time;
  uint16_t date;
};

// Hours from bit 11, minutes from bit 5, seconds halved in the low five bits: 04:05:06 gives
// 0x2000 | 0xA0 | 3 = 0x20A3. An odd second would be lost, so the stamps below use even ones.
constexpr uint16_t dosTime(int h, int m, int s) { return static_cast<uint16_t>(h << 11 | m << 5 | s / 2); }
// Years since 1980 from bit 9, month from bit 5, then the day: 1991-02-03 gives 0x1600 | 0x40 | 3
// = 0x1643.
constexpr uint16_t dosDate(int y, int mo, int d) { return static_cast<uint16_t>((y - 1980) << 9 | mo << 5 | d); }

// The sizes sit on the edges of 512-byte sectors and 1024-byte clusters: nothing, one byte,
// exactly one sector, one byte more than a cluster. Tests below rely on BIG.DAT having index 4 and
// on the cluster total, so a new or moved entry changes their numbers.
const std::vector<HostFile> kFiles = {
    {"EMPTY.TXT", 0, "1991-02-03 04:05:06", dosTime(4, 5, 6), dosDate(1991, 2, 3)},
    {"ONE.BIN", 1, "1999-12-31 23:59:58", dosTime(23, 59, 58), dosDate(1999, 12, 31)},
    {"SECTOR.BIN", 512, "1980-01-01 00:00:00", dosTime(0, 0, 0), dosDate(1980, 1, 1)},
    {"CLUSTER.BIN", 1025, "2004-07-08 09:10:12", dosTime(9, 10, 12), dosDate(2004, 7, 8)},
    {"BIG.DAT", 100000, "1988-05-06 07:08:10", dosTime(7, 8, 10), dosDate(1988, 5, 6)},
    {"DOCS/README", 3000, "1993-03-03 03:03:04", dosTime(3, 3, 4), dosDate(1993, 3, 3)},
    {"DOCS/DEEP/NOTE.TXT", 700, "1995-11-12 13:14:16", dosTime(13, 14, 16), dosDate(1995, 11, 12)},
};

class MtoolsImage : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Without the tools dir_ stays null and no image exists. SetUp asks for the same list before
    // it mounts, so the two lists must stay equal.
    if (!test::missingJudges({"mkfs.fat", "mcopy", "mmd", "mattrib"}).empty()) return;
    dir_ = new TempDir();
    image_ = *dir_ / "read.img";
    makeImage(image_, 360, "-n TESTVOL");
    std::string i = " -i " + quoted(image_) + " ";
    // The directories come before the files, which puts DOCS right after the label in the root.
    // DOCS must exist before DEEP can go into it.
    mtools("mmd" + i + "::DOCS ::DOCS/DEEP");
    for (size_t n = 0; n < kFiles.size(); ++n) {
      const HostFile& f = kFiles[n];
      fs::path host = *dir_ / ("host" + std::to_string(n));
      writeHostFile(host, pattern(f.sizeBytes, static_cast<uint32_t>(n)));
      // FAT stores local time without a zone. Both touch and mcopy run in UTC, or the stored hours
      // would shift with the host's time zone.
      run("TZ=UTC touch -d '" + f.stamp + "' " + quoted(host));
      // With -m mcopy keeps the host file's time instead of stamping the current one.
      RunResult r = mtools("TZ=UTC mcopy -m" + i + quoted(host) + " '::" + f.dosPath + "'");
      EXPECT_EQ(r.exitCode, 0) << r.output;
    }
    // Copied files already carry the archive bit. ONE.BIN keeps it and gains two more, while
    // SECTOR.BIN loses it and is left with the system bit alone.
    mtools("mattrib" + i + "+r +h ::ONE.BIN");
    mtools("mattrib" + i + "-a +s ::SECTOR.BIN");
  }
  static void TearDownTestSuite() {
    // dir_ may still be null here if the tools were missing; delete accepts that.
    delete dir_;
    dir_ = nullptr;
  }
  void SetUp() override {
    ZEL_REQUIRE_JUDGES("mkfs.fat", "mcopy", "mmd", "mattrib");
    volume_ = mountImage(image_, true);
    ASSERT_TRUE(volume_);
  }

  // Keys are the stored 11 characters, padded with spaces and without a dot. Callers look names up
  // with operator[], which adds an empty entry for a missing name, so a missing file shows up as
  // wrong attributes or a wrong size.
  std::map<std::string, DirEntry> listing(const std::string& dir) {
    auto list = volume_->listDirectory(vpath(dir));
    EXPECT_TRUE(list.ok()) << int(list.error);
    std::map<std::string, DirEntry> byName;
    for (const DirEntry& e : list.value) byName[text(e.name)] = e;
    return byName;
  }

  static inline TempDir* dir_ = nullptr;
  static inline fs::path image_;
  std::unique_ptr<FatVolume> volume_;
};

TEST_F(MtoolsImage, EveryFileHasItsSizeDateAndContent) {
  for (size_t n = 0; n < kFiles.size(); ++n) {
    const HostFile& f = kFiles[n];
    SCOPED_TRACE(f.dosPath);
    auto st = volume_->stat(vpath(f.dosPath));
    ASSERT_TRUE(st.ok()) << int(st.error);
    EXPECT_EQ(st.value.sizeBytes, f.sizeBytes);
    EXPECT_EQ(st.value.time, f.time);
    EXPECT_EQ(st.value.date, f.date);
    auto bytes = readWhole(*volume_, f.dosPath);
    ASSERT_TRUE(bytes.ok()) << int(bytes.error);
    EXPECT_EQ(bytes.value, pattern(f.sizeBytes, static_cast<uint32_t>(n)));
  }
}

TEST_F(MtoolsImage, RootListsLabelFilesAndDirectoryInOrder) {
  auto list = volume_->listDirectory({});
  ASSERT_TRUE(list.ok());
  std::vector<std::string> names;
  for (const DirEntry& e : list.value) names.push_back(text(e.name));
  // The label takes the first slot, since mkfs.fat writes it while formatting. Files inside DOCS
  // do not appear.
  EXPECT_EQ(names, (std::vector<std::string>{"TESTVOL    ", "DOCS       ", "EMPTY   TXT", "ONE     BIN", "SECTOR  BIN",
                                             "CLUSTER BIN", "BIG     DAT"}));
  auto label = volume_->label();
  ASSERT_TRUE(label.ok());
  EXPECT_EQ(text(label.value.name), "TESTVOL    ");
  EXPECT_TRUE(label.value.attributes & attr::kVolumeLabel);
}

TEST_F(MtoolsImage, AttributesAsMattribSetThem) {
  auto root = listing("");
  EXPECT_EQ(root["ONE     BIN"].attributes, attr::kReadOnly | attr::kHidden | attr::kArchive);
  EXPECT_EQ(root["SECTOR  BIN"].attributes, attr::kSystem);
  EXPECT_EQ(root["DOCS       "].attributes, attr::kDirectory);
  EXPECT_EQ(root["BIG     DAT"].attributes, attr::kArchive);
}

TEST_F(MtoolsImage, SubdirectoriesListWithoutDotEntries) {
  auto docs = listing("DOCS");
  // On disk DOCS also holds "." and "..", so a count of two shows that both were left out.
  ASSERT_EQ(docs.size(), 2u);
  EXPECT_EQ(docs["DEEP       "].attributes, attr::kDirectory);
  EXPECT_EQ(docs["README     "].sizeBytes, 3000u);
  auto deep = listing("DOCS/DEEP");
  ASSERT_EQ(deep.size(), 1u);
  EXPECT_EQ(deep["NOTE    TXT"].sizeBytes, 700u);
}

// A missing last name is FileNotFound. A missing directory on the way, or a file used as one, is
// PathNotFound.
TEST_F(MtoolsImage, LookupErrorsFollowDos) {
  EXPECT_EQ(volume_->stat(vpath("NOPE.TXT")).error, DosError::FileNotFound);
  EXPECT_EQ(volume_->stat(vpath("NODIR/X")).error, DosError::PathNotFound);
  EXPECT_EQ(volume_->stat(vpath("BIG.DAT/X")).error, DosError::PathNotFound);
  EXPECT_EQ(volume_->listDirectory(vpath("BIG.DAT")).error, DosError::PathNotFound);
  EXPECT_EQ(volume_->open(vpath("DOCS"), OpenAccess::Read).error, DosError::AccessDenied);
  EXPECT_EQ(volume_->stat(vpath("TESTVOL")).error, DosError::FileNotFound);  // labels are not files
  // Write protection is reported when the file is opened or created, not first at a write.
  EXPECT_EQ(volume_->open(vpath("BIG.DAT"), OpenAccess::Write).error, DosError::WriteProtected);
  EXPECT_EQ(volume_->create(vpath("NEW.TXT"), 0).error, DosError::WriteProtected);
}

TEST_F(MtoolsImage, ReadsInPiecesAcrossSectorsAndClusters) {
  auto file = volume_->open(vpath("BIG.DAT"), OpenAccess::Read);
  ASSERT_TRUE(file.ok());
  std::vector<uint8_t> all;
  // 777 divides neither 512 nor 1024, so the reads start and end at shifting places inside sectors
  // and clusters. The 129th read returns the last 544 bytes and the next one returns 0, which ends
  // the loop.
  std::vector<uint8_t> chunk(777);
  for (;;) {
    auto n = file.value->read(chunk);
    ASSERT_TRUE(n.ok());
    if (n.value == 0) break;
    all.insert(all.end(), chunk.begin(), chunk.begin() + n.value);
  }
  EXPECT_EQ(all, pattern(100000, 4));
  ASSERT_TRUE(file.value->seek(99990).ok());
  auto n = file.value->read(chunk);
  ASSERT_TRUE(n.ok());
  // Only 10 bytes remain after 99990, so the read is cut short without an error.
  EXPECT_EQ(n.value, 10u);
  EXPECT_TRUE(std::equal(chunk.begin(), chunk.begin() + 10, all.begin() + 99990));
}

TEST_F(MtoolsImage, DiskFreeMatchesMinfoGeometry) {
  auto free = volume_->diskFree();
  ASSERT_TRUE(free.ok());
  EXPECT_EQ(free.value.sectorsPerCluster, 2);
  EXPECT_EQ(free.value.bytesPerSector, 512);
  // 720 sectors less 12 for boot sector, FATs and root leave 708, or 354 clusters of two sectors.
  // The files and directories take 108 of them, so 246 are free.
  EXPECT_EQ(free.value.totalClusters, 354);
  // Clusters used: 0+1+1+2+98 in the root, 3 in DOCS/README, 1 for
  // DOCS/DEEP/NOTE.TXT, one each for DOCS and DEEP.
  EXPECT_EQ(free.value.freeClusters, 354 - (1 + 1 + 2 + 98 + 3 + 1 + 2));
}

}  // namespace
}  // namespace zel::fattest
