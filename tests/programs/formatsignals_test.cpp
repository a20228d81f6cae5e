// A headless format stopped by a signal (SIGTERM, SIGHUP, SIGINT, SIGKILL)
// at many moments: the track map beside the image is never behind what the
// image holds. Each stopped image is judged by its bytes: a track that holds
// the format's fill byte throughout was laid down, and the track map must
// list it; the map may be ahead of the bytes by the one track in progress.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/imdjudge.h"
#include "tests/support/judges.h"
#include "tests/support/testpc.h"

namespace zel {
namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr char kFillByte = '\xF6';
constexpr size_t kSectorBytes = 512;

struct Format {
  const char* program;
  const char* script;
  int sectorsPerTrack;
  int cylinders;
};
void PrintTo(const Format& format, std::ostream* out) { *out << format.program << " " << format.script; }

// The track map as the text beside the image says it, read here on its own
// terms: the geometry and, by (cylinder, head), the mask of sectors; with
// "formatted_to_file_end", every track the image file holds whole is listed
// whole.
struct ListedTracks {
  int sectorsPerTrack = 0, heads = 0, cylinders = 0;
  std::map<std::pair<int, int>, unsigned long> masks;
};

void listTracksHeld(ListedTracks& listed, uintmax_t imageBytes) {
  if (listed.sectorsPerTrack <= 0 || listed.heads <= 0) return;
  uintmax_t trackBytes = uintmax_t(listed.sectorsPerTrack) * kSectorBytes;
  for (uintmax_t track = 0; track < imageBytes / trackBytes; ++track)
    listed.masks[{int(track / listed.heads), int(track % listed.heads)}] = (1ul << listed.sectorsPerTrack) - 1;
}

ListedTracks readTrackMap(const fs::path& sidecar, const fs::path& image) {
  ListedTracks listed;
  bool toFileEnd = false;
  std::ifstream file(sidecar);
  for (std::string line; std::getline(file, line);) {
    std::istringstream words(line.substr(0, line.find('#')));
    std::string key;
    words >> key;
    if (key == "sectors_per_track") words >> listed.sectorsPerTrack;
    if (key == "heads") words >> listed.heads;
    if (key == "cylinders") words >> listed.cylinders;
    if (key == "formatted_to_file_end") toFileEnd = true;
    if (key == "track") {
      int cylinder = 0, head = 0;
      unsigned long mask = 0;
      words >> cylinder >> head >> std::hex >> mask;
      listed.masks[{cylinder, head}] = mask;
    }
  }
  if (toFileEnd) listTracksHeld(listed, fs::file_size(image));
  return listed;
}

struct Verdict {
  bool partial = false;  // a track map was beside the image: stopped in the middle
  std::string problems;
};

// Judges a stopped format's image against its track map. Without a map the
// file's length says what is formatted, which the bytes cannot contradict.
Verdict judge(const fs::path& image, const Format& format) {
  Verdict verdict;
  fs::path sidecar = image.string() + ".tracks";
  if (!fs::exists(sidecar)) return verdict;
  verdict.partial = true;
  ListedTracks listed = readTrackMap(sidecar, image);
  if (listed.sectorsPerTrack != format.sectorsPerTrack || listed.heads != 2 || listed.cylinders != format.cylinders) {
    verdict.problems = "the track map's geometry is not the format's\n";
    return verdict;
  }
  std::string bytes = test::fileBytes(image);
  size_t trackBytes = size_t(format.sectorsPerTrack) * kSectorBytes;
  unsigned long full = (1ul << format.sectorsPerTrack) - 1;
  int ahead = 0;
  for (int track = 0; track < format.cylinders * 2; ++track) {
    std::pair<int, int> at{track / 2, track % 2};
    bool laidDown = bytes.size() >= (track + 1) * trackBytes &&
                    bytes.find_first_not_of(kFillByte, track * trackBytes) >= (track + 1) * trackBytes;
    bool isListed = listed.masks.count(at) && listed.masks[at] == full;
    if (laidDown && !isListed)
      verdict.problems += "track " + std::to_string(at.first) + " " + std::to_string(at.second) +
                          " holds the fill byte but the track map does not list it\n";
    ahead += isListed && !laidDown;
  }
  if (ahead > 1) verdict.problems += "the track map lists " + std::to_string(ahead) + " tracks not laid down\n";
  return verdict;
}

// The hidden temporary track maps beside the image: a kill in the middle of
// writing one leaves it, and the next format clears it, so at most one
// stays.
std::string litter(const fs::path& folder) {
  int left = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder))
    left += entry.path().filename().string().rfind(".new.img.tracks.", 0) == 0;
  return left > 1 ? std::to_string(left) + " temporary track maps left beside the image\n" : "";
}

// `zelut run` of the format on a new image (made empty when missing), stopped by `sig` after `delay`
// (or left to end when there is none); returns when it has ended.
void runFormat(const fs::path& pc, const fs::path& image, const Format& format, int sig, Clock::duration delay) {
  if (!fs::exists(image)) std::ofstream{image};  // a new diskette: an empty file
  std::string zelut = std::string(ZELUT_BIN_DIR) + "/zelut";
  std::vector<std::string> arguments = {
      "zelut", "run", "--pc", pc.string(), "--drive", "A=" + image.string(), "--keys", format.script, format.program};
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t child = ::fork();
  if (child == 0) {
    ::setsid();
    int null = ::open("/dev/null", O_RDWR);
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) ::dup2(null, fd);
    ::execv(zelut.c_str(), argv.data());
    ::_exit(127);
  }
  if (sig != 0) {
    std::this_thread::sleep_for(delay);
    ::kill(child, sig);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
}

class FormatSignals : public ::testing::TestWithParam<Format> {};

TEST_P(FormatSignals, TheTrackMapIsNeverBehindTheImage) {
  const Format& format = GetParam();
  test::TempDir work;
  fs::path pc = work.path() / "pc", image = work.path() / "new.img";
  // How long a whole format takes here, on the PC made by a first one: the
  // moments spread over it.
  runFormat(pc, image, format, 0, {});
  fs::remove(image);
  Clock::time_point start = Clock::now();
  runFormat(pc, image, format, 0, {});
  Clock::duration whole = Clock::now() - start;
  ASSERT_EQ(fs::file_size(image), size_t(format.sectorsPerTrack) * 512 * 2 * format.cylinders);
  ASSERT_FALSE(fs::exists(image.string() + ".tracks"));

  // The format is a part of the run only: the moments are spread anew, up
  // to three times, until a few of them have come in its middle.
  constexpr int kMoments = 16;
  const int signals[] = {SIGTERM, SIGHUP, SIGINT, SIGKILL};
  int partial = 0;
  for (int sweep = 0; sweep < 3 && partial < 4; ++sweep) {
    for (int sig : signals) {
      for (int moment = 1; moment <= kMoments; ++moment) {
        fs::remove(image);
        fs::remove(image.string() + ".tracks");
        Clock::duration delay = whole * (moment * 3 - sweep) / (kMoments * 3 + 1);
        runFormat(pc, image, format, sig, delay);
        Verdict verdict = judge(image, format);
        verdict.problems += litter(work.path());
        partial += verdict.partial;
        EXPECT_EQ(verdict.problems, "") << "signal " << sig << " after "
                                        << std::chrono::duration_cast<std::chrono::microseconds>(delay).count()
                                        << " us";
      }
    }
  }
  RecordProperty("stopped in the middle", partial);
  EXPECT_GT(partial, 0) << "no signal came while the format ran";
}

INSTANTIATE_TEST_SUITE_P(Formats, FormatSignals,
                         ::testing::Values(Format{"fmt360", "as{Esc}", 9, 40}, Format{"fmtddhd", "ahs{Esc}", 15, 80}),
                         [](const ::testing::TestParamInfo<Format>& info) { return std::string(info.param.program); });

// The same on an ImageDisk file, which needs no track map: whatever stops
// the format, the file is a valid ImageDisk file (or still the empty new
// diskette), whose tracks are those laid down.
TEST(FormatSignalsOnImageDisk, EveryStoppedFileIsAValidImageDiskFile) {
  ZEL_REQUIRE_JUDGES("python3");
  const Format format{"fmt360", "as{Esc}", 9, 40};
  test::TempDir work;
  fs::path pc = work.path() / "pc", image = work.path() / "new.imd";
  runFormat(pc, image, format, 0, {});
  fs::remove(image);
  Clock::time_point start = Clock::now();
  runFormat(pc, image, format, 0, {});
  Clock::duration whole = Clock::now() - start;
  ASSERT_EQ(test::imdToRaw(image, work.path() / "whole.img"), "");
  ASSERT_EQ(fs::file_size(work.path() / "whole.img"), 368'640u);
  constexpr int kMoments = 10;
  int partial = 0;
  for (int sig : {SIGTERM, SIGKILL}) {
    for (int moment = 1; moment <= kMoments; ++moment) {
      fs::remove(image);
      Clock::duration delay = whole * moment / (kMoments + 1);
      runFormat(pc, image, format, sig, delay);
      if (fs::file_size(image) == 0) continue;
      std::string refused = test::imdToRaw(image, work.path() / "stopped.img");
      EXPECT_EQ(refused, "") << "signal " << sig << " after "
                             << std::chrono::duration_cast<std::chrono::microseconds>(delay).count() << " us";
      partial += refused.empty() && fs::file_size(work.path() / "stopped.img") == 368'640u &&
                 test::fileBytes(work.path() / "stopped.img") != test::fileBytes(work.path() / "whole.img");
    }
  }
  int left = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(work.path()))
    left += entry.path().filename().string().rfind(".new.imd.", 0) == 0;
  EXPECT_LE(left, 1) << "temporary files left beside the image";
  RecordProperty("stopped in the middle", partial);
  EXPECT_GT(partial, 0) << "no signal came while the format ran";
}

}  // namespace
}  // namespace zel
