// The host volume's file services on temporary host folders.
#include <gtest/gtest.h>
#include <sys/xattr.h>
#include <utime.h>

#include "runtime/platform/dos/host/dosattrib.h"
#include "runtime/platform/dos/host/dostime.h"
#include "tests/unit/host/hosttestutil.h"

namespace zel {

namespace hosttest {
bool supportsUserXattrs(const TempDir& dir) {
  std::string probe = dir.at(".xattr-probe");
  std::ofstream(probe) << "";
  bool supported = ::setxattr(probe.c_str(), "user.zelut-probe", "1", 1, 0) == 0;
  ::unlink(probe.c_str());
  return supported;
}
}  // namespace hosttest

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
