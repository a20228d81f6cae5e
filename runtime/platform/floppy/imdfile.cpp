/*
 * Turns the bytes of an ImageDisk file into an archive and an archive back into such bytes.
 * Reading runs one Cursor through the text header and then through track after track until the
 * bytes end; the first failure stops it, and its reason stays in the cursor until the caller
 * collects it. Writing first lays a track out as pieces, so that sector data is not copied at that
 * stage, then joins the pieces and appends the track to the file. The reader and the writer must
 * agree on the order of the maps and on the numbering of the record types, so a change to one
 * needs the same change in the other.
 */
#include "runtime/platform/floppy/imdfile.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <ctime>
#include <optional>
#include <set>
#include <utility>

namespace zel {
namespace {

constexpr uint8_t kCommentEnd = 0x1A;
constexpr uint8_t kCylinderMapFlag = 0x80;
constexpr uint8_t kHeadMapFlag = 0x40;
constexpr uint8_t kSizeTableCode = 0xFF;
constexpr uint8_t kMostSizeCode = 6;  // 8 KB sectors
constexpr uint8_t kMostMode = 5;

// The data record types: 00h, then normal/compressed pairs for each state.
constexpr uint8_t kUnavailable = 0x00;
constexpr uint8_t kMostRecordType = 0x08;
// The order is the file format's: record types 1 and 2 belong to entry 0, 3 and 4 to entry 1, and
// so on. Both reading and writing count on it.
constexpr std::array<SectorData, 4> kStateOfPair = {SectorData::Normal, SectorData::Deleted, SectorData::DataError,
                                                    SectorData::DeletedDataError};

// The inverse of kStateOfPair. Unavailable is not in the table and would give 4, and so a record
// type past the last valid one; addSectorRecord therefore sorts such sectors out before it asks.
uint8_t pairOf(SectorData state) {
  auto found = std::find(kStateOfPair.begin(), kStateOfPair.end(), state);
  return static_cast<uint8_t>(found - kStateOfPair.begin());
}

// The bytes still to read, and where reading went wrong.
class Cursor {
 public:
  // The cursor keeps a view, not a copy: the file's bytes must outlive it and the spans that
  // take() hands out.
  explicit Cursor(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  size_t offset() const { return offset_; }
  bool atEnd() const { return offset_ == bytes_.size(); }
  size_t left() const { return bytes_.size() - offset_; }

  // The next `count` bytes; empty with `why` set when fewer are left.
  std::optional<std::span<const uint8_t>> take(size_t count, const char* what) {
    // Compared with what is left, not by adding to the offset, so a large count cannot overflow. A
    // failed take leaves the offset where it was.
    if (count > left()) {
      fail(std::string("the file ends inside ") + what + " (" + std::to_string(count) + " bytes wanted, " +
           std::to_string(left()) + " left)");
      return std::nullopt;
    }
    auto taken = bytes_.subspan(offset_, count);
    offset_ += count;
    return taken;
  }
  std::optional<uint8_t> byte(const char* what) {
    auto taken = take(1, what);
    return taken ? std::optional<uint8_t>((*taken)[0]) : std::nullopt;
  }
  // Records the first failure, with the offset of the record it was found in.
  void fail(std::string reason) {
    // Later failures are dropped, so a caller may add a general reason after a precise one without
    // hiding it. The offset is that of the track's start, not of the faulty byte; in the text
    // header, before any startRecord(), it is 0.
    if (why_.empty()) why_ = std::move(reason) + " at byte " + std::to_string(recordOffset_);
  }
  void startRecord() { recordOffset_ = offset_; }
  const std::string& why() const { return why_; }

 private:
  std::span<const uint8_t> bytes_;
  size_t offset_ = 0;
  size_t recordOffset_ = 0;
  std::string why_;
};

struct TrackHeader {
  uint8_t mode = 0, cylinder = 0, head = 0, count = 0, sizeCode = 0;
  bool cylinderMap = false, headMap = false;
};

std::optional<TrackHeader> readTrackHeader(Cursor& in) {
  auto fields = in.take(5, "a track header");
  if (!fields) return std::nullopt;
  // The third byte carries the head and both map flags, so the flags are masked off first: C1h is
  // head 1 with a cylinder map and a head map.
  TrackHeader h{(*fields)[0], (*fields)[1], static_cast<uint8_t>((*fields)[2] & 0x3F), (*fields)[3], (*fields)[4]};
  h.cylinderMap = ((*fields)[2] & kCylinderMapFlag) != 0;
  h.headMap = ((*fields)[2] & kHeadMapFlag) != 0;
  if (h.mode > kMostMode) in.fail("track mode " + std::to_string(h.mode) + " is none of 0 to 5");
  if (h.head > 1) in.fail("head " + std::to_string(h.head) + " is neither 0 nor 1");
  if (h.sizeCode > kMostSizeCode && h.sizeCode != kSizeTableCode)
    in.fail("sector size code " + std::to_string(h.sizeCode) + " is over 6");
  // The three checks above only record a failure; this is where it takes effect. It works because
  // reading stops at the first failure, so the reason is still empty when a track begins.
  if (!in.why().empty()) return std::nullopt;
  return h;
}

// The size code of each sector of the track: the header's, or the table's.
bool readSizeCodes(Cursor& in, const TrackHeader& h, std::vector<uint8_t>& codes) {
  // Every sector gets the header's code first; with a size table, the loop below replaces each of
  // these FFh entries by a real code.
  codes.assign(h.count, h.sizeCode);
  if (h.sizeCode != kSizeTableCode) return true;
  auto table = in.take(size_t{h.count} * 2, "a sector size table");
  if (!table) return false;
  for (size_t i = 0; i < h.count; ++i) {
    // Low byte first: the bytes 00h 02h are 512, which the loop finds as code 2 (128 << 2). A size
    // that matches no code, 0 included, leaves the loop with code 7 and is refused.
    unsigned sizeBytes = (*table)[2 * i] | (*table)[2 * i + 1] << 8;
    uint8_t code = 0;
    while (code <= kMostSizeCode && (128u << code) != sizeBytes) ++code;
    if (code > kMostSizeCode) {
      in.fail("sector size " + std::to_string(sizeBytes) + " is no size a diskette sector has");
      return false;
    }
    codes[i] = code;
  }
  return true;
}

// The record does not tell its own length, so readTrack must have set the sector's size code
// before this is called.
bool readSectorRecord(Cursor& in, ArchivedSector& sector, size_t& dataBytes) {
  auto type = in.byte("a sector record");
  if (!type) return false;
  if (*type > kMostRecordType) {
    in.fail("sector record type " + std::to_string(*type) + " is none of 0 to 8");
    return false;
  }
  if (*type == kUnavailable) {
    sector.state = SectorData::Unavailable;
    return true;
  }
  // Odd types are plain and even ones compressed: type 6 gives (6 - 1) / 2 = 2, a data error, and
  // the remainder 1 marks it compressed.
  sector.state = kStateOfPair[(*type - 1) / 2];
  bool compressed = (*type - 1) % 2 == 1;
  // The sum runs over all tracks and counts expanded sizes, before any memory is taken for them. A
  // compressed record has two bytes in the file but can grow to 8192, so the file's own length
  // sets no useful limit.
  dataBytes += sector.sizeBytes();
  if (dataBytes > kMostArchiveDataBytes) {
    in.fail("the sectors hold more than " + std::to_string(kMostArchiveDataBytes) + " bytes, more than any diskette");
    return false;
  }
  auto data = in.take(compressed ? 1 : sector.sizeBytes(), "a sector's data");
  if (!data) return false;
  if (compressed)
    sector.data.assign(sector.sizeBytes(), (*data)[0]);
  else
    sector.data.assign(data->begin(), data->end());
  return true;
}

bool readTrack(Cursor& in, ArchivedTrack& track, size_t& dataBytes) {
  in.startRecord();
  std::optional<TrackHeader> h = readTrackHeader(in);
  if (!h) return false;
  track.mode = static_cast<RecordingMode>(h->mode);
  track.cylinder = h->cylinder;
  track.head = h->head;
  // These takes must follow the file's order: numbers, cylinders, heads, and then the size table
  // in readSizeCodes.
  auto numbers = in.take(h->count, "a sector numbering map");
  std::optional<std::span<const uint8_t>> cylinders, heads;
  if (numbers && h->cylinderMap) cylinders = in.take(h->count, "a cylinder map");
  if (numbers && h->headMap) heads = in.take(h->count, "a head map");
  // An absent map is a failure only when its flag promised one; otherwise the sectors take the
  // header's value below.
  if (!numbers || (h->cylinderMap && !cylinders) || (h->headMap && !heads)) return false;
  std::vector<uint8_t> codes;
  if (!readSizeCodes(in, *h, codes)) return false;
  track.sectors.resize(h->count);
  for (size_t i = 0; i < h->count; ++i) {
    ArchivedSector& sector = track.sectors[i];
    sector.sector = (*numbers)[i];
    sector.cylinder = cylinders ? (*cylinders)[i] : h->cylinder;
    sector.head = heads ? (*heads)[i] : h->head;
    sector.sizeCode = codes[i];
    // Only a mapped head needs this check, as readTrackHeader has already checked the header's
    // own.
    if (heads && sector.head > 1) {
      in.fail("the head map names head " + std::to_string(sector.head));
      return false;
    }
  }
  // The data records come after all the maps, in the order of the numbering map, so every sector's
  // identity and size are known by now.
  for (ArchivedSector& sector : track.sectors)
    if (!readSectorRecord(in, sector, dataBytes)) return false;
  return true;
}

bool readHeader(Cursor& in, DisketteArchive& archive) {
  auto magic = in.take(4, "the header");
  // For a file shorter than four bytes take() has already recorded its reason, and that one is
  // kept over the reason given here.
  if (!magic || std::memcmp(magic->data(), "IMD ", 4) != 0) {
    in.fail("this is no ImageDisk file: it does not begin with \"IMD \"");
    return false;
  }
  std::string text;
  for (;;) {
    auto c = in.byte("the comment (no 1Ah ends it)");
    if (!c) return false;
    if (*c == kCommentEnd) break;
    text.push_back(static_cast<char>(*c));
  }
  // The first line is the header proper; the comment follows it.
  size_t lineEnd = text.find('\n');
  archive.comment = lineEnd == std::string::npos ? std::string() : text.substr(lineEnd + 1);
  return true;
}

std::string stampNow() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  // The reentrant form fills the caller's own struct, so a call in another thread cannot change
  // it.
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%d/%m/%Y %H:%M:%S", &local);
  return text;
}

void put(std::vector<uint8_t>& out, std::span<const uint8_t> bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}

void writeTrackHeader(std::vector<uint8_t>& out, const ArchivedTrack& track) {
  const auto& sectors = track.sectors;
  // A map is written only when some sector differs from the track's own value; otherwise its flag
  // stays clear and the reader fills in the track's value.
  bool cylinderMap = std::any_of(sectors.begin(), sectors.end(),
                                 [&](const ArchivedSector& s) { return s.cylinder != track.cylinder; });
  bool headMap =
      std::any_of(sectors.begin(), sectors.end(), [&](const ArchivedSector& s) { return s.head != track.head; });
  bool oneSize = std::all_of(sectors.begin(), sectors.end(),
                             [&](const ArchivedSector& s) { return s.sizeCode == sectors.front().sizeCode; });
  // The empty case is tested first because there is no front() to ask. A track without sectors
  // gets code 2 (512 bytes), which the reader accepts.
  uint8_t sizeCode = sectors.empty() ? 2 : oneSize ? sectors.front().sizeCode : kSizeTableCode;
  out.push_back(static_cast<uint8_t>(track.mode));
  out.push_back(track.cylinder);
  out.push_back(static_cast<uint8_t>(track.head | (cylinderMap ? kCylinderMapFlag : 0) | (headMap ? kHeadMapFlag : 0)));
  out.push_back(static_cast<uint8_t>(sectors.size()));
  out.push_back(sizeCode);
  for (const ArchivedSector& s : sectors) out.push_back(s.sector);
  if (cylinderMap)
    for (const ArchivedSector& s : sectors) out.push_back(s.cylinder);
  if (headMap)
    for (const ArchivedSector& s : sectors) out.push_back(s.head);
  if (sizeCode == kSizeTableCode)
    for (const ArchivedSector& s : sectors) {
      // Low byte first, as readSizeCodes reads it: 512 goes out as 00h 02h.
      size_t sizeBytes = s.sizeBytes();
      out.push_back(static_cast<uint8_t>(sizeBytes & 0xFF));
      out.push_back(static_cast<uint8_t>(sizeBytes >> 8));
    }
}

// A piece of `own` from `from` to its end, joined to the piece before when that one is of `own` too.
void addOwnPiece(TrackLayout& layout, size_t from) {
  size_t sizeBytes = layout.own.size() - from;
  // Joining is right because `own` grows only at its end and each addition is registered here at
  // once: a run that is still the last piece ends exactly at `from`. A track of compressed sectors
  // thus stays a single piece.
  if (!layout.pieces.empty() && layout.pieces.back().sector < 0)
    layout.pieces.back().sizeBytes += sizeBytes;
  else
    layout.pieces.push_back({from, sizeBytes, -1});
  layout.sizeBytes += sizeBytes;
}

void addSectorRecord(TrackLayout& layout, const ArchivedSector& s, int index, bool compress) {
  size_t from = layout.own.size();
  // Taken before the record is added, so that it is the offset of the type byte.
  SectorRecordPlace place{layout.sizeBytes, false};
  // Data of the wrong length is written as unavailable: the reader takes exactly sizeBytes()
  // bytes, and any other count would shift every record after it.
  bool unavailable = s.state == SectorData::Unavailable || s.data.size() != s.sizeBytes();
  bool compressed = !unavailable && compress && oneByteRepeated(s.data);
  if (unavailable) {
    layout.own.push_back(kUnavailable);
  } else {
    // A compressed sector with deleted data gives 1 + 2 * 1 + 1 = 4; a plain normal one gives 1.
    layout.own.push_back(static_cast<uint8_t>(1 + 2 * pairOf(s.state) + (compressed ? 1 : 0)));
    if (compressed) layout.own.push_back(s.data[0]);
  }
  addOwnPiece(layout, from);
  if (!unavailable && !compressed) {
    // The piece names the sector by its index and copies nothing, so the track must stay unchanged
    // until the layout has been written out.
    layout.pieces.push_back({0, s.data.size(), index});
    layout.sizeBytes += s.data.size();
    place.expanded = true;
  }
  layout.places.push_back(place);
}

}  // namespace

// Each byte equal to the one after it: one pass the library does in wide words.
bool oneByteRepeated(std::span<const uint8_t> data) {
  // The emptiness test must come first, since size() - 1 would wrap around for no data. A single
  // byte compares nothing and counts as repeated.
  return !data.empty() && std::memcmp(data.data(), data.data() + 1, data.size() - 1) == 0;
}

bool looksLikeImageDisk(std::span<const uint8_t> bytes) {
  return bytes.size() >= 4 && std::memcmp(bytes.data(), "IMD ", 4) == 0;
}

std::string headerLineOf(std::span<const uint8_t> bytes) {
  // 1Ah stops the search too, so a header without a line end does not run on into the track
  // records.
  auto end =
      std::find_if(bytes.begin(), bytes.end(), [](uint8_t b) { return b == '\r' || b == '\n' || b == kCommentEnd; });
  return std::string(bytes.begin(), end);
}

bool readImageDisk(std::span<const uint8_t> bytes, DisketteArchive& archive, std::string& why, std::string* header) {
  archive = DisketteArchive{};
  Cursor in(bytes);
  std::set<std::pair<uint8_t, uint8_t>> seen;
  size_t dataBytes = 0;
  bool read = readHeader(in, archive);
  // A file that ends right after its header is accepted, as an archive without tracks.
  while (read && !in.atEnd()) {
    ArchivedTrack track;
    read = readTrack(in, track, dataBytes);
    // The pair is the cylinder and head of the track header, not those in the sector maps.
    if (read && !seen.insert({track.cylinder, track.head}).second) {
      in.fail("track " + std::to_string(track.cylinder) + "/" + std::to_string(track.head) + " comes twice");
      read = false;
    }
    if (read) archive.tracks.push_back(std::move(track));
  }
  // After a failure the caller gets an empty archive, not the tracks read so far, and `header` is
  // left untouched.
  if (!read) {
    why = in.why();
    archive = DisketteArchive{};
  } else if (header) {
    *header = headerLineOf(bytes);
  }
  return read;
}

std::vector<uint8_t> imageDiskHeader(const DisketteArchive& archive, const ImageDiskOptions& options) {
  std::vector<uint8_t> out;
  // A kept header line wins over the stamp, and the clock is asked only when both are empty.
  // Giving either one makes the output repeatable.
  std::string header =
      options.header.empty() ? "IMD 1.18: " + (options.stamp.empty() ? stampNow() : options.stamp) : options.header;
  header += "\r\n";
  put(out, std::span(reinterpret_cast<const uint8_t*>(header.data()), header.size()));
  std::string comment = archive.comment;
  std::replace(comment.begin(), comment.end(), char(kCommentEnd), ' ');  // a 1Ah would end it early
  put(out, std::span(reinterpret_cast<const uint8_t*>(comment.data()), comment.size()));
  out.push_back(kCommentEnd);
  return out;
}

TrackLayout imageDiskTrackLayout(const ArchivedTrack& track, bool compress) {
  TrackLayout layout;
  // Only a starting size: the pieces hold offsets into `own`, not pointers, so it may still grow.
  layout.own.reserve(5 + 5 * track.sectors.size());  // the header, its maps and the record types
  writeTrackHeader(layout.own, track);
  addOwnPiece(layout, 0);
  for (size_t i = 0; i < track.sectors.size(); ++i)
    addSectorRecord(layout, track.sectors[i], static_cast<int>(i), compress);
  return layout;
}

std::vector<uint8_t> imageDiskTrack(const ArchivedTrack& track, bool compress, std::vector<SectorRecordPlace>* places) {
  TrackLayout layout = imageDiskTrackLayout(track, compress);
  std::vector<uint8_t> out;
  out.reserve(layout.sizeBytes);
  for (const TrackLayout::Piece& piece : layout.pieces)
    put(out, piece.sector < 0 ? std::span<const uint8_t>(layout.own).subspan(piece.ownFrom, piece.sizeBytes)
                              : std::span<const uint8_t>(track.sectors[piece.sector].data));
  if (places) *places = std::move(layout.places);
  return out;
}

std::vector<uint8_t> writeImageDisk(const DisketteArchive& archive, const ImageDiskOptions& options,
                                    std::vector<std::vector<SectorRecordPlace>>* places) {
  std::vector<uint8_t> out = imageDiskHeader(archive, options);
  // Sized for all tracks before the loop, which hands out pointers to the elements.
  if (places) places->assign(archive.tracks.size(), {});
  for (size_t t = 0; t < archive.tracks.size(); ++t) {
    // Places come back counted from the track's start, and this base makes them file offsets. With
    // 9 plain 512-byte sectors and no maps, the first record lies at 5 + 9 = 14 and the second at
    // 14 + 513 = 527; after 40 bytes of file header they become 54 and 567.
    size_t base = out.size();
    std::vector<uint8_t> track = imageDiskTrack(archive.tracks[t], options.compress, places ? &(*places)[t] : nullptr);
    put(out, track);
    if (places)
      for (SectorRecordPlace& place : (*places)[t]) place.offsetBytes += base;
  }
  return out;
}

}  // namespace zel
