// A kill -9 at any write of any FAT update leaves lost clusters at worst:
// the driver runs a workload of every kind of update in a child process,
// killed before its 1st, 2nd, ... write by the test hook of blockdevice.h,
// and each image left behind is judged by fsck.fat (tests/support/killpoints.h).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>

#include "tests/support/killpoints.h"
#include "tests/unit/fat/fattestutil.h"

namespace zel::fattest {
namespace {

constexpr size_t kBigChunk = 16384;

// Every kind of FAT update, on a nearly full, fragmented 360 KB image; false
// at the first failure. Each step needs the order of its writes: deletes,
// creates in a growing directory, a chain grown while its entry holds it, a
// truncation, a create over an old file, renames within and across
// directories, a directory made, the label set, and a file that fills the
// disk (past cluster 341, whose FAT12 entry straddles the two FAT sectors).
bool workload(FatVolume& volume) {
  auto writeIn = [&](const std::string& path, size_t size, size_t piece, uint32_t seed) {
    auto file = volume.create(vpath(path), 0);
    if (!file.ok()) return false;
    std::vector<uint8_t> bytes = pattern(size, seed);
    for (size_t at = 0; at < size; at += piece) {
      size_t n = std::min(piece, size - at);
      auto written = file.value->write(std::span<const uint8_t>(bytes.data() + at, n));
      if (!written.ok() || written.value != n) return false;
    }
    return file.value->close().ok();
  };
  for (int i = 0; i < 12; i += 2) {
    char name[16];
    std::snprintf(name, sizeof name, "FILL%02d.DAT", i);
    if (!volume.remove(vpath(name)).ok()) return false;
  }
  if (!writeIn("NEW1.DAT", 5000, 700, 1)) return false;
  {
    auto keep = volume.open(vpath("KEEP.DAT"), OpenAccess::ReadWrite);
    if (!keep.ok() || !keep.value->seek(keep.value->sizeBytes()).ok()) return false;
    std::vector<uint8_t> more = pattern(3000, 2);
    for (size_t at = 0; at < more.size(); at += 1000) {
      if (!keep.value->write(std::span<const uint8_t>(more.data() + at, 1000)).ok()) return false;
    }
    if (!keep.value->close().ok()) return false;
  }
  {
    auto keep = volume.open(vpath("KEEP.DAT"), OpenAccess::ReadWrite);
    if (!keep.ok() || !keep.value->seek(1500).ok()) return false;
    if (!keep.value->write({}).ok() || !keep.value->close().ok()) return false;
  }
  if (!writeIn("OLD.DAT", 2000, 2000, 3)) return false;
  if (!volume.makeDirectory(vpath("NEWDIR")).ok()) return false;
  for (int i = 0; i < 40; ++i) {
    char name[24];
    std::snprintf(name, sizeof name, "NEWDIR/F%02d.TXT", i);
    if (!writeIn(name, 100 + 37 * i, 512, 10 + i)) return false;
  }
  if (!volume.rename(vpath("NEW1.DAT"), vpath("NEWDIR/MOVED.DAT")).ok()) return false;
  if (!volume.rename(vpath("OLD.DAT"), vpath("OLD2.DAT")).ok()) return false;
  if (!volume.setLabel(fcbLabel("KILLTEST"), attr::kArchive).ok()) return false;
  for (int i = 0; i < 40; i += 2) {
    char name[24];
    std::snprintf(name, sizeof name, "NEWDIR/F%02d.TXT", i);
    if (!volume.remove(vpath(name)).ok()) return false;
  }
  auto big = volume.create(vpath("BIG.DAT"), 0);
  if (!big.ok()) return false;
  std::vector<uint8_t> chunk = pattern(kBigChunk, 4);
  for (;;) {
    auto written = big.value->write(chunk);
    if (!written.ok()) return false;
    if (written.value < chunk.size()) break;  // the disk is full
  }
  return big.value->close().ok();
}

using Workload = std::function<bool(FatVolume&)>;

// Runs `work` in a child killed before its `n`-th write: "killed", "done"
// (it ended first) or "failed" (the workload itself failed).
std::string runKilled(const fs::path& image, uint64_t n, const Workload& work) {
  pid_t child = ::fork();
  if (child == 0) {
    testhook::killBeforeWrite(n);
    auto device = ImageFileDevice::open(image.string(), false);
    if (!device.ok()) ::_exit(2);
    auto volume = FatVolume::mount(std::move(device.value), fixedClock());
    if (!volume.ok()) ::_exit(2);
    bool done = work(*volume.value);
    volume.value.reset();
    ::_exit(done ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) return "killed";
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? "done" : "failed";
}

struct Sweep {
  int killed = 0;
  std::string failures;  // the damage found, by kill point
  fs::path finished;     // the image of the first run that was not killed
};

// Runs `work` on copies of `image` killed before its 1st, 2nd, ... write,
// eight at a time (each a worker that runs the killed child, judges the
// image and leaves its verdict in a file), until a run is not killed.
Sweep sweepKills(const fs::path& image, const Workload& work, const TempDir& dir) {
  constexpr int kParallel = 8;
  Sweep sweep;
  for (int batch = 1; sweep.finished.empty() && batch < 5000; batch += kParallel) {
    std::vector<pid_t> workers;
    for (int n = batch; n < batch + kParallel; ++n) {
      fs::path copy = dir / ("kill" + std::to_string(n) + ".img");
      fs::copy_file(image, copy, fs::copy_options::overwrite_existing);
      pid_t worker = ::fork();
      if (worker == 0) {
        std::string verdict = runKilled(copy, n, work);
        if (verdict == "killed") verdict += "\n" + killpoints::judgeImage(copy, true);
        std::ofstream(dir / ("verdict" + std::to_string(n))) << verdict;
        ::_exit(0);
      }
      workers.push_back(worker);
    }
    for (pid_t worker : workers) ::waitpid(worker, nullptr, 0);
    for (int n = batch; n < batch + kParallel; ++n) {
      fs::path copy = dir / ("kill" + std::to_string(n) + ".img");
      std::string verdict = killpoints::readAll(dir / ("verdict" + std::to_string(n)));
      if (verdict.rfind("killed\n", 0) == 0) {
        ++sweep.killed;
        if (verdict.size() > 7)
          sweep.failures += "killed before write " + std::to_string(n) + ":\n" + verdict.substr(7);
        fs::remove(copy);
      } else if (sweep.finished.empty()) {
        EXPECT_EQ(verdict, "done") << "the workload itself, not killed, at " << n;
        sweep.finished = copy;
      }
    }
  }
  return sweep;
}

TEST(KillPoints, EveryUpdateLeavesLostClustersAtWorst) {
  ZEL_REQUIRE_FAT_JUDGES();
  TempDir dir;
  fs::path image = dir / "start.img";
  makeImage(image, 360);
  // KEEP.DAT and OLD.DAT, then fillers up to about 300 of the 354
  // clusters; the workload deletes every other one of the first dozen.
  writeHostFile(dir / "keep", pattern(4000, 20));
  writeHostFile(dir / "old", pattern(6000, 21));
  std::string copy = "mcopy -i " + quoted(image) + " " + quoted(dir / "keep") + " ::KEEP.DAT && mcopy -i " +
                     quoted(image) + " " + quoted(dir / "old") + " ::OLD.DAT";
  for (int i = 0; i < 70; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "FILL%02d.DAT", i);
    writeHostFile(dir / name, pattern(1000 + 97 * (i % 40), 30 + i));
    copy += " && mcopy -i " + quoted(image) + " " + quoted(dir / name) + " ::" + name;
  }
  RunResult filled = mtools(copy);
  ASSERT_EQ(filled.exitCode, 0) << filled.output;
  ASSERT_TRUE(fsckClean(image));

  Sweep sweep = sweepKills(image, workload, dir);
  std::printf("the workload killed before each of its %d writes\n", sweep.killed);
  EXPECT_GE(sweep.killed, 250);
  EXPECT_EQ(sweep.failures, "");
  ASSERT_FALSE(sweep.finished.empty());
  EXPECT_TRUE(fsckClean(sweep.finished));
  EXPECT_EQ(mcopyOut(sweep.finished, "NEWDIR/MOVED.DAT", dir), pattern(5000, 1));
  std::vector<uint8_t> keep = pattern(4000, 20);
  keep.resize(1500);
  EXPECT_EQ(mcopyOut(sweep.finished, "KEEP.DAT", dir), keep);
  EXPECT_EQ(mcopyOut(sweep.finished, "OLD2.DAT", dir), pattern(2000, 3));
  EXPECT_EQ(mcopyOut(sweep.finished, "NEWDIR/F39.TXT", dir), pattern(100 + 37 * 39, 49));
}

// The FAT12 entry of cluster 341 lies across the two sectors of a 360 KB
// diskette's FAT: half written, it would read as a reserved value or a link
// to a stray cluster. A file that ends at 341 grows by a cluster, is cut back
// and deleted, each change of 341's entry killed at every write.
TEST(KillPoints, AFat12EntryAcrossTwoSectorsIsNeverHalfWritten) {
  ZEL_REQUIRE_FAT_JUDGES();
  TempDir dir;
  fs::path image = dir / "start.img";
  makeImage(image, 360);
  constexpr uint32_t kEdge = 341, kClusterBytes = 1024;
  {
    auto volume = mountImage(image);
    ASSERT_TRUE(volume);
    // Clusters 2 to 341 on an empty disk.
    ASSERT_TRUE(writeWhole(*volume, "EDGE.DAT", pattern((kEdge - 1) * kClusterBytes, 5)).ok());
  }
  std::vector<uint8_t> bytes = readHostFile(image);
  size_t at = 512 + kEdge * 3 / 2;
  ASSERT_EQ(at % 512, 511u) << "the entry straddles the FAT's sectors";
  ASSERT_EQ((bytes[at] | bytes[at + 1] << 8) >> 4, 0xFFF) << "EDGE.DAT ends at cluster 341";

  Workload edge = [](FatVolume& volume) {
    auto file = volume.open(vpath("EDGE.DAT"), OpenAccess::ReadWrite);
    if (!file.ok() || !file.value->seek(file.value->sizeBytes()).ok()) return false;
    if (!file.value->write(pattern(kClusterBytes, 6)).ok() || !file.value->close().ok()) return false;
    file = volume.open(vpath("EDGE.DAT"), OpenAccess::ReadWrite);
    if (!file.ok() || !file.value->seek((kEdge - 1) * kClusterBytes).ok()) return false;
    if (!file.value->write({}).ok() || !file.value->close().ok()) return false;
    return volume.remove(vpath("EDGE.DAT")).ok();
  };
  Sweep sweep = sweepKills(image, edge, dir);
  EXPECT_GE(sweep.killed, 10);
  EXPECT_EQ(sweep.failures, "");
  ASSERT_FALSE(sweep.finished.empty());
  EXPECT_TRUE(fsckClean(sweep.finished));
}

}  // namespace
}  // namespace zel::fattest
