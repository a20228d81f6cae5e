/*
 * Checks that a diskette's volume name and boot sector are read correctly through DOS. The label
 * cases write raw root directory entries into a blank image, put it in A: of a test PC and compare
 * all eleven characters of the answer. The image has to be complete before it is inserted, and the
 * drive selected before the lookup, which takes no drive argument. Output buffers start out filled
 * with a marker, so bytes left unwritten show up. The empty drive B: covers failure: the name
 * becomes the placeholder, while a boot sector buffer stays as it was.
 */
#include "diskinfo/volumename.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "tests/support/judges.h"
#include "tests/support/testpc.h"

namespace zel {
namespace {

// One boot sector and two FATs of two sectors each come first, so the root directory starts at
// sector 5, byte 2560.
constexpr long kRootDirectoryOffset = 5 * 512;  // mkfs.fat on 360 KB
constexpr int kEntryBytes = 32;

// A blank 360 KB FAT12 image whose root directory holds `entries` (11-byte
// name, attribute) from its first slot on.
struct Entry {
  const char* name;
  uint8_t attribute;
};

class VolumeImage {
 public:
  // Relies on dir_ being declared before image_: the folder must exist before the path is built
  // from it.
  explicit VolumeImage(std::initializer_list<Entry> entries) : image_(dir_.path() / "disk.img") {
    std::string command = "mkfs.fat -C '" + image_.string() + "' 360 >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("mkfs.fat failed");
    std::fstream file(image_, std::ios::in | std::ios::out | std::ios::binary);
    long slot = 0;
    for (const Entry& entry : entries) {
      char bytes[kEntryBytes] = {};
      // Copies exactly 11 bytes without looking for a terminator, so names must be padded with
      // blanks to 8+3. The other bytes stay zero, which gives an empty file with no start cluster.
      std::memcpy(bytes, entry.name, 11);
      bytes[11] = static_cast<char>(entry.attribute);
      file.seekp(kRootDirectoryOffset + slot++ * kEntryBytes);
      file.write(bytes, kEntryBytes);
    }
  }
  const std::filesystem::path& image() const { return image_; }

 private:
  test::TempDir dir_;
  std::filesystem::path image_;
};

void insert(test::TestPc& pc, uint8_t drive, const std::filesystem::path& image) {
  DriveSlot& slot = pc.machine().drives[drive];
  std::snprintf(slot.mediaPath, sizeof(slot.mediaPath), "%s", image.c_str());
  ++slot.mediaChanges;
}

TEST(LookupVolumeName, LabelsAsDosPresentsThem) {
  ZEL_REQUIRE_JUDGES("mkfs.fat");
  struct Case {
    const char* name;
    std::initializer_list<Entry> entries;
    std::string expected;
  };
  // Attribute 08h marks a label, 10h a directory and 20h the archive bit; 28h is a label with the
  // archive bit, so a test for equality with 08h would miss it.
  const Case cases[] = {
      {"the format programs' label", {{"Formatted  ", 0x08}}, "Formatted  "},
      {"eleven characters", {{"ABCDEFGHIJK", 0x08}}, "ABCDEFGHIJK"},
      {"eight characters", {{"EIGHTCHR   ", 0x08}}, "EIGHTCHR   "},
      {"files but no label", {{"FILE    TXT", 0x20}, {"SUB        ", 0x10}}, "( no name )"},
      {"a file before the label", {{"FILE    TXT", 0x20}, {"LATER      ", 0x08}}, "LATER      "},
      {"label with the archive bit", {{"ARCHIVED   ", 0x28}}, "ARCHIVED   "},
      {"nothing at all", {}, "( no name )"},
  };
  for (const Case& c : cases) {
    VolumeImage image(c.entries);
    test::TestPc pc;
    insert(pc, 0, image.image());
    pc.services().dos().selectDrive(0);
    FindArea area;
    VolumeName name;
    name.fill('#');
    lookupVolumeName(pc.services().dos(), area, name);
    EXPECT_EQ(std::string(name.data(), name.size()), c.expected) << c.name;
  }
}

TEST(LookupVolumeName, EmptyDriveGivesNoName) {
  test::TestPc pc;
  pc.services().dos().selectDrive(1);
  FindArea area;
  VolumeName name;
  name.fill('#');
  lookupVolumeName(pc.services().dos(), area, name);
  EXPECT_EQ(std::string(name.data(), name.size()), "( no name )");
}

TEST(ReadBootSector, SectorZeroOrTheBufferUnchanged) {
  ZEL_REQUIRE_JUDGES("mkfs.fat");
  VolumeImage image({});
  test::TestPc pc;
  insert(pc, 0, image.image());
  std::array<uint8_t, kBootSectorBytes> buffer{};
  readBootSector(pc.services().dos(), 0, buffer);
  std::ifstream file(image.image(), std::ios::binary);
  std::array<char, kBootSectorBytes> expected{};
  file.read(expected.data(), kBootSectorBytes);
  EXPECT_EQ(std::memcmp(buffer.data(), expected.data(), kBootSectorBytes), 0);
  // Two buffers left at zero would also compare equal; the signature byte proves that a real
  // sector arrived.
  EXPECT_EQ(buffer[510], 0x55);

  std::array<uint8_t, kBootSectorBytes> untouched;
  untouched.fill(0xEE);
  readBootSector(pc.services().dos(), 1, untouched);  // B: is empty
  EXPECT_TRUE(std::all_of(untouched.begin(), untouched.end(), [](uint8_t b) { return b == 0xEE; }));
}

}  // namespace
}  // namespace zel
