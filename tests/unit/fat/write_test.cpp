// Images our driver writes pass fsck.fat and read back the same with mtools.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "tests/unit/fat/fattestutil.h"

namespace zel::fattest {
namespace {

class WrittenImage : public ::testing::Test {
 protected:
  void SetUp() override {
    ZEL_REQUIRE_JUDGES("mkfs.fat", "fsck.fat", "mcopy", "mdir", "mlabel");
    image_ = dir_ / "w.img";
  }
  void format(int sizeKb, const std::string& options = "") {
    makeImage(image_, sizeKb, options);
    volume_ = mountImage(image_);
    ASSERT_TRUE(volume_);
  }
  // Unmounts (flushing) and checks the image with fsck.fat.
  void checkImage() {
    volume_.reset();
    EXPECT_TRUE(fsckClean(image_));
  }
  uint32_t freeClusters() {
    auto free = volume_->diskFree();
    EXPECT_TRUE(free.ok());
    return free.value.freeClusters;
  }
  std::string mdir(const std::string& dir = "") {
    return mtools("mdir -a -i " + quoted(image_) + " '::" + dir + "'").output;
  }

  TempDir dir_;
  fs::path image_;
  std::unique_ptr<FatVolume> volume_;
};

TEST_F(WrittenImage, FilesAndDirectoriesReadBackWithMtools) {
  format(360);
  ASSERT_TRUE(volume_->makeDirectory(vpath("SUB")).ok());
  ASSERT_TRUE(volume_->makeDirectory(vpath("SUB/INNER")).ok());
  const std::vector<std::pair<std::string, size_t>> files = {
      {"A.TXT", 10}, {"EMPTY", 0}, {"SUB/B.BIN", 5000}, {"SUB/INNER/C.DAT", 70000}};
  for (size_t i = 0; i < files.size(); ++i) {
    ASSERT_TRUE(writeWhole(*volume_, files[i].first, pattern(files[i].second, i)).ok()) << files[i].first;
  }
  checkImage();
  for (size_t i = 0; i < files.size(); ++i) {
    EXPECT_EQ(mcopyOut(image_, files[i].first, dir_), pattern(files[i].second, i)) << files[i].first;
  }
  std::string listing = mdir("SUB");
  EXPECT_NE(listing.find("INNER"), std::string::npos) << listing;
  EXPECT_NE(listing.find("5000"), std::string::npos) << listing;
  EXPECT_NE(listing.find("1994-06-15"), std::string::npos) << listing;  // the DOS clock
  EXPECT_NE(listing.find("13:45"), std::string::npos) << listing;
}

TEST_F(WrittenImage, CloseStampsTheEntryWithClockAndArchiveBit) {
  format(360);
  auto file = volume_->create(vpath("STAMP.TXT"), attr::kHidden);
  ASSERT_TRUE(file.ok());
  ASSERT_TRUE(file.value->write(pattern(100, 1)).ok());
  ASSERT_TRUE(file.value->close().ok());
  auto st = volume_->stat(vpath("STAMP.TXT"));
  EXPECT_EQ(st.value.attributes, attr::kHidden | attr::kArchive);
  EXPECT_EQ(st.value.time, kClockTime);
  EXPECT_EQ(st.value.date, kClockDate);
  EXPECT_EQ(st.value.sizeBytes, 100u);

  // A date set on the handle survives the close.
  auto again = volume_->open(vpath("STAMP.TXT"), OpenAccess::ReadWrite);
  ASSERT_TRUE(again.ok());
  ASSERT_TRUE(again.value->write(pattern(10, 2)).ok());
  ASSERT_TRUE(again.value->setDateTime(0x1234, 0x2345).ok());
  ASSERT_TRUE(again.value->close().ok());
  EXPECT_EQ(again.value->close().error, DosError::InvalidHandle);
  st = volume_->stat(vpath("STAMP.TXT"));
  EXPECT_EQ(st.value.time, 0x1234);
  EXPECT_EQ(st.value.date, 0x2345);
  checkImage();
}

// A device that keeps the sectors of each write call, (first, count).
class CountingDevice final : public BlockDevice {
 public:
  CountingDevice(std::unique_ptr<BlockDevice> base, std::vector<std::pair<uint64_t, size_t>>& calls)
      : base_(std::move(base)), calls_(&calls) {}
  uint64_t sectorCount() const override { return base_->sectorCount(); }
  DosStatus readSectors(uint64_t first, std::span<uint8_t> buffer) override {
    return base_->readSectors(first, buffer);
  }
  DosStatus writeSectors(uint64_t first, std::span<const uint8_t> data) override {
    calls_->push_back({first, data.size() / kSectorBytes});
    return base_->writeSectors(first, data);
  }
  bool writeProtected() const override { return base_->writeProtected(); }
  DosStatus flush() override { return base_->flush(); }

 private:
  std::unique_ptr<BlockDevice> base_;
  std::vector<std::pair<uint64_t, size_t>>* calls_;
};

// On a 1.2 MB diskette (FAT copies at sectors 1-7 and 8-14, the root from
// 15, data from 29, a sector a cluster): a file of 1,500 bytes is its entry,
// its data with the part-filled last sector in one write, the FAT's both
// copies in one write (the first copy's sectors between read in), and the
// closed entry; an overwrite that ends within a sector of the file keeps
// that sector's other bytes.
TEST_F(WrittenImage, ACopyIsFourWritesAndEachRunOfSectorsOneWrite) {
  makeImage(image_, 1200);
  std::vector<std::pair<uint64_t, size_t>> calls;
  auto device = ImageFileDevice::open(image_.string(), false);
  ASSERT_TRUE(device.ok());
  auto mounted = FatVolume::mount(std::make_unique<CountingDevice>(std::move(device.value), calls), fixedClock());
  ASSERT_TRUE(mounted.ok());
  volume_ = std::move(mounted.value);
  std::vector<uint8_t> first = pattern(1500, 1), second = pattern(700, 2);
  ASSERT_TRUE(writeWhole(*volume_, "FIRST.DAT", first).ok());
  ASSERT_TRUE(writeWhole(*volume_, "SECOND.DAT", second).ok());
  using Calls = std::vector<std::pair<uint64_t, size_t>>;
  EXPECT_EQ(calls, (Calls{{15, 1}, {29, 3}, {1, 8}, {15, 1}, {15, 1}, {32, 2}, {1, 8}, {15, 1}}));

  auto file = volume_->open(vpath("FIRST.DAT"), OpenAccess::ReadWrite);
  ASSERT_TRUE(file.ok());
  std::vector<uint8_t> middle = pattern(1000, 3);
  ASSERT_TRUE(file.value->seek(100).ok());
  ASSERT_TRUE(file.value->write(middle).ok());
  ASSERT_TRUE(file.value->close().ok());
  std::copy(middle.begin(), middle.end(), first.begin() + 100);
  checkImage();
  EXPECT_EQ(mcopyOut(image_, "FIRST.DAT", dir_), first);
  EXPECT_EQ(mcopyOut(image_, "SECOND.DAT", dir_), second);
}

TEST_F(WrittenImage, Fat12EntriesStraddlingSectorBoundaries) {
  // 1.2 MB: one sector per cluster, so one file covers clusters 2..1100 and
  // with them the entries 341 and 682 that straddle FAT sectors.
  format(1200);
  std::vector<uint8_t> big = pattern(1099 * 512, 7);
  ASSERT_TRUE(writeWhole(*volume_, "BIG.BIN", big).ok());
  auto back = readWhole(*volume_, "BIG.BIN");
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back.value, big);
  checkImage();
  EXPECT_EQ(mcopyOut(image_, "BIG.BIN", dir_), big);
}

TEST_F(WrittenImage, StraddlingEntriesWrittenOneByOne) {
  // Small files one after the other: each allocation updates a single entry,
  // including 341 (bytes 511-512 of the FAT).
  format(360);
  for (int i = 0; i < 345; ++i) {
    std::string name = "F" + std::to_string(i % 100) + ".D" + std::to_string(i / 100);
    if (i < 100) {
      ASSERT_TRUE(writeWhole(*volume_, name, pattern(700, i)).ok()) << name;
    } else {
      // The root holds 112 entries; the rest go to a directory.
      if (i == 100) {
        ASSERT_TRUE(volume_->makeDirectory(vpath("MORE")).ok());
      }
      ASSERT_TRUE(writeWhole(*volume_, "MORE/" + name, pattern(700, i)).ok()) << name;
    }
  }
  checkImage();
  EXPECT_EQ(mcopyOut(image_, "MORE/F44.D3", dir_), pattern(700, 344));
  EXPECT_EQ(mcopyOut(image_, "MORE/F40.D3", dir_), pattern(700, 340));
}

TEST_F(WrittenImage, FullDiskWritesFewerBytesAndStaysConsistent) {
  format(360);
  ASSERT_TRUE(writeWhole(*volume_, "KEEP.TXT", pattern(3000, 1)).ok());
  uint32_t freeBefore = freeClusters();
  auto file = volume_->create(vpath("FILL.BIN"), 0);
  ASSERT_TRUE(file.ok());
  std::vector<uint8_t> tooMuch = pattern(400 * 1024, 2);
  auto written = file.value->write(tooMuch);
  ASSERT_TRUE(written.ok());
  EXPECT_EQ(written.value, freeBefore * 1024);
  EXPECT_EQ(file.value->write(tooMuch).value, 0u);
  ASSERT_TRUE(file.value->close().ok());
  EXPECT_EQ(freeClusters(), 0u);
  EXPECT_EQ(volume_->makeDirectory(vpath("NOROOM")).error, DosError::AccessDenied);
  checkImage();
  std::vector<uint8_t> expected(tooMuch.begin(), tooMuch.begin() + freeBefore * 1024);
  EXPECT_EQ(mcopyOut(image_, "FILL.BIN", dir_), expected);
  EXPECT_EQ(mcopyOut(image_, "KEEP.TXT", dir_), pattern(3000, 1));
}

struct RootCase {
  int sizeKb;
  int rootEntries;
};

class FullRoot : public WrittenImage, public ::testing::WithParamInterface<RootCase> {};

TEST_P(FullRoot, CreateFailsWithAccessDeniedOnceTheRootIsFull) {
  format(GetParam().sizeKb);
  for (int i = 0; i < GetParam().rootEntries; ++i) {
    auto file = volume_->create(vpath("R" + std::to_string(i)), 0);
    ASSERT_TRUE(file.ok()) << i;
  }
  EXPECT_EQ(volume_->create(vpath("ONEMORE"), 0).error, DosError::AccessDenied);
  EXPECT_EQ(volume_->makeDirectory(vpath("ONEDIR")).error, DosError::AccessDenied);
  EXPECT_EQ(volume_->setLabel(fcbLabel("NOROOM"), attr::kVolumeLabel).error, DosError::AccessDenied);
  // A deleted slot is taken again.
  ASSERT_TRUE(volume_->remove(vpath("R7")).ok());
  EXPECT_TRUE(volume_->create(vpath("AGAIN"), 0).ok());
  auto list = volume_->listDirectory({});
  ASSERT_TRUE(list.ok());
  EXPECT_EQ(text(list.value[7].name), "AGAIN      ");
  checkImage();
}

INSTANTIATE_TEST_SUITE_P(Diskettes, FullRoot, ::testing::Values(RootCase{360, 112}, RootCase{1200, 224}));

TEST_F(WrittenImage, DeleteReturnsEveryCluster) {
  format(360);
  uint32_t freeAtStart = freeClusters();
  ASSERT_TRUE(writeWhole(*volume_, "A.BIN", pattern(20000, 1)).ok());
  ASSERT_TRUE(writeWhole(*volume_, "B.BIN", pattern(1, 2)).ok());
  EXPECT_EQ(freeClusters(), freeAtStart - 20 - 1);
  ASSERT_TRUE(volume_->remove(vpath("A.BIN")).ok());
  ASSERT_TRUE(volume_->remove(vpath("B.BIN")).ok());
  EXPECT_EQ(freeClusters(), freeAtStart);
  EXPECT_EQ(volume_->remove(vpath("A.BIN")).error, DosError::FileNotFound);
  auto list = volume_->listDirectory({});
  EXPECT_TRUE(list.value.empty());
  checkImage();
}

TEST_F(WrittenImage, RemoveRefusesDirectoriesAndReadOnlyFiles) {
  format(360);
  ASSERT_TRUE(volume_->makeDirectory(vpath("D")).ok());
  ASSERT_TRUE(writeWhole(*volume_, "RO.TXT", pattern(5, 1), attr::kReadOnly).ok());
  EXPECT_EQ(volume_->remove(vpath("D")).error, DosError::AccessDenied);
  EXPECT_EQ(volume_->remove(vpath("RO.TXT")).error, DosError::AccessDenied);
  EXPECT_EQ(volume_->open(vpath("RO.TXT"), OpenAccess::Write).error, DosError::AccessDenied);
  EXPECT_EQ(volume_->create(vpath("RO.TXT"), 0).error, DosError::AccessDenied);
  EXPECT_EQ(volume_->create(vpath("D"), 0).error, DosError::AccessDenied);
  EXPECT_EQ(volume_->makeDirectory(vpath("D")).error, DosError::AccessDenied);
  ASSERT_TRUE(volume_->setAttributes(vpath("RO.TXT"), 0).ok());
  EXPECT_TRUE(volume_->remove(vpath("RO.TXT")).ok());
  checkImage();
}

TEST_F(WrittenImage, FileGrownTruncatedAndReread) {
  format(360);
  ASSERT_TRUE(writeWhole(*volume_, "G.BIN", pattern(5000, 1)).ok());
  uint32_t freeAfterFirst = freeClusters();
  auto file = volume_->open(vpath("G.BIN"), OpenAccess::ReadWrite);
  ASSERT_TRUE(file.ok());
  // Write past the end: the gap reads as zeros.
  ASSERT_TRUE(file.value->seek(9000).ok());
  ASSERT_EQ(file.value->write(pattern(1000, 2)).value, 1000u);
  EXPECT_EQ(file.value->sizeBytes(), 10000u);
  EXPECT_EQ(freeClusters(), freeAfterFirst - 5);
  // A write of 0 bytes truncates at the position and frees the tail.
  ASSERT_TRUE(file.value->seek(3000).ok());
  ASSERT_EQ(file.value->write({}).value, 0u);
  EXPECT_EQ(file.value->sizeBytes(), 3000u);
  EXPECT_EQ(freeClusters(), freeAfterFirst + 2);
  ASSERT_TRUE(file.value->close().ok());
  checkImage();
  std::vector<uint8_t> expected = pattern(5000, 1);
  expected.resize(3000);
  EXPECT_EQ(mcopyOut(image_, "G.BIN", dir_), expected);

  volume_ = mountImage(image_);
  auto grown = volume_->open(vpath("G.BIN"), OpenAccess::ReadWrite);
  ASSERT_TRUE(grown.ok());
  ASSERT_TRUE(grown.value->seek(6000).ok());
  ASSERT_TRUE(grown.value->write({}).ok());  // 0 bytes past the end extends
  ASSERT_TRUE(grown.value->close().ok());
  expected.resize(6000, 0);
  EXPECT_EQ(readWhole(*volume_, "G.BIN").value, expected);
  ASSERT_TRUE(volume_->open(vpath("G.BIN"), OpenAccess::Write).value->write({}).ok());  // to 0 bytes
  EXPECT_EQ(volume_->stat(vpath("G.BIN")).value.sizeBytes, 0u);
  checkImage();
  EXPECT_TRUE(mcopyOut(image_, "G.BIN", dir_).empty());
}

TEST_F(WrittenImage, CreateTruncatesAnExistingFile) {
  format(360);
  uint32_t freeAtStart = freeClusters();
  ASSERT_TRUE(writeWhole(*volume_, "T.TXT", pattern(9000, 1)).ok());
  ASSERT_TRUE(writeWhole(*volume_, "T.TXT", pattern(100, 2)).ok());
  EXPECT_EQ(freeClusters(), freeAtStart - 1);
  EXPECT_EQ(volume_->listDirectory({}).value.size(), 1u);
  checkImage();
  EXPECT_EQ(mcopyOut(image_, "T.TXT", dir_), pattern(100, 2));
}

TEST_F(WrittenImage, SubdirectoryGrowsByAClusterWhenFull) {
  format(360);
  ASSERT_TRUE(volume_->makeDirectory(vpath("MANY")).ok());
  uint32_t freeBefore = freeClusters();
  // A 1024-byte cluster holds 32 entries, two of them "." and "..".
  for (int i = 0; i < 30; ++i) ASSERT_TRUE(volume_->create(vpath("MANY/N" + std::to_string(i)), 0).ok());
  EXPECT_EQ(freeClusters(), freeBefore);
  for (int i = 30; i < 70; ++i) ASSERT_TRUE(volume_->create(vpath("MANY/N" + std::to_string(i)), 0).ok());
  EXPECT_EQ(freeClusters(), freeBefore - 2);
  EXPECT_EQ(volume_->listDirectory(vpath("MANY")).value.size(), 70u);
  checkImage();
  std::string listing = mdir("MANY");
  EXPECT_NE(listing.find("N69"), std::string::npos) << listing;
  EXPECT_NE(listing.find("72 files"), std::string::npos) << listing;  // with "." and ".."
}

TEST_F(WrittenImage, NextFitAllocationSkipsFreedClusters) {
  format(360);
  ASSERT_TRUE(writeWhole(*volume_, "A", pattern(1024, 1)).ok());  // cluster 2
  ASSERT_TRUE(writeWhole(*volume_, "B", pattern(1024, 2)).ok());  // cluster 3
  ASSERT_TRUE(volume_->remove(vpath("A")).ok());
  ASSERT_TRUE(writeWhole(*volume_, "C", pattern(1024, 3)).ok());  // cluster 4, not 2
  std::vector<uint8_t> root(512);
  ASSERT_TRUE(volume_->readSectors(volume_->geometry().rootStart, root).ok());
  EXPECT_EQ(root[0], 'C');  // C took A's slot (first deleted one)
  EXPECT_EQ(root[1 * 32 + 26], 3);
  EXPECT_EQ(root[0 * 32 + 26], 4);
  checkImage();
}

TEST_F(WrittenImage, RenameAndMove) {
  format(360);
  ASSERT_TRUE(volume_->makeDirectory(vpath("D")).ok());
  ASSERT_TRUE(writeWhole(*volume_, "OLD.TXT", pattern(2000, 1)).ok());
  ASSERT_TRUE(writeWhole(*volume_, "OTHER", pattern(10, 2)).ok());
  ASSERT_TRUE(volume_->rename(vpath("OLD.TXT"), vpath("NEW.TXT")).ok());
  EXPECT_EQ(volume_->rename(vpath("NEW.TXT"), vpath("OTHER")).error, DosError::AccessDenied);
  EXPECT_EQ(volume_->rename(vpath("GONE"), vpath("X")).error, DosError::FileNotFound);
  ASSERT_TRUE(volume_->rename(vpath("NEW.TXT"), vpath("D/MOVED.TXT")).ok());
  ASSERT_TRUE(volume_->rename(vpath("D"), vpath("DIR2")).ok());
  checkImage();
  EXPECT_EQ(mcopyOut(image_, "DIR2/MOVED.TXT", dir_), pattern(2000, 1));
}

// A short file in a cluster that holds old bytes (a deleted file's, say):
// the sector's rest past the file's end is written as zeros, so nothing of
// what was there goes with the new file.
TEST_F(WrittenImage, AShortFileLeavesNothingOldInItsSector) {
  format(360);
  {
    constexpr long kDataStart = (1 + 2 * 2 + 7) * 512;  // boot, two FATs, root: the 360 KB layout
    std::fstream raw(image_, std::ios::in | std::ios::out | std::ios::binary);
    raw.seekp(kDataStart);
    std::string old(368640 - kDataStart, '\xE6');
    raw.write(old.data(), static_cast<std::streamsize>(old.size()));
  }
  volume_->invalidate();  // written behind the volume: it takes the image as it is now, as after a disk reset
  std::vector<uint8_t> fresh = pattern(10, 4);
  ASSERT_TRUE(writeWhole(*volume_, "NEW.TXT", fresh).ok());
  checkImage();
  EXPECT_EQ(mcopyOut(image_, "NEW.TXT", dir_), fresh);
  std::vector<uint8_t> image = readHostFile(image_);
  auto at = std::search(image.begin(), image.end(), fresh.begin(), fresh.end());
  ASSERT_NE(at, image.end());
  EXPECT_EQ((at - image.begin()) % 512, 0) << "the new file starts a sector";
  EXPECT_TRUE(std::all_of(at + 10, at + 512, [](uint8_t byte) { return byte == 0; }));
}

// Writes that land inside a sector the file already holds keep the rest of
// that sector; writes past the end leave zeros between: each case against
// the same edit made on a plain byte vector.
TEST_F(WrittenImage, PartialSectorWritesKeepTheFileAroundThem) {
  format(360);
  struct Case {
    size_t sizeBytes;
    uint32_t positionBytes;
    size_t writeBytes;
  };
  const Case cases[] = {{1000, 600, 10}, {1000, 0, 3}, {512, 512, 5}, {700, 1500, 20}, {1024, 1020, 8}};
  int index = 0;
  for (const Case& c : cases) {
    std::string name = "P" + std::to_string(index++) + ".BIN";
    std::vector<uint8_t> expected = pattern(c.sizeBytes, index);
    ASSERT_TRUE(writeWhole(*volume_, name, expected).ok());
    auto file = volume_->open(vpath(name), OpenAccess::ReadWrite);
    ASSERT_TRUE(file.ok());
    ASSERT_TRUE(file.value->seek(c.positionBytes).ok());
    std::vector<uint8_t> patch = pattern(c.writeBytes, 100 + index);
    ASSERT_EQ(file.value->write(patch).value, c.writeBytes);
    ASSERT_TRUE(file.value->close().ok());
    if (expected.size() < c.positionBytes + c.writeBytes) expected.resize(c.positionBytes + c.writeBytes, 0);
    std::copy(patch.begin(), patch.end(), expected.begin() + c.positionBytes);
    EXPECT_EQ(readWhole(*volume_, name).value, expected) << name;
  }
  checkImage();
}

TEST_F(WrittenImage, LabelsStoredAsGiven) {
  format(360);
  EXPECT_EQ(volume_->label().error, DosError::FileNotFound);
  ASSERT_TRUE(volume_->setLabel(fcbLabel("Formatted"), attr::kVolumeLabel | attr::kArchive).ok());
  auto label = volume_->label();
  ASSERT_TRUE(label.ok());
  EXPECT_EQ(text(label.value.name), "Formatted  ");
  EXPECT_EQ(label.value.attributes, 0x28);
  ASSERT_TRUE(volume_->setLabel(fcbLabel("DATA DISK"), attr::kVolumeLabel).ok());
  EXPECT_EQ(volume_->listDirectory({}).value.size(), 1u);
  checkImage();
  RunResult r = mtools("mlabel -s -i " + quoted(image_) + " ::");
  EXPECT_NE(r.output.find("DATA DISK"), std::string::npos) << r.output;
  volume_ = mountImage(image_);
  ASSERT_TRUE(volume_->removeLabel().ok());
  EXPECT_EQ(volume_->removeLabel().error, DosError::FileNotFound);
  checkImage();
}

TEST_F(WrittenImage, SetAttributesKeepsTheDirectoryBit) {
  format(360);
  ASSERT_TRUE(volume_->makeDirectory(vpath("D")).ok());
  ASSERT_TRUE(volume_->setAttributes(vpath("D"), attr::kHidden).ok());
  EXPECT_EQ(volume_->stat(vpath("D")).value.attributes, attr::kDirectory | attr::kHidden);
  EXPECT_EQ(volume_->setAttributes(vpath("D"), attr::kDirectory).error, DosError::AccessDenied);
  EXPECT_EQ(volume_->setAttributes(vpath("NONE"), 0).error, DosError::FileNotFound);
  checkImage();
}

TEST_F(WrittenImage, DirectoriesHaveDotEntries) {
  format(360);
  ASSERT_TRUE(volume_->makeDirectory(vpath("TOP")).ok());
  ASSERT_TRUE(volume_->makeDirectory(vpath("TOP/SUB")).ok());
  checkImage();
  std::string listing = mdir("TOP/SUB");
  EXPECT_NE(listing.find(".  "), std::string::npos) << listing;
  EXPECT_NE(listing.find(".. "), std::string::npos) << listing;
}

}  // namespace
}  // namespace zel::fattest
