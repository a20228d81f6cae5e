// showbpb headless on every kind of drive: diskettes from the format
// programs, images made by mkfs.fat (whole volumes on C: and a partition
// behind an MBR), a host folder; figures judged against the bytes the
// outside tool wrote.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/programs/formatrun.h"
#include "tests/support/judges.h"

namespace zel {
namespace {

namespace fs = std::filesystem;
using test::FormatBench;

constexpr int kFirstFigureRow = 4, kFigureCount = 15, kRootRow = 20, kPromptRow = 22;

// The fifteen values: what stands after " = " on rows 4 to 18, trimmed.
std::vector<std::string> figures(const FormatBench::Run& run) {
  std::vector<std::string> values;
  for (int row = kFirstFigureRow; row < kFirstFigureRow + kFigureCount; ++row) {
    const std::string& line = run.screen.at(row);
    size_t equals = line.find(" = ");
    std::string value = equals == std::string::npos ? "" : line.substr(equals + 3, 5);
    value.erase(0, value.find_first_not_of(' '));
    values.push_back(value);
  }
  return values;
}

uint32_t word(const std::string& bytes, size_t offset) { return test::wordAt(bytes, offset); }
uint32_t byte(const std::string& bytes, size_t offset) { return static_cast<uint8_t>(bytes[offset]); }

std::string hex2(uint32_t value) {
  char text[3];
  std::snprintf(text, sizeof text, "%02X", value & 0xFF);
  return text;
}

// What the figures must be for a boot sector, read from its bytes here.
std::vector<std::string> expectedFigures(const std::string& boot) {
  uint32_t perTrack = word(boot, 0x18), heads = word(boot, 0x1A), total = word(boot, 0x13);
  uint32_t tracks = perTrack ? total / perTrack : 0;
  uint32_t rootSectors = word(boot, 0x11) / 16;
  uint32_t reserved = word(boot, 0x1E);
  if ((reserved & 0xFF) == 0) reserved = byte(boot, 0x10) * word(boot, 0x16) + rootSectors + word(boot, 0x0E);
  return {std::to_string(word(boot, 0x0B)),
          hex2(byte(boot, 0x0D)),
          std::to_string(word(boot, 0x0E)),
          hex2(byte(boot, 0x10)),
          std::to_string(word(boot, 0x11)),
          std::to_string(total),
          std::to_string(tracks),
          std::to_string(heads ? tracks / heads : 0),
          hex2(byte(boot, 0x15)),
          std::to_string(word(boot, 0x16)),
          std::to_string(rootSectors),
          std::to_string(perTrack),
          std::to_string(heads),
          std::to_string(word(boot, 0x1C)),
          std::to_string(reserved)};
}

std::string run(const std::string& command) {
  int status = -1;
  std::string output = test::shellOutput(command, &status);
  if (status != 0) throw std::runtime_error(command + ": " + output);
  return output;
}

// One FAT16 partition (type 06h) from sector `first` to the image's end, in
// the MBR of the image.
void writePartitionTable(const std::string& image, uint32_t first) {
  std::string bytes = test::fileBytes(image);
  auto put32 = [&bytes](size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
  };
  bytes[0x1BE + 4] = 0x06;
  put32(0x1BE + 8, first);
  put32(0x1BE + 12, static_cast<uint32_t>(bytes.size() / 512) - first);
  bytes[0x1FE] = 0x55;
  bytes[0x1FF] = static_cast<char>(0xAA);
  std::ofstream(image, std::ios::binary | std::ios::trunc) << bytes;
}

class ShowbpbTest : public ::testing::Test {
 protected:
  void SetUp() override { ZEL_REQUIRE_FAT_JUDGES(); }
  FormatBench bench;
};

// The two rows of figures of the format programs' diskettes, written out.
TEST_F(ShowbpbTest, DiskettesFromTheFormatPrograms) {
  struct Case {
    const char* program;
    const char* keys;
    std::vector<std::string> figures;
    const char* root;
  };
  const Case cases[] = {
      {"fmt360",
       "as{Esc}",
       {"512", "02", "1", "02", "112", "720", "80", "40", "FD", "2", "7", "9", "2", "0", "12"},
       " root directory address = cyl  0, hed  0, sec  6"},
      {"fmtddhd",
       "ahs{Esc}",
       {"512", "01", "1", "02", "224", "2400", "160", "80", "F9", "7", "14", "15", "2", "0", "29"},
       " root directory address = cyl  0, hed  1, sec  1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    std::string image = bench.image(std::string(c.program) + ".img");
    ASSERT_EQ(bench.run(c.program, c.keys, "--drive A=" + image).result.status, 0);
    auto shown = bench.run("showbpb", "a", "--drive A=" + image);
    ASSERT_EQ(shown.result.status, 3) << shown.result.errors;
    EXPECT_EQ(figures(shown), c.figures);
    EXPECT_TRUE(shown.rowHas(2, " volume name = Formatted   DOS version = IBM  3.3")) << shown.screen.at(2);
    EXPECT_TRUE(shown.rowHas(kRootRow, c.root)) << shown.screen.at(kRootRow);
    EXPECT_TRUE(shown.rowHas(kPromptRow, "[==  press enter to continue, esc to stop  ==]  "));
    EXPECT_TRUE(shown.rowHas(1, "┌")) << "the box's top at row 1";
    EXPECT_TRUE(shown.rowHas(21, "└")) << "and its bottom at row 21";
  }
}

// The first screen: the banner's seven lines on rows 2 to 8 from column 4
// (a blank, then the box), the stamp on row 7, the drive prompt on row 10
// below the intact bottom border.
TEST_F(ShowbpbTest, TheBannerStandsOnRowsTwoToEight) {
  auto shown = bench.run("showbpb", "", "");
  ASSERT_EQ(shown.result.status, 3) << shown.result.errors;
  EXPECT_EQ(shown.at(1, 4, 1), " ") << "nothing above the banner";
  EXPECT_TRUE(shown.rowHas(2, "│   ┌────")) << shown.screen.at(2);
  EXPECT_TRUE(shown.rowHas(3, "│      Display BIOS Parameter Block      │")) << shown.screen.at(3);
  EXPECT_TRUE(shown.rowHas(7, "06/30/24")) << shown.screen.at(7);
  EXPECT_TRUE(shown.rowHas(8, "│   └────────────────────────────────────────┘")) << shown.screen.at(8);
  EXPECT_TRUE(shown.rowHas(10, "│  *  select drive ( a, b, c, d, e, f ) or esc to stop :  ")) << shown.screen.at(10);
}

// Images mkfs.fat made, as drive C:: a 1.44 MB volume, FAT16 volumes of 8
// and 32 MB (whose total is past the 16-bit field), and a partition behind
// an MBR, whose hidden sectors show.
TEST_F(ShowbpbTest, HardDiskImagesFromMkfs) {
  struct Case {
    const char* name;
    std::string make;  // with IMG for the image
    size_t bootOffset;
    const char* label;
  };
  const Case cases[] = {
      {"1.44 MB", "mkfs.fat -n DISK144 -C IMG 1440", 0, "DISK144    "},
      {"8 MB FAT16", "mkfs.fat -F 16 -s 2 -n EIGHT -C IMG 8192", 0, "EIGHT      "},
      {"32 MB FAT16", "mkfs.fat -F 16 -n THIRTYTWO -C IMG 32768", 0, "THIRTYTWO  "},
      {"MBR partition", "truncate -s 16M IMG && mkfs.fat -F 16 -n PART --offset 2048 -h 2048 IMG", 2048 * 512,
       "PART       "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir folder;
    std::string image = (folder.path() / "hd.img").string();
    std::string command = c.make;
    for (size_t at; (at = command.find("IMG")) != std::string::npos;) command.replace(at, 3, "'" + image + "'");
    run(command);
    if (c.bootOffset) writePartitionTable(image, c.bootOffset / 512);
    std::string boot = test::fileBytes(image).substr(c.bootOffset, 512);
    auto shown = bench.run("showbpb", "c", "--drive C=" + image);
    ASSERT_EQ(shown.result.status, 3) << shown.result.errors;
    EXPECT_EQ(figures(shown), expectedFigures(boot));
    EXPECT_TRUE(shown.rowHas(2, std::string(" volume name = ") + c.label)) << shown.screen.at(2);
  }
}

// A host folder as C:: the boot sector the PC makes for it, read like any.
TEST_F(ShowbpbTest, AHostFolder) {
  test::TempDir folder;
  folder.write("A.TXT", "data");
  auto shown = bench.run("showbpb", "c", "--drive C=" + folder.path().string());
  ASSERT_EQ(shown.result.status, 3) << shown.result.errors;
  std::vector<std::string> values = figures(shown);
  EXPECT_EQ(values[0], "512");
  EXPECT_EQ(values[3], "02");
  EXPECT_EQ(values[4], "512");
  EXPECT_EQ(values[8], "F8");
  EXPECT_TRUE(shown.rowHas(2, " volume name = ( no name ) DOS version = ZELUT1.0")) << shown.screen.at(2);
}

// A root directory that starts at a track's last sector, and a label that
// only the DOS search finds (not the root's first entry).
TEST_F(ShowbpbTest, RootAtATracksLastSectorAndALabelFurtherOn) {
  test::Diskette disk;
  disk.addFile("FIRST.TXT", "first");
  run("MTOOLS_NO_VFAT=1 MTOOLS_SKIP_CHECK=1 mlabel -i '" + disk.image().string() + "' ::LATER");
  auto later = bench.run("showbpb", "a", "--drive A=" + disk.image().string());
  ASSERT_EQ(later.result.status, 3);
  EXPECT_TRUE(later.rowHas(2, " volume name = LATER      ")) << later.screen.at(2);

  std::string bytes = test::fileBytes(disk.image());
  ASSERT_EQ(word(bytes, 0x16), 2u) << "mkfs.fat's 360 KB FAT";
  bytes[0x0E] = 4;  // reserved sectors: the root starts at 2 x 2 + 4 = 8
  std::ofstream(disk.image(), std::ios::binary | std::ios::trunc) << bytes;
  auto moved = bench.run("showbpb", "a", "--drive A=" + disk.image().string());
  EXPECT_TRUE(moved.rowHas(kRootRow, " root directory address = cyl  0, hed  0, sec  9")) << moved.screen.at(kRootRow);
}

// A boot sector that cannot be read: the figures hold zeros, nothing is
// divided by zero, and the program goes on to its next pass; a root
// directory that cannot be read still shows the boot sector's figures.
TEST_F(ShowbpbTest, UnreadableSectorsNeverStopTheProgram) {
  test::Diskette disk("LABEL");
  std::string image = disk.image().string();
  std::ofstream(image + ".bad") << "0\n";
  auto boot = bench.run("showbpb", "a{Enter}a", "--drive A=" + image);
  ASSERT_EQ(boot.result.status, 3) << boot.result.errors;
  EXPECT_EQ(figures(boot),
            std::vector<std::string>({"0", "00", "0", "00", "0", "0", "0", "0", "00", "0", "0", "0", "0", "0", "0"}));
  EXPECT_TRUE(boot.rowHas(kRootRow, " root directory address = cyl  0, hed  0, sec  1"));
  EXPECT_TRUE(boot.rowHas(2, " volume name = ( no name )")) << boot.screen.at(2);

  std::ofstream(image + ".bad", std::ios::trunc) << "5\n";
  auto root = bench.run("showbpb", "a", "--drive A=" + image);
  ASSERT_EQ(root.result.status, 3);
  EXPECT_EQ(figures(root)[4], "112");
  EXPECT_EQ(bench.run("showbpb", "a{Esc}", "--drive A=" + image).result.status, 0) << "Esc after the figures ends";
  EXPECT_EQ(bench.run("showbpb", "{Esc}", "").result.status, 0);
}

}  // namespace
}  // namespace zel
