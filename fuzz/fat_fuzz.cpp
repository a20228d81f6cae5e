// Mounts a mutated image from memory, lists every directory, reads every
// file, then changes the volume and walks it again. Any crash, hang or
// sanitizer report is a driver fault: corrupt images must give DOS errors.
#include <cstdint>
#include <memory>
#include <vector>

#include "runtime/platform/volume/fat/fatvolume.h"

namespace {

using namespace zel;

constexpr int kMaxDepth = 6;

FcbName name(const char (&text)[12]) {
  FcbName out{};
  for (size_t i = 0; i < out.size(); ++i) out[i] = text[i];
  return out;
}

void readAll(FatVolume& volume, const VolumePath& path) {
  auto file = volume.open(path, OpenAccess::Read);
  if (!file.ok()) return;
  std::vector<uint8_t> buffer(4096);
  for (;;) {
    auto n = file.value->read(buffer);
    if (!n.ok() || n.value == 0) return;
  }
}

void walk(FatVolume& volume, VolumePath& dir, int depth) {
  auto list = volume.listDirectory(dir);
  if (!list.ok()) return;
  for (const DirEntry& entry : list.value) {
    if (entry.attributes & attr::kVolumeLabel) continue;
    dir.push_back(entry.name);
    volume.stat(dir);
    if (!(entry.attributes & attr::kDirectory)) {
      readAll(volume, dir);
    } else if (depth < kMaxDepth) {
      walk(volume, dir, depth + 1);
    }
    dir.pop_back();
  }
}

void change(FatVolume& volume) {
  std::vector<uint8_t> data(3000, 0x5A);
  VolumePath file{name("FUZZ    TXT")};
  if (auto created = volume.create(file, 0); created.ok()) {
    created.value->write(data);
    created.value->seek(1000);
    created.value->write({});
    created.value->close();
  }
  VolumePath dir{name("FUZZDIR    ")};
  volume.makeDirectory(dir);
  VolumePath inner{dir[0], name("INNER   BIN")};
  if (auto created = volume.create(inner, 0); created.ok()) created.value->write(data);
  volume.rename(file, {name("RENAMED TXT")});
  volume.setLabel(name("FUZZLABEL  "), attr::kVolumeLabel);
  volume.remove({name("RENAMED TXT")});
  volume.diskFree();
  volume.flush();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto device = std::make_unique<MemoryDevice>(std::vector<uint8_t>(data, data + size));
  auto mounted = FatVolume::mount(std::move(device), [] { return std::pair<uint16_t, uint16_t>{0, 0x21}; });
  if (!mounted.ok()) return 0;
  FatVolume& volume = *mounted.value;
  VolumePath root;
  volume.label();
  walk(volume, root, 0);
  change(volume);
  volume.invalidate();
  walk(volume, root, 0);
  return 0;
}
