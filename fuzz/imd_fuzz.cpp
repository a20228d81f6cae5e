// libFuzzer target for the ImageDisk reader: any bytes either read as an
// archive or are refused with a reason; an archive read writes back to a
// file that reads as the same archive.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "runtime/platform/floppy/imdfile.h"

namespace {

bool same(const zel::DisketteArchive& a, const zel::DisketteArchive& b) {
  if (a.comment != b.comment || a.tracks.size() != b.tracks.size()) return false;
  for (size_t t = 0; t < a.tracks.size(); ++t) {
    const auto &x = a.tracks[t], &y = b.tracks[t];
    if (x.mode != y.mode || x.cylinder != y.cylinder || x.head != y.head || x.sectors.size() != y.sectors.size())
      return false;
    for (size_t s = 0; s < x.sectors.size(); ++s) {
      const auto &p = x.sectors[s], &q = y.sectors[s];
      if (p.cylinder != q.cylinder || p.head != q.head || p.sector != q.sector || p.sizeCode != q.sizeCode ||
          p.state != q.state || p.data != q.data)
        return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zel::DisketteArchive archive;
  std::string why;
  if (!zel::readImageDisk(std::span(data, size), archive, why)) {
    if (why.empty()) std::abort();  // a refusal always says why
    return 0;
  }
  std::vector<uint8_t> written =
      zel::writeImageDisk(archive, {.compress = true, .stamp = "01/01/2000 00:00:00", .header = {}});
  zel::DisketteArchive back;
  if (!zel::readImageDisk(written, back, why) || !same(archive, back)) std::abort();
  return 0;
}
