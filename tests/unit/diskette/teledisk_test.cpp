// TeleDisk images read into the archive model, from files that the tests'
// own writer makes from the format's description.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "runtime/platform/floppy/td0file.h"
#include "tests/support/commandrun.h"
#include "tests/support/judges.h"
#include "tests/support/td0writer.h"
#include "tests/support/tempdir.h"

namespace zel {
namespace {

namespace td0 = test::td0;

std::vector<uint8_t> fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Bytes that neither repeat nor compress: a linear congruential sequence.
std::vector<uint8_t> noise(size_t sizeBytes, uint32_t seed) {
  std::vector<uint8_t> out(sizeBytes);
  for (uint8_t& byte : out) {
    seed = seed * 1103515245u + 12345u;
    byte = static_cast<uint8_t>(seed >> 16);
  }
  return out;
}

std::vector<uint8_t> repeated(const std::string& pattern, size_t sizeBytes) {
  std::vector<uint8_t> out;
  while (out.size() < sizeBytes) out.push_back(static_cast<uint8_t>(pattern[out.size() % pattern.size()]));
  return out;
}

// A sector of `sizeCode` at (0, 0) numbered `number`.
td0::Sector sector(uint8_t number, std::vector<uint8_t> data, uint8_t flags = 0, uint8_t sizeCode = 2) {
  td0::Sector s;
  s.number = number;
  s.sizeCode = sizeCode;
  s.flags = flags;
  s.data = std::move(data);
  return s;
}

// One track at (0, 0), plain or compressed.
td0::Image oneTrack(std::vector<td0::Sector> sectors, bool advanced = false) {
  td0::Image image;
  image.advanced = advanced;
  image.tracks.push_back({0, 0, false, std::move(sectors)});
  return image;
}

DisketteArchive readOrFail(const std::vector<uint8_t>& bytes) {
  DisketteArchive archive;
  std::string why;
  EXPECT_TRUE(readTeleDisk(bytes, archive, why)) << why;
  return archive;
}

// The sector numbered `number` of track (cylinder, head); null when absent.
const ArchivedSector* find(const DisketteArchive& archive, uint8_t cylinder, uint8_t head, uint8_t number) {
  for (const ArchivedTrack& track : archive.tracks) {
    if (track.cylinder != cylinder || track.head != head) continue;
    for (const ArchivedSector& s : track.sectors) {
      if (s.sector == number) return &s;
    }
  }
  return nullptr;
}

// Every sector of a raw 360 KB image equal in the archive, and no more tracks.
void expectSameAsRaw(const DisketteArchive& archive, const std::vector<uint8_t>& raw) {
  ASSERT_EQ(archive.tracks.size(), 80u);
  for (const ArchivedTrack& track : archive.tracks) {
    EXPECT_EQ(track.mode, RecordingMode::Mfm250);
    ASSERT_EQ(track.sectors.size(), 9u);
  }
  for (size_t lba = 0; lba < raw.size() / 512; ++lba) {
    auto cylinder = static_cast<uint8_t>(lba / 18);
    auto head = static_cast<uint8_t>(lba / 9 % 2);
    auto number = static_cast<uint8_t>(lba % 9 + 1);
    const ArchivedSector* s = find(archive, cylinder, head, number);
    ASSERT_NE(s, nullptr) << "sector " << lba;
    ASSERT_EQ(s->state, SectorData::Normal) << "sector " << lba;
    ASSERT_TRUE(std::equal(s->data.begin(), s->data.end(), raw.begin() + lba * 512, raw.begin() + lba * 512 + 512) &&
                s->data.size() == 512)
        << "sector " << lba;
  }
}

// A 360 KB diskette that mtools formatted and filled: text, a file that
// does not compress and one that compresses very well.
class DisketteFromMtools : public ::testing::Test {
 protected:
  void SetUp() override {
    ZEL_REQUIRE_JUDGES("mformat", "mcopy");
    std::string image = dir_.at("a.img");
    dir_.write("readme.txt", std::string(3000, 'x') + "the quick brown fox\r\n");
    auto random = noise(48 * 1024, 7);
    dir_.write("noise.bin", std::string(random.begin(), random.end()));
    dir_.write("zeros.dat", std::string(20000, '\0'));
    run({test::judgePath("mformat"), "-C", "-i", image, "-f", "360", "-v", "TELEDISK", "::"});
    for (const char* name : {"readme.txt", "noise.bin", "zeros.dat"})
      run({test::judgePath("mcopy"), "-i", image, dir_.at(name), "::"});
    raw_ = fileBytes(image);
    ASSERT_EQ(raw_.size(), 368640u);
  }

  void run(std::vector<std::string> argv) {
    test::CommandOutput out = test::runCommand({std::move(argv), {}, 0, {}});
    ASSERT_EQ(out.status, 0) << out.errors;
  }

  test::TempDir dir_;
  std::vector<uint8_t> raw_;
};

TEST_F(DisketteFromMtools, ReadsBackSectorForSectorPlainAndCompressed) {
  for (bool advanced : {false, true}) {
    SCOPED_TRACE(advanced ? "advanced compression" : "plain");
    td0::Image image;
    image.advanced = advanced;
    image.comment = "made from a raw image";
    image.tracks = td0::tracksOfRaw(raw_, 40, 2, 9);
    std::vector<uint8_t> file = td0::write(image);
    EXPECT_LT(file.size(), raw_.size() / 2);  // the empty sectors are stored as patterns
    DisketteArchive archive = readOrFail(file);
    EXPECT_EQ(archive.comment, "made from a raw image");
    expectSameAsRaw(archive, raw_);
  }
}

// A one-file LHA archive (a level-0 header) holding `packed`, the -lh1-
// stream of `plain`.
std::string lhaArchive(const std::string& name, const std::vector<uint8_t>& plain, const std::vector<uint8_t>& packed) {
  uint16_t crc = 0;  // CRC-16 as LHA computes it: polynomial A001h, reflected
  for (uint8_t byte : plain) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = static_cast<uint16_t>(crc & 1 ? (crc >> 1) ^ 0xA001 : crc >> 1);
  }
  std::string header = std::string(2, '\0') + "-lh1-";
  auto put = [&](uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) header.push_back(static_cast<char>(value >> (8 * i)));
  };
  put(static_cast<uint32_t>(packed.size()), 4);
  put(static_cast<uint32_t>(plain.size()), 4);
  put(0x5A210000, 4);  // a DOS date and time
  put(0x20, 1);        // attributes
  put(0, 1);           // header level
  put(static_cast<uint32_t>(name.size()), 1);
  header += name;
  put(crc, 2);
  header[0] = static_cast<char>(header.size() - 2);
  uint8_t sum = 0;
  for (size_t i = 2; i < header.size(); ++i) sum = static_cast<uint8_t>(sum + header[i]);
  header[1] = static_cast<char>(sum);
  return header + std::string(packed.begin(), packed.end()) + std::string(1, '\0');
}

// The test compressor is judged from outside: the -lh1- method of LHA
// archives is the same LZSS coding with adaptive Huffman codes, so lha must
// expand what it writes to the bytes it was given; the reader then reads
// the same streams as the diskette.
TEST_F(DisketteFromMtools, LhaExpandsWhatTheTestCompressorWritesAndSoDoesTheReader) {
  ZEL_REQUIRE_JUDGES("lha");
  td0::Image image;
  image.advanced = true;
  image.tracks = td0::tracksOfRaw(raw_, 40, 2, 9);
  std::vector<uint8_t> plain = td0::body(image);
  for (bool literalsOnly : {false, true}) {
    SCOPED_TRACE(literalsOnly ? "literals only" : "literals and copies");
    std::string name = literalsOnly ? "literals.bin" : "copies.bin";
    std::vector<uint8_t> packed = td0::compress(plain, literalsOnly);
    dir_.write("body.lzh", lhaArchive(name, plain, packed));
    test::CommandOutput out = test::runCommand({{test::judgePath("lha"), "-xq", "body.lzh"}, dir_.path(), 0, {}});
    ASSERT_EQ(out.status, 0) << out.out << out.errors;
    EXPECT_TRUE(dir_.read(name) == std::string(plain.begin(), plain.end())) << "lha expands it otherwise";
    std::vector<uint8_t> file = td0::header(image);
    file.insert(file.end(), packed.begin(), packed.end());
    expectSameAsRaw(readOrFail(file), raw_);
  }
}

TEST(TeleDisk, DecodesEachEncodingOfSectorData) {
  struct Case {
    const char* name;
    std::vector<uint8_t> data;
  };
  std::vector<uint8_t> mixed = repeated("AB", 100);
  auto tail = noise(156, 3);
  mixed.insert(mixed.end(), tail.begin(), tail.end());
  auto sixes = repeated("ABCDEF", 126);
  sixes.insert(sixes.end(), {'X', 'Y'});
  auto eights = repeated("01234567", 128);
  auto runs = repeated("\xE5\xE5", 300);
  runs.insert(runs.end(), mixed.begin(), mixed.begin() + 212);
  const std::vector<Case> cases{
      {"noise", noise(512, 1)},
      {"one pattern", repeated("\xF6\xF6", 512)},
      {"two-byte pattern", repeated("AB", 512)},
      {"pattern then noise", mixed},
      {"runs and literals", runs},
  };
  for (td0::Encoding encoding : {td0::Encoding::Raw, td0::Encoding::Patterns, td0::Encoding::Fragments}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", encoding " + std::to_string(static_cast<int>(encoding)));
      td0::Sector s = sector(1, c.data, 0, c.data.size() == 512 ? 2 : 1);
      s.encoding = encoding;
      DisketteArchive archive = readOrFail(td0::write(oneTrack({s})));
      const ArchivedSector* got = find(archive, 0, 0, 1);
      ASSERT_NE(got, nullptr);
      EXPECT_EQ(got->data, c.data);
    }
  }
  // Fragments of 6- and 8-byte patterns: the length is twice the kind byte.
  for (const auto& data : {sixes, eights}) {
    td0::Sector s = sector(1, data, 0, 0);
    s.encoding = td0::Encoding::Fragments;
    std::vector<uint8_t> file = td0::write(oneTrack({s}));
    EXPECT_LT(file.size(), 40u);  // one or two fragments, not a literal copy
    DisketteArchive archive = readOrFail(file);
    ASSERT_EQ(archive.tracks.size(), 1u);
    EXPECT_EQ(archive.tracks[0].sectors.at(0).data, data);
  }
}

TEST(TeleDisk, KeepsTheCommentTheSectorLayoutAndTheRecordingMode) {
  td0::Image image;
  image.comment = "Sales figures 1989\nsecond line";
  image.dataRate = 2;
  td0::Track track{2, 1, false, {}};
  for (uint8_t number : {1, 4, 7, 2, 5, 8, 3, 6, 9}) {
    td0::Sector s = sector(number, repeated(std::string(1, static_cast<char>('a' + number)), 512));
    s.cylinder = 5;  // an address field that names another cylinder than the track's
    s.head = 0;
    track.sectors.push_back(s);
  }
  track.sectors.push_back(sector(200, noise(1024, 9), 0, 3));
  image.tracks.push_back(track);
  DisketteArchive archive = readOrFail(td0::write(image));
  EXPECT_EQ(archive.comment, "Sales figures 1989\nsecond line");
  ASSERT_EQ(archive.tracks.size(), 1u);
  const ArchivedTrack& got = archive.tracks[0];
  EXPECT_EQ(got.cylinder, 2);
  EXPECT_EQ(got.head, 1);
  EXPECT_EQ(got.mode, RecordingMode::Mfm500);
  std::vector<int> order;
  for (const ArchivedSector& s : got.sectors) order.push_back(s.sector);
  EXPECT_EQ(order, (std::vector<int>{1, 4, 7, 2, 5, 8, 3, 6, 9, 200}));
  EXPECT_EQ(got.sectors[0].cylinder, 5);
  EXPECT_EQ(got.sectors[0].head, 0);
  EXPECT_EQ(got.sectors[9].sizeCode, 3);
  EXPECT_EQ(got.sectors[9].data, noise(1024, 9));
}

TEST(TeleDisk, MapsTheDataRateAndTheFmFlagsToRecordingModes) {
  struct Case {
    uint8_t dataRate;
    bool trackFm;
    RecordingMode mode;
  };
  const std::vector<Case> cases{
      {0x00, false, RecordingMode::Mfm250}, {0x01, false, RecordingMode::Mfm300}, {0x02, false, RecordingMode::Mfm500},
      {0x80, false, RecordingMode::Fm250},  {0x81, false, RecordingMode::Fm300},  {0x82, false, RecordingMode::Fm500},
      {0x00, true, RecordingMode::Fm250},   {0x02, true, RecordingMode::Fm500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("data rate " + std::to_string(c.dataRate) + (c.trackFm ? ", FM track" : ""));
    td0::Image image = oneTrack({sector(1, noise(512, 2))});
    image.dataRate = c.dataRate;
    image.tracks[0].fm = c.trackFm;
    DisketteArchive archive = readOrFail(td0::write(image));
    ASSERT_EQ(archive.tracks.size(), 1u);
    EXPECT_EQ(archive.tracks[0].mode, c.mode);
  }
}

TEST(TeleDisk, SectorFlagsGiveTheStateOfEachSector) {
  for (bool advanced : {false, true}) {
    SCOPED_TRACE(advanced ? "advanced compression" : "plain");
    std::vector<td0::Sector> sectors{
        sector(1, noise(512, 11)),
        sector(2, noise(512, 12), td0::kCrcError),
        sector(3, noise(512, 13), td0::kDeleted),
        sector(4, noise(512, 14), td0::kCrcError | td0::kDeleted),
        sector(5, {}, td0::kSkipped),
        sector(6, {}, td0::kIdWithoutData),
        sector(100, noise(512, 15), td0::kDataWithoutId),
        sector(7, noise(512, 16), td0::kCrcError),
        sector(7, noise(512, 17), td0::kDuplicate),  // read again, this time sound
        sector(1, noise(512, 18), td0::kDuplicate),  // the first reading was sound
    };
    sectors[2].crc = td0::SectorCrc::OverStoredBlock;
    DisketteArchive archive = readOrFail(td0::write(oneTrack(sectors, advanced)));
    ASSERT_EQ(archive.tracks.size(), 1u);
    std::vector<int> numbers;
    for (const ArchivedSector& s : archive.tracks[0].sectors) numbers.push_back(s.sector);
    EXPECT_EQ(numbers, (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
    struct Expected {
      uint8_t number;
      SectorData state;
      std::vector<uint8_t> data;
    };
    const std::vector<Expected> expected{
        {1, SectorData::Normal, noise(512, 11)},  {2, SectorData::DataError, noise(512, 12)},
        {3, SectorData::Deleted, noise(512, 13)}, {4, SectorData::DeletedDataError, noise(512, 14)},
        {5, SectorData::Unavailable, {}},         {6, SectorData::Unavailable, {}},
        {7, SectorData::Normal, noise(512, 17)},
    };
    for (const Expected& e : expected) {
      const ArchivedSector* s = find(archive, 0, 0, e.number);
      ASSERT_NE(s, nullptr) << "sector " << int(e.number);
      EXPECT_EQ(s->state, e.state) << "sector " << int(e.number);
      EXPECT_EQ(s->data, e.data) << "sector " << int(e.number);
    }
  }
}

TEST(TeleDisk, LeavesOutTracksRecordedWithoutSectors) {
  td0::Image image = oneTrack({sector(1, noise(512, 4))});
  image.tracks.push_back({1, 0, false, {}});
  DisketteArchive archive = readOrFail(td0::write(image));
  ASSERT_EQ(archive.tracks.size(), 1u);
  EXPECT_EQ(archive.tracks[0].cylinder, 0);
}

// ------------------------------------------------------- damaged images

// A small image with a comment and two tracks, the second of a few encodings.
td0::Image smallImage(bool advanced) {
  td0::Image image;
  image.advanced = advanced;
  image.comment = "small";
  image.tracks.push_back({0, 0, false, {sector(1, noise(512, 5)), sector(2, repeated("AB", 512), td0::kCrcError)}});
  td0::Sector fragments = sector(1, repeated("xyz", 256), 0, 1);
  fragments.encoding = td0::Encoding::Fragments;
  image.tracks.push_back({0, 1, false, {fragments, sector(2, {}, td0::kIdWithoutData)}});
  return image;
}

// Offsets in a plain image of one track of one sector without comment.
constexpr size_t kTrackHeader = 12;
constexpr size_t kSectorHeader = 16;
constexpr size_t kDataLength = 22;

TEST(TeleDisk, RefusesDamagedImagesWithAClearReason) {
  struct Case {
    const char* name;
    std::function<void(td0::Image&)> change;           // of the image before it is written
    std::function<void(std::vector<uint8_t>&)> bytes;  // of the file after
    const char* reason;
  };
  auto none = [](td0::Image&) {};
  auto fragmentsOfAB = [](td0::Image& i) {
    i.tracks[0].sectors[0] = sector(1, repeated("AB", 512));
    i.tracks[0].sectors[0].encoding = td0::Encoding::Fragments;
  };
  auto as = [](std::vector<uint8_t>&) {};
  auto setByte = [](size_t at, uint8_t value) { return [=](std::vector<uint8_t>& b) { b.at(at) = value; }; };
  auto flipByte = [](size_t at) { return [=](std::vector<uint8_t>& b) { b.at(at) ^= 0x01; }; };
  const std::vector<Case> cases{
      {"no signature", none, setByte(0, 'X'), "not a TeleDisk image"},
      {"header CRC", none, flipByte(10), "image header's CRC"},
      {"header field under its CRC", none, flipByte(6), "image header's CRC"},
      {"second volume", [](td0::Image& i) { i.sequence = 1; }, as, "volume 2"},
      {"old compression", [](td0::Image& i) { i.advanced = true, i.version = 0x15; }, as, "TeleDisk 1.x"},
      {"data rate 3", [](td0::Image& i) { i.dataRate = 3; }, as, "data rate"},
      {"comment CRC", [](td0::Image& i) { i.comment = "hello"; }, flipByte(12), "comment's CRC"},
      {"comment text", [](td0::Image& i) { i.comment = "hello"; }, flipByte(23), "comment's CRC"},
      {"comment longer than the file", [](td0::Image& i) { i.comment = "hello"; }, setByte(15, 0xFF), "ends early"},
      {"track header CRC", none, flipByte(kTrackHeader + 3), "track header of cylinder 0, head 0"},
      {"sector CRC", none, flipByte(kSectorHeader + 5), "CRC of sector 1 (cylinder 0, head 0)"},
      {"sector data", none, flipByte(kDataLength + 3 + 100), "CRC of sector 1"},
      {"size code 7", none, setByte(kSectorHeader + 3, 7), "size code 7"},
      {"unknown encoding", none, setByte(kDataLength + 2, 3), "unknown encoding 3"},
      {"no encoding byte", none, [](std::vector<uint8_t>& b) { b.at(kDataLength) = 0, b.at(kDataLength + 1) = 0; },
       "has no encoding"},
      {"data length past the end", none, setByte(kDataLength + 1, 0xFF), "ends early"},
      {"raw data too short", none, setByte(kDataLength + 1, 0x01), "does not give its 512 bytes"},
      {"pattern count too large",
       [](td0::Image& i) {
         i.tracks[0].sectors[0] = sector(1, repeated("AB", 512)),
         i.tracks[0].sectors[0].encoding = td0::Encoding::Patterns;
       },
       setByte(kDataLength + 4, 0xFF), "does not give its 512 bytes"},
      {"patterns short of the sector",
       [](td0::Image& i) {
         i.tracks[0].sectors[0] = sector(1, repeated("AB", 512)),
         i.tracks[0].sectors[0].encoding = td0::Encoding::Patterns;
       },
       setByte(kDataLength + 4, 0x00), "does not give its 512 bytes"},
      // "AB" x 512 as fragments: (1, 255, "AB") then the literal (0, 2, "AB").
      {"fragment past the sector", fragmentsOfAB, setByte(kDataLength + 3, 2), "does not give its 512 bytes"},
      {"fragment cut by its block", fragmentsOfAB, setByte(kDataLength + 3, 4), "does not give its 512 bytes"},
      {"track twice", [](td0::Image& i) { i.tracks.push_back(i.tracks[0]); }, as, "recorded twice"},
      {"no end mark", [](td0::Image& i) { i.endMark = false; }, as, "end mark is missing"},
      {"more sector data than a diskette",
       [](td0::Image& i) {
         i.tracks.clear();
         for (uint8_t c = 0; c < 20; ++c) {
           td0::Track t{c, 0, false, {}};
           for (uint8_t r = 0; r < 60; ++r) t.sectors.push_back(sector(r, std::vector<uint8_t>(8192), 0, 6));
           i.tracks.push_back(t);
         }
       },
       as, "more sector data than any diskette"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    td0::Image image = oneTrack({sector(1, noise(512, 6))});
    image.tracks[0].sectors[0].encoding = td0::Encoding::Raw;
    c.change(image);
    std::vector<uint8_t> file = td0::write(image);
    c.bytes(file);
    DisketteArchive archive;
    archive.comment = "untouched";
    std::string why;
    EXPECT_FALSE(readTeleDisk(file, archive, why));
    EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    EXPECT_EQ(archive.comment, "untouched");
    EXPECT_TRUE(archive.tracks.empty());
  }
}

TEST(TeleDisk, RefusesAnImageCutShortAtAnyByte) {
  for (bool advanced : {false, true}) {
    SCOPED_TRACE(advanced ? "advanced compression" : "plain");
    std::vector<uint8_t> file = td0::write(smallImage(advanced));
    readOrFail(file);
    for (size_t length = 0; length < file.size(); ++length) {
      DisketteArchive archive;
      std::string why;
      std::span<const uint8_t> cut(file.data(), length);
      ASSERT_FALSE(readTeleDisk(cut, archive, why)) << "cut to " << length;
      EXPECT_FALSE(why.empty()) << "cut to " << length;
      if (length >= 12) {
        EXPECT_NE(why.find("ends early"), std::string::npos) << "cut to " << length << ": " << why;
      }
    }
  }
}

TEST(TeleDisk, RefusesACompressedStreamThatExpandsWithoutEnd) {
  // 17 MB of zeros: every symbol a 60-byte copy, the end mark never met.
  std::vector<uint8_t> zeros(17u << 20);
  td0::Image image;
  image.advanced = true;
  std::vector<uint8_t> file = td0::header(image);
  std::vector<uint8_t> packed = td0::compress(zeros);
  file.insert(file.end(), packed.begin(), packed.end());
  DisketteArchive archive;
  std::string why;
  EXPECT_FALSE(readTeleDisk(file, archive, why));
  EXPECT_NE(why.find("expands past 16 MB"), std::string::npos) << why;
}

}  // namespace
}  // namespace zel
