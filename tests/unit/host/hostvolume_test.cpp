// The host volume's file services on temporary host folders.
#include <gtest/gtest.h>
#include <sys/xattr.h>
#include <utime.h>

#include <algorithm>
#include <cstdlib>

#include "runtime/platform/volume/host/dosattrib.h"
#include "runtime/platform/volume/host/dostime.h"
#include "tests/support/judges.h"
#include "tests/unit/host/hosttestutil.h"

namespace zel {

namespace {

using namespace hosttest;

std::string readAll(VolumeFile& file) {
  std::string text;
  uint8_t buffer[7];  // small, so that reads cross buffer boundaries
  for (;;) {
    auto got = file.read(buffer);
    if (!got.ok() || got.value == 0) break;
    text.append(reinterpret_cast<char*>(buffer), got.value);
  }
  return text;
}

TEST(HostVolumeOpen, RootMustBeADirectory) {
  TempDir dir;
  dir.write("plain", "x");
  EXPECT_EQ(HostVolume::open(dir.at("plain"), {}).error, DosError::PathNotFound);
  EXPECT_EQ(HostVolume::open(dir.at("missing"), {}).error, DosError::PathNotFound);
  EXPECT_TRUE(HostVolume::open(dir.path(), {}).ok());
}

TEST(HostVolumeRead, OpensAndReadsConfigFileInAnyHostCase) {
  TempDir dir;
  dir.write("zelutcfg.fil", "colour=1\nsound=0\n");
  auto volume = openVolume(dir);
  auto file = volume->open(dosPath("ZELUTCFG.FIL"), OpenAccess::Read);
  ASSERT_TRUE(file.ok());
  EXPECT_EQ(file.value->sizeBytes(), 17u);
  EXPECT_EQ(readAll(*file.value), "colour=1\nsound=0\n");
  EXPECT_EQ(file.value->position(), 17u);
  EXPECT_EQ(displayName(file.value->entry().name), "ZELUTCFG.FIL");
  EXPECT_TRUE(file.value->close().ok());
  EXPECT_EQ(file.value->close().error, DosError::InvalidHandle);
}

TEST(HostVolumeRead, SeekRereadsAndPastEndReadsNothing) {
  TempDir dir;
  dir.write("DATA.BIN", "0123456789");
  auto volume = openVolume(dir);
  auto file = volume->open(dosPath("DATA.BIN"), OpenAccess::Read).value;
  ASSERT_TRUE(file);
  EXPECT_EQ(file->seek(4).value, 4u);
  uint8_t three[3];
  EXPECT_EQ(file->read(three).value, 3u);
  EXPECT_EQ(std::string(three, three + 3), "456");
  EXPECT_EQ(file->seek(100).value, 100u);
  EXPECT_EQ(file->read(three).value, 0u);
  EXPECT_EQ(file->sizeBytes(), 10u);
}

TEST(HostVolumeRead, WriteThroughReadHandleIsDenied) {
  TempDir dir;
  dir.write("DATA.BIN", "abc");
  auto volume = openVolume(dir);
  auto file = volume->open(dosPath("DATA.BIN"), OpenAccess::Read).value;
  const uint8_t data[] = {1};
  EXPECT_EQ(file->write(data).error, DosError::AccessDenied);
}

TEST(HostVolumeRead, MissingNamesGiveFileOrPathNotFound) {
  TempDir dir;
  dir.makeDirectory("sub");
  dir.write("FILE.TXT", "x");
  auto volume = openVolume(dir);
  EXPECT_EQ(volume->open(dosPath("NONE.TXT"), OpenAccess::Read).error, DosError::FileNotFound);
  EXPECT_EQ(volume->open(dosPath("NODIR\\FILE.TXT"), OpenAccess::Read).error, DosError::PathNotFound);
  EXPECT_EQ(volume->open(dosPath("FILE.TXT\\X"), OpenAccess::Read).error, DosError::PathNotFound);
  EXPECT_EQ(volume->open(dosPath("SUB"), OpenAccess::Read).error, DosError::AccessDenied);
  EXPECT_EQ(volume->stat(dosPath("SUB\\NONE")).error, DosError::FileNotFound);
  EXPECT_EQ(volume->listDirectory(dosPath("FILE.TXT")).error, DosError::PathNotFound);
  EXPECT_EQ(volume->listDirectory(dosPath("NODIR")).error, DosError::PathNotFound);
}

TEST(HostVolumeList, ListsSortedEntriesWithSizesAndKinds) {
  TempDir dir;
  dir.write("b.txt", "12345");
  dir.write("A.DAT", "");
  dir.makeDirectory("Tools");
  dir.write("Tools/inner.com", "xy");
  auto volume = openVolume(dir);
  auto root = volume->listDirectory({});
  ASSERT_TRUE(root.ok());
  EXPECT_EQ(namesOf(root.value), (std::vector<std::string>{"A.DAT", "TOOLS", "B.TXT"}));
  EXPECT_EQ(root.value[2].sizeBytes, 5u);
  EXPECT_EQ(root.value[1].attributes & attr::kDirectory, attr::kDirectory);
  EXPECT_EQ(root.value[0].attributes & attr::kDirectory, 0);
  auto inner = volume->listDirectory(dosPath("TOOLS"));
  ASSERT_TRUE(inner.ok());
  EXPECT_EQ(namesOf(inner.value), (std::vector<std::string>{"INNER.COM"}));
  auto stat = volume->stat(dosPath("TOOLS\\INNER.COM"));
  ASSERT_TRUE(stat.ok());
  EXPECT_EQ(stat.value.sizeBytes, 2u);
}

TEST(HostVolumeList, SeesChangesMadeBehindItsBack) {
  TempDir dir;
  auto volume = openVolume(dir);
  EXPECT_TRUE(volume->listDirectory({}).value.empty());
  dir.write("LATE.TXT", "x");
  volume->invalidate();
  EXPECT_EQ(namesOf(volume->listDirectory({}).value), (std::vector<std::string>{"LATE.TXT"}));
}

}  // namespace
}  // namespace zel

namespace zel {
namespace {

using namespace hosttest;

mode_t modeOf(const TempDir& dir, const std::string& relative) {
  struct stat info {};
  ::lstat(dir.at(relative).c_str(), &info);
  return info.st_mode;
}

void setMtime(const TempDir& dir, const std::string& relative, time_t seconds) {
  timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ::utimensat(AT_FDCWD, dir.at(relative).c_str(), times, AT_SYMLINK_NOFOLLOW);
}

std::span<const uint8_t> bytesOf(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

TEST(HostVolumeWrite, CreatesNewFilesInUpperCaseAndWritesThem) {
  TempDir dir;
  auto volume = openVolume(dir);
  auto file = volume->create(dosPath("NEW.TXT"), attr::kArchive);
  ASSERT_TRUE(file.ok());
  EXPECT_EQ(file.value->write(bytesOf("hello")).value, 5u);
  EXPECT_TRUE(file.value->close().ok());
  EXPECT_EQ(dir.read("NEW.TXT"), "hello");
  EXPECT_EQ(namesOf(volume->listDirectory({}).value), (std::vector<std::string>{"NEW.TXT"}));
}

// With a clock every change is dated by it: a new file, a truncated one, a
// written one and a directory made; a date set through the handle stays
// over later writes; an open that writes nothing changes no date.
TEST(HostVolumeWrite, TheClockDatesEveryChange) {
  TempDir dir;
  dir.write("OLD.TXT", "old");
  dir.write("KEEP.TXT", "keep");
  uint16_t clockTime = 4 << 11 | 5 << 5 | 3, clockDate = 21 << 9 | 2 << 5 | 3;  // 2001-02-03 04:05:06
  HostVolumeOptions options;
  options.clock = [&] { return std::pair{clockTime, clockDate}; };
  auto volume = openVolume(dir, options);
  time_t clockSeconds = secondsOf(PackedDateTime{clockTime, clockDate});
  auto mtime = [&dir](const std::string& name) {
    struct stat info {};
    return ::stat((dir.path() / name).c_str(), &info) == 0 ? info.st_mtime : time_t{0};
  };
  time_t keptBefore = mtime("KEEP.TXT");

  auto created = volume->create(dosPath("NEW.TXT"), 0).value;
  EXPECT_EQ(mtime("NEW.TXT"), clockSeconds) << "created";
  auto truncated = volume->create(dosPath("OLD.TXT"), 0).value;
  EXPECT_EQ(mtime("OLD.TXT"), clockSeconds) << "truncated";
  ASSERT_TRUE(volume->makeDirectory(dosPath("SUB")).ok());
  EXPECT_EQ(mtime("SUB"), clockSeconds) << "made";
  auto kept = volume->open(dosPath("KEEP.TXT"), OpenAccess::ReadWrite).value;
  ASSERT_TRUE(kept->close().ok());
  EXPECT_EQ(mtime("KEEP.TXT"), keptBefore) << "opened, not written";

  // A write dates the file as DOS does, by the time its entry is read
  // through the handle or the file is closed.
  clockTime = 6 << 11;  // 06:00:00
  EXPECT_TRUE(created->write(bytesOf("x")).ok());
  EXPECT_EQ(created->entry().time, clockTime) << "written later, read through the handle";
  EXPECT_EQ(mtime("NEW.TXT"), secondsOf(PackedDateTime{clockTime, clockDate})) << "written later";
  clockTime = 7 << 11;  // 07:00:00
  EXPECT_TRUE(created->write(bytesOf("z")).ok());
  uint16_t setTime = 10 << 11 | 20 << 5 | 15, setDate = 11 << 9 | 3 << 5 | 4;  // 1991-03-04 10:20:30
  ASSERT_TRUE(truncated->setDateTime(setTime, setDate).ok());
  EXPECT_TRUE(truncated->write(bytesOf("y")).ok());
  ASSERT_TRUE(truncated->close().ok());
  ASSERT_TRUE(created->close().ok());
  EXPECT_EQ(mtime("NEW.TXT"), secondsOf(PackedDateTime{clockTime, clockDate})) << "written again, closed";
  EXPECT_EQ(mtime("OLD.TXT"), secondsOf(PackedDateTime{setTime, setDate})) << "the date set stays";
  // One left open to the end is dated as a close dates it.
  auto left = volume->open(dosPath("KEEP.TXT"), OpenAccess::ReadWrite).value;
  EXPECT_TRUE(left->write(bytesOf("w")).ok());
  left.reset();
  EXPECT_EQ(mtime("KEEP.TXT"), secondsOf(PackedDateTime{clockTime, clockDate})) << "written, never closed";
}

TEST(HostVolumeWrite, LowerCaseNewNamesWhenConfigured) {
  TempDir dir;
  HostVolumeOptions options;
  options.upperCaseNewNames = false;
  auto volume = openVolume(dir, options);
  ASSERT_TRUE(volume->create(dosPath("NEW.TXT"), 0).ok());
  ASSERT_TRUE(volume->makeDirectory(dosPath("SUBDIR")).ok());
  ASSERT_TRUE(volume->create(dosPath("SUBDIR\\INNER.DAT"), 0).ok());
  EXPECT_TRUE(dir.exists("new.txt"));
  EXPECT_TRUE(dir.exists("subdir/inner.dat"));
  EXPECT_FALSE(dir.exists("NEW.TXT"));
}

TEST(HostVolumeWrite, CreateReusesAndTruncatesACaseVariant) {
  TempDir dir;
  dir.write("Report.Txt", "old contents");
  auto volume = openVolume(dir);
  auto file = volume->create(dosPath("REPORT.TXT"), 0).value;
  ASSERT_TRUE(file);
  EXPECT_EQ(file->sizeBytes(), 0u);
  EXPECT_TRUE(file->write(bytesOf("new")).ok());
  EXPECT_TRUE(file->close().ok());
  EXPECT_EQ(dir.read("Report.Txt"), "new");
  EXPECT_FALSE(dir.exists("REPORT.TXT"));
}

TEST(HostVolumeWrite, EmptyWriteTruncatesAndSeekPastEndGrows) {
  TempDir dir;
  auto volume = openVolume(dir);
  auto file = volume->create(dosPath("DATA.BIN"), 0).value;
  EXPECT_TRUE(file->write(bytesOf("0123456789")).ok());
  EXPECT_TRUE(file->seek(4).ok());
  EXPECT_EQ(file->write({}).value, 0u);
  EXPECT_EQ(file->sizeBytes(), 4u);
  EXPECT_TRUE(file->seek(8).ok());
  EXPECT_TRUE(file->write(bytesOf("x")).ok());
  EXPECT_EQ(file->sizeBytes(), 9u);
  EXPECT_TRUE(file->close().ok());
  EXPECT_EQ(dir.read("DATA.BIN"), std::string("0123\0\0\0\0x", 9));
  auto reread = volume->open(dosPath("DATA.BIN"), OpenAccess::ReadWrite).value;
  EXPECT_TRUE(reread->seek(2).ok());
  EXPECT_TRUE(reread->write(bytesOf("AB")).ok());
  EXPECT_TRUE(reread->seek(0).ok());
  EXPECT_EQ(readAll(*reread), std::string("01AB\0\0\0\0x", 9));
}

TEST(HostVolumeWrite, WriteOnlyHandleCannotRead) {
  TempDir dir;
  dir.write("LOG.TXT", "abc");
  auto volume = openVolume(dir);
  auto file = volume->open(dosPath("LOG.TXT"), OpenAccess::Write).value;
  ASSERT_TRUE(file);
  uint8_t byte = 0;
  EXPECT_EQ(file->read({&byte, 1}).error, DosError::AccessDenied);
  EXPECT_EQ(file->write(bytesOf("Z")).value, 1u);
  EXPECT_TRUE(file->close().ok());
  EXPECT_EQ(dir.read("LOG.TXT"), "Zbc");
}

TEST(HostVolumeWrite, ReadOnlyFilesAndDirectoriesRefuseChanges) {
  TempDir dir;
  dir.write("LOCKED.TXT", "keep");
  ::chmod(dir.at("LOCKED.TXT").c_str(), 0444);
  dir.makeDirectory("FOLDER");
  auto volume = openVolume(dir);
  EXPECT_EQ(volume->open(dosPath("LOCKED.TXT"), OpenAccess::Write).error, DosError::AccessDenied);
  EXPECT_EQ(volume->open(dosPath("LOCKED.TXT"), OpenAccess::ReadWrite).error, DosError::AccessDenied);
  EXPECT_EQ(volume->create(dosPath("LOCKED.TXT"), 0).error, DosError::AccessDenied);
  EXPECT_EQ(volume->remove(dosPath("LOCKED.TXT")).error, DosError::AccessDenied);
  EXPECT_EQ(volume->create(dosPath("FOLDER"), 0).error, DosError::AccessDenied);
  EXPECT_EQ(volume->remove(dosPath("FOLDER")).error, DosError::AccessDenied);
  EXPECT_EQ(volume->makeDirectory(dosPath("FOLDER")).error, DosError::AccessDenied);
  EXPECT_EQ(volume->makeDirectory(dosPath("LOCKED.TXT")).error, DosError::AccessDenied);
  EXPECT_EQ(dir.read("LOCKED.TXT"), "keep");
  EXPECT_TRUE(volume->open(dosPath("LOCKED.TXT"), OpenAccess::Read).ok());
}

TEST(HostVolumeWrite, RemoveRenameAndMakeDirectory) {
  TempDir dir;
  dir.write("a.txt", "a");
  dir.write("b.txt", "b");
  dir.write("a very long name.txt", "long");
  auto volume = openVolume(dir);
  EXPECT_TRUE(volume->remove(dosPath("B.TXT")).ok());
  EXPECT_FALSE(dir.exists("b.txt"));
  EXPECT_EQ(volume->remove(dosPath("B.TXT")).error, DosError::FileNotFound);
  EXPECT_EQ(volume->rename(dosPath("B.TXT"), dosPath("C.TXT")).error, DosError::FileNotFound);
  EXPECT_TRUE(volume->rename(dosPath("A.TXT"), dosPath("C.TXT")).ok());
  EXPECT_EQ(dir.read("C.TXT"), "a");
  EXPECT_TRUE(volume->rename(dosPath("AVERYL~1.TXT"), dosPath("SHORT.TXT")).ok());
  EXPECT_EQ(dir.read("SHORT.TXT"), "long");
  EXPECT_EQ(volume->rename(dosPath("C.TXT"), dosPath("SHORT.TXT")).error, DosError::AccessDenied);
  EXPECT_TRUE(volume->rename(dosPath("C.TXT"), dosPath("C.TXT")).ok());
  EXPECT_TRUE(volume->makeDirectory(dosPath("NEWDIR")).ok());
  EXPECT_TRUE(dir.exists("NEWDIR"));
  EXPECT_EQ(volume->makeDirectory(dosPath("NODIR\\SUB")).error, DosError::PathNotFound);
  EXPECT_EQ(volume->create(dosPath("NODIR\\X.TXT"), 0).error, DosError::PathNotFound);
  EXPECT_TRUE(volume->rename(dosPath("C.TXT"), dosPath("NEWDIR\\MOVED.TXT")).ok());
  EXPECT_EQ(dir.read("NEWDIR/MOVED.TXT"), "a");
  EXPECT_EQ(namesOf(volume->listDirectory({}).value), (std::vector<std::string>{"NEWDIR", "SHORT.TXT"}));
}

TEST(HostVolumeWrite, ReadOnlyVolumeRefusesEveryChange) {
  TempDir dir;
  dir.write("FILE.TXT", "data");
  HostVolumeOptions options;
  options.readOnly = true;
  auto volume = openVolume(dir, options);
  EXPECT_EQ(volume->open(dosPath("FILE.TXT"), OpenAccess::Write).error, DosError::WriteProtected);
  EXPECT_EQ(volume->open(dosPath("FILE.TXT"), OpenAccess::ReadWrite).error, DosError::WriteProtected);
  EXPECT_EQ(volume->create(dosPath("NEW.TXT"), 0).error, DosError::WriteProtected);
  EXPECT_EQ(volume->remove(dosPath("FILE.TXT")).error, DosError::WriteProtected);
  EXPECT_EQ(volume->rename(dosPath("FILE.TXT"), dosPath("X.TXT")).error, DosError::WriteProtected);
  EXPECT_EQ(volume->makeDirectory(dosPath("DIR")).error, DosError::WriteProtected);
  EXPECT_EQ(volume->setAttributes(dosPath("FILE.TXT"), attr::kHidden).error, DosError::WriteProtected);
  EXPECT_EQ(volume->setLabel(fcbName("LABEL"), attr::kVolumeLabel).error, DosError::WriteProtected);
  EXPECT_EQ(volume->writeSectors(0, std::vector<uint8_t>(512)).error, DosError::WriteProtected);
  auto file = volume->open(dosPath("FILE.TXT"), OpenAccess::Read);
  ASSERT_TRUE(file.ok());
  EXPECT_EQ(readAll(*file.value), "data");
  EXPECT_FALSE(dir.exists("NEW.TXT"));
  EXPECT_EQ(dir.read("FILE.TXT"), "data");
}

TEST(HostVolumeAttributes, DefaultsWithoutStoredAttributes) {
  TempDir dir;
  dir.write("plain.txt", "");
  dir.write(".hidden", "");
  dir.makeDirectory("folder");
  dir.makeDirectory(".git");
  dir.write("locked.txt", "");
  ::chmod(dir.at("locked.txt").c_str(), 0444);
  auto volume = openVolume(dir);
  EXPECT_EQ(volume->stat(dosPath("PLAIN.TXT")).value.attributes, attr::kArchive);
  EXPECT_EQ(volume->stat(dosPath("HIDDEN~1")).value.attributes, attr::kArchive | attr::kHidden);
  EXPECT_EQ(volume->stat(dosPath("FOLDER")).value.attributes, attr::kDirectory);
  EXPECT_EQ(volume->stat(dosPath("GIT~1")).value.attributes, attr::kDirectory | attr::kHidden);
  EXPECT_EQ(volume->stat(dosPath("LOCKED.TXT")).value.attributes, attr::kArchive | attr::kReadOnly);
}

TEST(HostVolumeAttributes, ReadOnlyFollowsTheOwnersWriteBit) {
  TempDir dir;
  dir.write("FILE.TXT", "");
  ::chmod(dir.at("FILE.TXT").c_str(), 0664);
  auto volume = openVolume(dir);
  ASSERT_TRUE(volume->setAttributes(dosPath("FILE.TXT"), attr::kReadOnly | attr::kArchive).ok());
  EXPECT_EQ(modeOf(dir, "FILE.TXT") & 0777, 0464u);
  EXPECT_EQ(volume->stat(dosPath("FILE.TXT")).value.attributes & attr::kReadOnly, attr::kReadOnly);
  ASSERT_TRUE(volume->setAttributes(dosPath("FILE.TXT"), attr::kArchive).ok());
  EXPECT_EQ(modeOf(dir, "FILE.TXT") & 0777, 0664u);
  EXPECT_EQ(volume->setAttributes(dosPath("FILE.TXT"), attr::kVolumeLabel).error, DosError::AccessDenied);
  EXPECT_EQ(volume->setAttributes(dosPath("FILE.TXT"), attr::kDirectory).error, DosError::AccessDenied);
  EXPECT_EQ(volume->setAttributes(dosPath("NONE.TXT"), 0).error, DosError::FileNotFound);
}

TEST(HostVolumeAttributes, CreateWithReadOnlyStillWritesThroughItsHandle) {
  TempDir dir;
  auto volume = openVolume(dir);
  auto file = volume->create(dosPath("RO.TXT"), attr::kReadOnly | attr::kArchive).value;
  ASSERT_TRUE(file);
  EXPECT_EQ(file->write(bytesOf("abc")).value, 3u);
  EXPECT_TRUE(file->close().ok());
  EXPECT_EQ(dir.read("RO.TXT"), "abc");
  EXPECT_EQ(modeOf(dir, "RO.TXT") & S_IWUSR, 0u);
}

// A process's own /proc folder: its files' modes cannot be changed, not
// even by root (EPERM), so an attribute change there must fail.
TEST(HostVolumeAttributes, AModeThatCannotChangeFailsTheChange) {
  auto opened = HostVolume::open("/proc/" + std::to_string(::getpid()), {});
  ASSERT_TRUE(opened.ok());
  ASSERT_TRUE(opened.value->stat(dosPath("COMM")).ok());
  EXPECT_EQ(opened.value->setAttributes(dosPath("COMM"), attr::kReadOnly | attr::kArchive).error,
            DosError::AccessDenied);
  EXPECT_EQ(opened.value->setAttributes(dosPath("COMM"), attr::kHidden).error, DosError::AccessDenied);
}

class HostVolumeXattr : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!supportsUserXattrs(dir_)) ZEL_HOST_LACKS("user extended attributes on " << dir_.path());
  }
  std::string stored(const std::string& relative) const {
    char buffer[64] = {};
    ssize_t length = ::lgetxattr(dir_.at(relative).c_str(), kDosAttribXattr, buffer, sizeof buffer);
    return length < 0 ? std::string("(none)") : std::string(buffer, static_cast<size_t>(length));
  }
  TempDir dir_;
};

TEST_F(HostVolumeXattr, HiddenSystemArchiveAreKeptInDosAttrib) {
  dir_.write("FILE.TXT", "");
  auto volume = openVolume(dir_);
  ASSERT_TRUE(volume->setAttributes(dosPath("FILE.TXT"), attr::kHidden | attr::kSystem).ok());
  EXPECT_EQ(stored("FILE.TXT"), std::string("0x6\0", 4));
  EXPECT_EQ(volume->stat(dosPath("FILE.TXT")).value.attributes, attr::kHidden | attr::kSystem);
  ASSERT_TRUE(volume->setAttributes(dosPath("FILE.TXT"), attr::kArchive | attr::kReadOnly).ok());
  EXPECT_EQ(stored("FILE.TXT"), std::string("0x21\0", 5));
  EXPECT_EQ(volume->stat(dosPath("FILE.TXT")).value.attributes, attr::kArchive | attr::kReadOnly);
}

TEST_F(HostVolumeXattr, DefaultAttributesStoreNothing) {
  dir_.write("FILE.TXT", "");
  auto volume = openVolume(dir_);
  ASSERT_TRUE(volume->setAttributes(dosPath("FILE.TXT"), attr::kArchive).ok());
  ASSERT_TRUE(volume->create(dosPath("NEW.TXT"), attr::kArchive).ok());
  EXPECT_EQ(stored("FILE.TXT"), "(none)");
  EXPECT_EQ(stored("NEW.TXT"), "(none)");
}

TEST_F(HostVolumeXattr, ReadsSambaBinaryFormAndStoredDotFileFlags) {
  dir_.write("samba.doc", "");
  dir_.write(".profile", "");
  const uint8_t samba5[] = {0,    0, 5, 0, 5,    0,    0,    0,    0x11, 0,    0,    0,
                            0x22, 0, 0, 0, 0x42, 0x76, 0x25, 0x84, 0x8e, 0x77, 0xd5, 0x01};
  ::setxattr(dir_.at("samba.doc").c_str(), kDosAttribXattr, samba5, sizeof samba5, 0);
  ::setxattr(dir_.at(".profile").c_str(), kDosAttribXattr, "0x0", 3, 0);  // a visible dot-file, archive clear
  auto volume = openVolume(dir_);
  EXPECT_EQ(volume->stat(dosPath("SAMBA.DOC")).value.attributes, attr::kHidden | attr::kArchive);
  EXPECT_EQ(volume->stat(dosPath("PROFIL~1")).value.attributes, 0);
}

TEST_F(HostVolumeXattr, WritingSetsArchiveAgain) {
  dir_.write("BACKED.UP", "");
  auto volume = openVolume(dir_);
  ASSERT_TRUE(volume->setAttributes(dosPath("BACKED.UP"), 0).ok());
  EXPECT_EQ(volume->stat(dosPath("BACKED.UP")).value.attributes, 0);
  auto file = volume->open(dosPath("BACKED.UP"), OpenAccess::Write).value;
  EXPECT_TRUE(file->write(bytesOf("changed")).ok());
  EXPECT_TRUE(file->close().ok());
  EXPECT_EQ(volume->stat(dosPath("BACKED.UP")).value.attributes, attr::kArchive);
}

TEST_F(HostVolumeXattr, DirectoriesKeepHiddenToo) {
  dir_.makeDirectory("TOOLS");
  auto volume = openVolume(dir_);
  ASSERT_TRUE(volume->setAttributes(dosPath("TOOLS"), attr::kDirectory | attr::kHidden).ok());
  EXPECT_EQ(stored("TOOLS"), std::string("0x12\0", 5));
  EXPECT_EQ(volume->stat(dosPath("TOOLS")).value.attributes, attr::kDirectory | attr::kHidden);
}

class HostVolumeDates : public hosttest::UtcTimeZone {
 protected:
  TempDir dir_;
};

TEST_F(HostVolumeDates, EntriesCarryTheMtimeInTwoSecondSteps) {
  dir_.write("ODD.TXT", "");
  dir_.write("OLD.TXT", "");
  setMtime(dir_, "ODD.TXT", 645453297);  // 1990-06-15 12:34:57
  setMtime(dir_, "OLD.TXT", 100);        // 1970
  auto volume = openVolume(dir_);
  DirEntry odd = volume->stat(dosPath("ODD.TXT")).value;
  EXPECT_EQ(odd.date, (10 << 9) | (6 << 5) | 15);
  EXPECT_EQ(odd.time, (12 << 11) | (34 << 5) | 28);
  DirEntry old = volume->stat(dosPath("OLD.TXT")).value;
  EXPECT_EQ(old.date, (1 << 5) | 1);
  EXPECT_EQ(old.time, 0);
}

TEST_F(HostVolumeDates, SetDateTimeSetsTheMtimeAndSurvivesLaterWrites) {
  dir_.write("STAMP.TXT", "");
  auto volume = openVolume(dir_);
  auto file = volume->open(dosPath("STAMP.TXT"), OpenAccess::ReadWrite).value;
  uint16_t date = (15 << 9) | (3 << 5) | 9;   // 1995-03-09
  uint16_t time = (8 << 11) | (7 << 5) | 21;  // 08:07:42
  ASSERT_TRUE(file->setDateTime(time, date).ok());
  EXPECT_EQ(file->entry().date, date);
  EXPECT_TRUE(file->write(bytesOf("after")).ok());
  EXPECT_TRUE(file->close().ok());
  struct stat info {};
  ::stat(dir_.at("STAMP.TXT").c_str(), &info);
  EXPECT_EQ(info.st_mtim.tv_sec, 794736462);
  EXPECT_EQ(volume->stat(dosPath("STAMP.TXT")).value.time, time);
}

TEST(HostVolumeDisk, FreeSpaceAndBootSectorAgree) {
  TempDir dir;
  auto volume = openVolume(dir);
  auto space = volume->diskFree();
  ASSERT_TRUE(space.ok());
  EXPECT_EQ(space.value.bytesPerSector, 512);
  EXPECT_LE(space.value.freeClusters, space.value.totalClusters);
  std::vector<uint8_t> sectors(1024, 0xCC);
  ASSERT_TRUE(volume->readSectors(0, sectors).ok());
  EXPECT_EQ(sectors[11] | sectors[12] << 8, 512);
  EXPECT_EQ(sectors[13], space.value.sectorsPerCluster);
  EXPECT_EQ(sectors[21], 0xF8);
  EXPECT_EQ(sectors[510], 0x55);
  EXPECT_TRUE(std::all_of(sectors.begin() + 512, sectors.end(), [](uint8_t b) { return b == 0; }));
  EXPECT_EQ(volume->readSectors(0xFFFFFFF0u, sectors).error, DosError::SectorNotFound);
  EXPECT_EQ(volume->writeSectors(0, sectors).error, DosError::WriteProtected);
}

TEST(HostVolumeDisk, NoLabel) {
  TempDir dir;
  auto volume = openVolume(dir);
  EXPECT_EQ(volume->label().error, DosError::FileNotFound);
  EXPECT_EQ(volume->setLabel(fcbName("DRIVE_C"), attr::kVolumeLabel).error, DosError::AccessDenied);
  EXPECT_EQ(volume->removeLabel().error, DosError::AccessDenied);
  EXPECT_TRUE(volume->flush().ok());
}

}  // namespace
}  // namespace zel
