// Every program that writes diskettes, with the diskette taken out (or
// swapped for another) between any two keys: the diskette that left the
// drive holds exactly what it held when it left, which is what a run whose
// keys end at that moment leaves on it, and the diskette put in its place
// gets nothing that was meant for the first one. Each case runs on raw
// images and on ImageDisk files, which the tests' own reader turns into raw
// images to compare and judge.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "tests/programs/diskette.h"
#include "tests/support/imdjudge.h"
#include "tests/support/testpc.h"

namespace zel {
namespace {

namespace fs = std::filesystem;

struct Case {
  friend void PrintTo(const Case& c, std::ostream* out) { *out << c.program; }
  const char* program;
  std::vector<std::string> keys;
  char drive;             // the drive the program writes
  bool formattedFixture;  // a diskette with files, else a new (empty) image
};

const Case kCases[] = {
    {"fmt360", {"a", "s", "{Esc}"}, 'A', false},
    {"fmt360", {"a", "q", "{Esc}"}, 'A', true},
    {"fmtddhd", {"a", "h", "s", "{Esc}"}, 'A', false},
    {"fmtddhd", {"a", "d", "q", "{Esc}"}, 'A', true},
    {"autofmt", {"{Enter}", "{Esc}"}, 'A', false},
    {"dskcopy", {"a", "b", "{Enter}", "n"}, 'B', true},
    {"fmtcopy", {"a", "b", "{Enter}", "n"}, 'B', false},
    {"eraseall", {"a", "n"}, 'A', true},
    {"vollabel", {"a", "N", "E", "W", "{Enter}", "{Esc}"}, 'A', true},
    {"filecm", {"b", "source.txt{Enter}", "a", "out.txt{Enter}"}, 'A', true},
    {"txtconv", {"b", "source.txt{Enter}", "a", "out.txt{Enter}"}, 'A', true},
    {"bkdir", {"{Enter}", "b", "a", "y", "{Enter}", "{Enter}", "n", "a", "n"}, 'A', true},
};

enum class Kind { Raw, ImageDisk };

// What a diskette file holds: its bytes, but for an ImageDisk file's header
// line, which tells when the file was made.
std::string content(const fs::path& path) {
  std::string bytes = test::fileBytes(path);
  if (!test::isImageDiskFile(path)) return bytes;
  return bytes.substr(std::min(bytes.find('\n'), bytes.size()));
}

// The diskette at `path` as a raw image that fsck.fat judges: itself, or
// the tests' own reader's raw image of an ImageDisk file.
fs::path judgedImage(const fs::path& path) {
  if (!test::isImageDiskFile(path)) return path;
  fs::path raw = path.string() + ".raw";
  std::string refused = test::imdToRaw(path, raw);
  EXPECT_EQ(refused, "");
  return raw;
}

// A run of one case in a folder of its own: the source diskette in the
// drive the program does not write, the target in the one it writes.
class CaseRun {
 public:
  CaseRun(const Case& c, Kind kind) : case_(c), kind_(kind) {
    source_.addFile("SOURCE.TXT", std::string(3000, 's'));
    target_.addFile("KEEP.TXT", std::string(7000, 'k'));
    target_.addDirectory("SUB");
    target_.addFile("SUB/DEEP.TXT", "deep");
    place(target_.image(), targetPath());
    if (!c.formattedFixture) fs::resize_file(targetPath(), 0);
    place(target_.image(), otherPath());
  }
  // A run on copies of `original`'s diskettes as they are now.
  CaseRun(const Case& c, const CaseRun& original) : CaseRun(c, original.kind_) {
    for (const fs::path& image : {targetPath(), otherPath()})
      fs::copy_file(original.folder_.path() / image.filename(), image, fs::copy_options::overwrite_existing);
    fs::copy_file(original.source_.image(), source_.image(), fs::copy_options::overwrite_existing);
  }
  const char* extension() const { return kind_ == Kind::Raw ? ".img" : ".imd"; }
  fs::path targetPath() const { return folder_.path() / (std::string("target") + extension()); }
  fs::path otherPath() const { return folder_.path() / (std::string("other") + extension()); }

  test::RunResult run(const std::string& script) const {
    char sourceDrive = case_.drive == 'A' ? 'B' : 'A';
    std::string drives = std::string(" --drive ") + case_.drive + "=" + targetPath().string() + " --drive " +
                         sourceDrive + "=" + source_.image().string();
    return test::runZelut("--pc " + (folder_.path() / "pc").string() + " --clock \"2003-04-05 06:07:08\"" + drives +
                          " --keys '" + script + "' " + case_.program);
  }

 private:
  // The raw image `raw` as a diskette of this run's kind at `path`.
  void place(const fs::path& raw, const fs::path& path) const {
    if (kind_ == Kind::Raw) {
      fs::copy_file(raw, path);
      return;
    }
    test::CommandOutput made = test::convertDiskette(raw, path);
    if (made.status != 0) throw std::runtime_error("cannot make " + path.string() + ": " + made.errors);
  }

  const Case& case_;
  Kind kind_;
  test::TempDir folder_;
  test::Diskette source_;
  test::Diskette target_;
};

std::string joined(const std::vector<std::string>& keys, size_t from, size_t to) {
  std::string text;
  for (size_t index = from; index < to && index < keys.size(); ++index) text += keys[index];
  return text;
}

enum class Change { Eject, Swap };

void attack(const Case& c, Kind kind, size_t at, Change change) {
  SCOPED_TRACE(std::string(c.program) + " " + joined(c.keys, 0, c.keys.size()) + ", change before key " +
               std::to_string(at) + (change == Change::Eject ? " (eject)" : " (swap)") +
               (kind == Kind::Raw ? "" : " on ImageDisk files"));
  CaseRun reference(c, kind);
  CaseRun attacked(c, reference);
  test::RunResult stopped = reference.run(joined(c.keys, 0, at));
  ASSERT_TRUE(stopped.status == 0 || stopped.status == 3) << stopped.errors;
  std::string expected = content(reference.targetPath());
  if (test::isImageDiskFile(reference.targetPath())) judgedImage(reference.targetPath());  // a valid file

  std::string other = content(attacked.otherPath());
  std::string action = change == Change::Eject
                           ? std::string("{eject ") + c.drive + ":}"
                           : std::string("{insert ") + c.drive + ": " + attacked.otherPath().string() + "}";
  test::RunResult run = attacked.run(joined(c.keys, 0, at) + action + joined(c.keys, at, c.keys.size()));
  ASSERT_TRUE(run.status == 0 || run.status == 3) << "the program ends on its own\n" << run.errors << run.screen;
  EXPECT_TRUE(content(attacked.targetPath()) == expected) << "the diskette that left was written\n" << run.screen;
  if (change == Change::Swap) {
    // Whatever went onto the other diskette was done to it while it was in
    // the drive: it is either as it was or a sound file system.
    std::string now = content(attacked.otherPath());
    if (now != other) {
      std::string report = test::shellOutput("fsck.fat -n '" + judgedImage(attacked.otherPath()).string() + "'");
      EXPECT_EQ(report.find("Cluster"), std::string::npos) << report;
    }
  }
}

class MediaChangeTest : public ::testing::TestWithParam<std::tuple<Case, Kind>> {
 protected:
  void SetUp() override {
    ZEL_REQUIRE_FAT_JUDGES();
    ZEL_REQUIRE_JUDGES("python3");
  }
};

TEST_P(MediaChangeTest, TheDisketteThatLeftTheDriveIsNeverWrittenAgain) {
  const auto& [c, kind] = GetParam();
  for (size_t at = 1; at < c.keys.size(); ++at) {
    attack(c, kind, at, Change::Eject);
    attack(c, kind, at, Change::Swap);
  }
}

INSTANTIATE_TEST_SUITE_P(WritingPrograms, MediaChangeTest,
                         ::testing::Combine(::testing::ValuesIn(kCases), ::testing::Values(Kind::Raw, Kind::ImageDisk)),
                         [](const ::testing::TestParamInfo<std::tuple<Case, Kind>>& info) {
                           const Case& c = std::get<0>(info.param);
                           bool raw = std::get<1>(info.param) == Kind::Raw;
                           return std::string(c.program) + "_" + std::to_string(info.index / 2) + (raw ? "" : "_imd");
                         });

}  // namespace
}  // namespace zel
