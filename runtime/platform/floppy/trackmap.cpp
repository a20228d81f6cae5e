#include "runtime/platform/floppy/trackmap.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/disklayout.h"
#include "base/littleendian.h"
#include "runtime/platform/hostio/atomicfile.h"

namespace zel {
namespace {

constexpr int kMaxSectorsPerTrack = 32;  // the width of a track's mask

struct StandardGeometry {
  uint64_t imageBytes;
  uint8_t sectorsPerTrack;
  uint8_t heads;
  uint8_t cylinders;
};

// The raw diskette images of the PC's formats, by size.
constexpr std::array<StandardGeometry, 7> kStandardGeometries = {{
    {163'840, 8, 1, 40},     // 160 KB
    {184'320, 9, 1, 40},     // 180 KB
    {327'680, 8, 2, 40},     // 320 KB
    {368'640, 9, 2, 40},     // 360 KB
    {737'280, 9, 2, 80},     // 720 KB
    {1'228'800, 15, 2, 80},  // 1.2 MB
    {1'474'560, 18, 2, 80},  // 1.44 MB
}};

// Sectors per track and heads from the boot sector's BPB when they are
// plausible; 9 and 2 otherwise.
std::pair<uint8_t, uint8_t> bpbGeometry(const std::string& imagePath) {
  std::array<unsigned char, kSectorBytes> boot{};
  std::ifstream file(imagePath, std::ios::binary);
  file.read(reinterpret_cast<char*>(boot.data()), boot.size());
  unsigned sectors = load16(boot.data() + bpb::kSectorsPerTrack);
  unsigned heads = load16(boot.data() + bpb::kHeads);
  if (!file || sectors == 0 || sectors > kMaxSectorsPerTrack || heads == 0 || heads > 2) return {9, 2};
  return {static_cast<uint8_t>(sectors), static_cast<uint8_t>(heads)};
}

}  // namespace

uint32_t TrackMap::fullMask() const {
  return sectorsPerTrack_ >= kMaxSectorsPerTrack ? 0xFFFFFFFFu : (1u << sectorsPerTrack_) - 1;
}

void TrackMap::startGeometry(uint8_t sectorsPerTrack, uint8_t heads, uint8_t cylinders) {
  sectorsPerTrack_ = std::min<uint8_t>(sectorsPerTrack, kMaxSectorsPerTrack);
  heads_ = heads;
  cylinders_ = cylinders;
  masks_.assign(size_t{heads} * cylinders, 0);
}

void TrackMap::setTrack(uint8_t cylinder, uint8_t head, uint32_t sectorMask) {
  if (cylinder < cylinders_ && head < heads_) masks_[size_t{cylinder} * heads_ + head] = sectorMask & fullMask();
}

uint64_t TrackMap::trackOffsetBytes(uint8_t cylinder, uint8_t head) const {
  return (uint64_t{cylinder} * heads_ + head) * sectorsPerTrack_ * kSectorBytes;
}

bool TrackMap::hasSector(uint64_t sector) const {
  if (sector >= sectorCount()) return false;
  return (masks_[sector / sectorsPerTrack_] >> (sector % sectorsPerTrack_)) & 1;
}

bool TrackMap::complete() const {
  return formatted() && std::all_of(masks_.begin(), masks_.end(), [this](uint32_t mask) { return mask == fullMask(); });
}

void TrackMap::coverFileLength(uint64_t imageBytes) {
  uint64_t kept = std::min(imageBytes / kSectorBytes, sectorCount());
  for (size_t track = 0; track < masks_.size(); ++track) {
    uint64_t first = track * sectorsPerTrack_;
    if (first >= kept) break;
    uint64_t count = std::min<uint64_t>(sectorsPerTrack_, kept - first);
    masks_[track] = count >= kMaxSectorsPerTrack ? 0xFFFFFFFFu : (1u << count) - 1;
  }
}

TrackMap TrackMap::fromSize(const std::string& imagePath, uint64_t imageBytes) {
  TrackMap map;
  uint64_t sectors = imageBytes / kSectorBytes;
  if (sectors == 0) return map;
  auto standard = std::find_if(kStandardGeometries.begin(), kStandardGeometries.end(),
                               [imageBytes](const StandardGeometry& g) { return g.imageBytes == imageBytes; });
  if (standard != kStandardGeometries.end()) {
    map.startGeometry(standard->sectorsPerTrack, standard->heads, standard->cylinders);
  } else {
    auto [sectorsPerTrack, heads] = bpbGeometry(imagePath);
    uint64_t cylinders = (sectors + uint64_t{sectorsPerTrack} * heads - 1) / (uint64_t{sectorsPerTrack} * heads);
    map.startGeometry(sectorsPerTrack, heads, static_cast<uint8_t>(std::min<uint64_t>(cylinders, 255)));
  }
  map.coverFileLength(imageBytes);
  return map;
}

std::optional<TrackMap> TrackMap::parse(const std::string& text, uint64_t imageBytes) {
  struct Track {
    unsigned cylinder = 0, head = 0;
    uint32_t mask = 0;
  };
  unsigned sectorsPerTrack = 0, heads = 0, cylinders = 0;
  bool toFileEnd = false;
  std::vector<Track> tracks;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line.substr(0, line.find('#')));
    std::string key;
    if (!(words >> key)) continue;
    Track track;
    if (key == "sectors_per_track")
      words >> sectorsPerTrack;
    else if (key == "heads")
      words >> heads;
    else if (key == "cylinders")
      words >> cylinders;
    else if (key == "track" && words >> track.cylinder >> track.head >> std::hex >> track.mask)
      tracks.push_back(track);
    else if (key == "formatted_to_file_end")
      toFileEnd = true;
    else
      return std::nullopt;
    if (!words) return std::nullopt;
  }
  if (sectorsPerTrack == 0 || sectorsPerTrack > kMaxSectorsPerTrack || heads == 0 || heads > 2 || cylinders == 0 ||
      cylinders > 255)
    return std::nullopt;
  TrackMap map;
  map.startGeometry(static_cast<uint8_t>(sectorsPerTrack), static_cast<uint8_t>(heads),
                    static_cast<uint8_t>(cylinders));
  if (toFileEnd) map.coverFileLength(imageBytes);
  for (const Track& track : tracks)
    map.setTrack(static_cast<uint8_t>(track.cylinder), static_cast<uint8_t>(track.head), track.mask);
  return map;
}

TrackMap TrackMap::load(const std::string& imagePath, uint64_t imageBytes) {
  std::ifstream sidecar(sidecarPath(imagePath));
  if (sidecar) {
    std::ostringstream text;
    text << sidecar.rdbuf();
    if (auto map = parse(text.str(), imageBytes)) return *map;
  }
  return fromSize(imagePath, imageBytes);
}

std::string TrackMap::geometryText() const {
  return "# Diskette layout of the image beside it: the tracks formatted so far.\nsectors_per_track " +
         std::to_string(sectorsPerTrack_) + "\nheads " + std::to_string(heads_) + "\ncylinders " +
         std::to_string(cylinders_) + "\n";
}

std::string TrackMap::text() const {
  std::string text = geometryText();
  for (size_t track = 0; track < masks_.size(); ++track) {
    if (masks_[track] == 0) continue;
    char mask[9];
    auto end = std::to_chars(mask, mask + sizeof mask, masks_[track], 16).ptr;
    text += "track " + std::to_string(track / heads_) + " " + std::to_string(track % heads_) + " " +
            std::string(mask, end) + "\n";
  }
  return text;
}

std::optional<size_t> TrackMap::formattedPrefix() const {
  auto firstNotWhole = std::find_if(masks_.begin(), masks_.end(), [this](uint32_t mask) { return mask != fullMask(); });
  if (!std::all_of(firstNotWhole, masks_.end(), [](uint32_t mask) { return mask == 0; })) return std::nullopt;
  return static_cast<size_t>(firstNotWhole - masks_.begin());
}

std::string TrackMap::inOrderText(uint64_t fileBytes) const {
  std::optional<size_t> tracks = formattedPrefix();
  if (!formatted() || !tracks || *tracks == 0) return {};
  uint64_t trackBytes = uint64_t{sectorsPerTrack_} * kSectorBytes;
  bool holdsAll = fileBytes == *tracks * trackBytes, holdsAllButLast = fileBytes == (*tracks - 1) * trackBytes;
  return holdsAll || holdsAllButLast ? geometryText() + "formatted_to_file_end\n" : std::string();
}

bool TrackMap::save(const std::string& imagePath) const { return save(imagePath, complete() ? "" : text()); }

bool TrackMap::save(const std::string& imagePath, const std::string& text) const {
  namespace fs = std::filesystem;
  std::string path = sidecarPath(imagePath);
  std::error_code error;
  if (text.empty()) {
    fs::remove(path, error);
    return !error;
  }
  // Not synced: neither is the image it describes. Old or new after a kill.
  return writeFileAtomically(path, text, {.sync = false}).ok();
}

TrackMapFile::~TrackMapFile() { forget(); }

void TrackMapFile::forget() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  written_.clear();
}

// The in-order form is written once, whole, and then left as it is while
// the format goes on; the file's length says the rest.
TrackMapFile::Outcome TrackMapFile::write(const TrackMap& map, std::optional<uint64_t> imageBytes) {
  std::string inOrder = !imageBytes || map.complete() ? std::string() : map.inOrderText(*imageBytes);
  if (!inOrder.empty()) {
    if (fd_ < 0 && inOrder == written_) return Outcome::Unchanged;
    forget();
    if (!map.save(imagePath_, inOrder)) return Outcome::Failed;
    written_ = std::move(inOrder);
    return Outcome::Written;
  }
  return replace(map, map.complete() ? std::string() : map.text());
}

// An append is one write of a line or two within the file's first pages: a
// kill comes before it or after it. Were it cut short all the same, the
// torn last line makes the whole file unreadable, and the image's size,
// which the format grows track by track, says what is formatted.
TrackMapFile::Outcome TrackMapFile::replace(const TrackMap& map, const std::string& text) {
  bool appends = fd_ >= 0 && !text.empty() && text.size() > written_.size() && text.starts_with(written_);
  struct stat named {
  }, open{};
  appends = appends && ::stat(TrackMap::sidecarPath(imagePath_).c_str(), &named) == 0 && ::fstat(fd_, &open) == 0 &&
            named.st_ino == open.st_ino && named.st_dev == open.st_dev &&
            open.st_size == static_cast<off_t>(written_.size());  // still the file written last, as it was left
  if (appends) {
    std::string_view added = std::string_view(text).substr(written_.size());
    ssize_t n = ::pwrite(fd_, added.data(), added.size(), static_cast<off_t>(written_.size()));
    if (n == static_cast<ssize_t>(added.size())) {
      written_ = text;
      return Outcome::Written;
    }
  }
  forget();
  if (!map.save(imagePath_, text)) return Outcome::Failed;
  if (text.empty()) return Outcome::Written;
  // The file just made is appended to from now on: opened without following
  // a link, and taken only when it is the regular file of that text.
  int fd = ::open(TrackMap::sidecarPath(imagePath_).c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
  struct stat info {};
  if (fd >= 0 && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size == static_cast<off_t>(text.size())) {
    fd_ = fd;
    written_ = text;
  } else if (fd >= 0) {
    ::close(fd);
  }
  return Outcome::Written;
}

}  // namespace zel
