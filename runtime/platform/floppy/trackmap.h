#pragma once
// What a diskette image holds beyond its bytes: the geometry that
// formatting cylinder 0 laid down and which sectors of which tracks exist.
//
// The image file is a raw image in that geometry (track t = cylinder x
// heads + head at byte t x sectorsPerTrack x 512). A diskette formatted
// everywhere with every sector of its geometry is just that file: a
// standard image that other tools read. Any other state (some tracks never
// formatted, a track whose address fields missed some sectors) is kept in
// a sidecar "IMAGE.tracks" next to it, a text file:
//
//   sectors_per_track 9
//   heads 2
//   cylinders 40
//   track 0 0 1ff      cylinder, head, mask of its sectors (bit r-1: sector r)
//
// Tracks not listed were never formatted. A format that lays the tracks down
// in order from the first, each at the end of the file, writes the line
//
//   formatted_to_file_end
//
// in place of the track lines: every track that the file's length covers is
// formatted with every sector (a last track covered in part, with the
// sectors it covers), so that the sidecar needs no change as the file grows.
// Without a sidecar, every track that the file's length covers is formatted;
// the geometry comes from the file's size.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "runtime/platform/internals.h"

namespace zel {

class TrackMap {
 public:
  // Nothing formatted: a new diskette.
  TrackMap() = default;
  // The state of the image at `imagePath` whose file is `imageBytes` long
  // (0 when missing): from the sidecar when there is a readable one, else
  // from the file's size.
  static TrackMap load(const std::string& imagePath, uint64_t imageBytes);
  // Writes the sidecar (whole, through a new file renamed into place, never
  // through a link), or removes it when the image is complete. False when
  // the sidecar cannot be written; the old one is then left as it was.
  bool save(const std::string& imagePath) const;
  // The same with the sidecar's text given (empty: the sidecar goes).
  bool save(const std::string& imagePath, const std::string& text) const;

  // A geometry with every track unformatted.
  void startGeometry(uint8_t sectorsPerTrack, uint8_t heads, uint8_t cylinders);
  // Records the sectors found on a track (replacing what it held).
  void setTrack(uint8_t cylinder, uint8_t head, uint32_t sectorMask);

  bool formatted() const { return sectorsPerTrack_ != 0; }
  uint8_t sectorsPerTrack() const { return sectorsPerTrack_; }
  uint8_t heads() const { return heads_; }
  uint8_t cylinders() const { return cylinders_; }
  uint64_t sectorCount() const { return uint64_t{sectorsPerTrack_} * heads_ * cylinders_; }
  // Bytes of a complete image in this geometry.
  uint64_t imageBytes() const { return sectorCount() * 512; }
  uint64_t trackOffsetBytes(uint8_t cylinder, uint8_t head) const;
  // True when logical sector `sector` exists on the diskette.
  bool hasSector(uint64_t sector) const;
  // Every track formatted with every sector of the geometry.
  bool complete() const;
  uint32_t fullMask() const;

  static std::string sidecarPath(const std::string& imagePath) { return imagePath + ".tracks"; }
  // The sidecar's text: the geometry, then the formatted tracks in order.
  std::string text() const;
  // The sidecar's text that says "formatted to the file's end" when that
  // describes this map for an image file of `fileBytes` and for the file
  // grown by the next track laid down at its end (a map whose first tracks
  // are formatted whole and the others not at all, the file holding all of
  // them or all but the last); empty otherwise.
  std::string inOrderText(uint64_t fileBytes) const;

 private:
  static std::optional<TrackMap> parse(const std::string& text, uint64_t imageBytes);
  static TrackMap fromSize(const std::string& imagePath, uint64_t imageBytes);
  std::string geometryText() const;
  // Every track that a file of `imageBytes` covers formatted (in part for a
  // track it covers in part), the others as they were.
  void coverFileLength(uint64_t imageBytes);
  // The number of whole tracks from the first, when they are the only
  // tracks formatted; nothing otherwise.
  std::optional<size_t> formattedPrefix() const;

  uint8_t sectorsPerTrack_ = 0;  // 0: never formatted
  uint8_t heads_ = 2;
  uint8_t cylinders_ = 0;
  std::vector<uint32_t> masks_;  // per track (cylinder x heads + head)
};

// The sidecar of one image as a format keeps it up to date, track after
// track, so that it is never behind the image (see DisketteMedium): a map
// that "formatted to the file's end" describes, as a format of a new image
// going on in order has, is written in that form once and then needs no
// write until the image is complete; a map that only gained lines at its
// end is appended to the file it wrote last, in place, one small write; any
// other map replaces the file whole as TrackMap::save does, and a complete
// one removes it.
class TrackMapFile {
 public:
  explicit TrackMapFile(std::string imagePath) : imagePath_(std::move(imagePath)) {}
  ~TrackMapFile();
  TrackMapFile(const TrackMapFile&) = delete;
  TrackMapFile& operator=(const TrackMapFile&) = delete;

  enum class Outcome {
    Unchanged,  // the sidecar already said so: nothing written
    Written,    // written, replaced or removed
    Failed,     // cannot be written; it says what it said
  };
  // `imageBytes`: the image file's length now, when the caller knows it
  // (the in-order form is taken only then).
  Outcome write(const TrackMap& map, std::optional<uint64_t> imageBytes = std::nullopt);
  // Someone else may have changed the sidecar: the next write replaces it whole.
  void forget();

 private:
  Outcome replace(const TrackMap& map, const std::string& text);

  std::string imagePath_;
  int fd_ = -1;          // the sidecar written last, open for appending (not in the in-order form)
  std::string written_;  // its text
};

}  // namespace zel
