// Each program against its peer, whole processes: the two run alternately
// in one sitting (the one that goes first changes every pair), each timed
// from spawn to exit with fresh outputs made before it, and the table gives
// the median of each side and the median of the per-pair ratios against
// the goal. One warm-up pair before the sitting also checks that both did
// the work. The size rows install the build (stripped) into a temporary
// prefix and make its Debian package.
//
//   peers_bench [--pairs N] [--rows keyval,fmt360,...] [--zelut PATH] [--list]
//
// --zelut runs PATH in place of the build's zelut for our side (a wrapper
// that profiles it, for one).
// Exits 1 when a row could not be measured (its line says why).
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "bench/processes.h"

namespace {

using zel::bench::runToEnd;
using zel::bench::runWithFiles;

namespace fs = std::filesystem;

const fs::path kFolder = fs::temp_directory_path() / "zelut-peers-bench";
std::string kZelut = std::string(ZELUT_BIN_DIR) + "/zelut";
constexpr int kRanOut = 3;  // zelut run's status when the key script ends before the program

// One process to time: its command line, its redirections (empty input:
// none) and the exit status that says it did its work.
struct Command {
  Command(std::vector<std::string> argv, int status = 0, std::string input = "", std::string output = "/dev/null")
      : argv(std::move(argv)), status(status), input(std::move(input)), output(std::move(output)) {}
  std::vector<std::string> argv;
  int status;
  std::string input;
  std::string output;
};

// A row of the table: our program against its peer. `prepare` makes the
// fixtures once (false: a tool is missing); `fresh` runs untimed ahead of
// every run of either side; `checkOurs` and `checkPeer` judge the warm-up
// runs' results (empty: right, else what is wrong).
struct PeerRow {
  PeerRow(std::string name, std::string work, double goal, std::function<bool()> prepare, Command ours, Command peer)
      : name(std::move(name)),
        work(std::move(work)),
        goal(goal),
        prepare(std::move(prepare)),
        ours(std::move(ours)),
        peer(std::move(peer)) {}
  std::string name;
  std::string work;
  double goal;
  std::function<bool()> prepare;
  Command ours, peer;
  std::function<void()> fresh = [] {};
  std::function<std::string()> checkOurs = [] { return std::string(); };
  std::function<std::string()> checkPeer = [] { return std::string(); };
};

bool shell(const std::string& command) { return std::system(command.c_str()) == 0; }

bool sameFiles(const fs::path& a, const fs::path& b) { return runToEnd({"cmp", "-s", a.string(), b.string()}) == 0; }

std::string judgedClean(const fs::path& image) {
  return runToEnd({"fsck.fat", "-n", image.string()}) == 0 ? "" : "fsck.fat finds faults in " + image.string();
}

std::string readable360(const fs::path& image) {
  if (!fs::exists(image) || fs::file_size(image) != 368'640) return image.string() + " is not 360 KB";
  return runToEnd({"mdir", "-i", image.string(), "::"}) == 0 ? "" : "mdir cannot read " + image.string();
}

std::string nonEmpty(const fs::path& file) {
  return fs::exists(file) && fs::file_size(file) > 0 ? "" : file.string() + " is missing or empty";
}

void writePattern(const fs::path& path, size_t count) {
  std::string bytes(count, '\0');
  unsigned seed = 17;
  for (char& byte : bytes) byte = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 16);
  std::ofstream(path, std::ios::binary) << bytes;
}

// F0000.EXT and on: the fixtures' numbered files.
std::string fileName(int index, const char* extension) {
  char name[16];
  std::snprintf(name, sizeof name, "F%04d.%s", index, extension);
  return name;
}

void copyOver(const fs::path& from, const fs::path& to) {
  fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

std::vector<std::string> zelutRun(const fs::path& folder, const std::vector<std::string>& drives,
                                  const std::string& keys, const std::string& program) {
  std::vector<std::string> argv = {kZelut, "run", "--pc", (folder / "pc").string()};
  for (const std::string& drive : drives) argv.insert(argv.end(), {"--drive", drive});
  argv.insert(argv.end(), {"--keys", keys, program});
  return argv;
}

// keyval from start to end (a key, then x) against mdir of a 360 KB image.
PeerRow keyvalRow() {
  fs::path folder = kFolder / "keyval", image = folder / "disk.img";
  return {"keyval",
          "zelut run keyval start to end / mdir -i of a 360 KB image",
          1.0,
          [=] {
            fs::create_directories(folder);
            writePattern(folder / "DATA.BIN", 20'000);
            return shell("mkfs.fat -C " + image.string() + " 360 >/dev/null && mcopy -o -i " + image.string() + " " +
                         (folder / "DATA.BIN").string() + " ::");
          },
          {zelutRun(folder, {}, "Ax", "keyval")},
          {{"mdir", "-i", image.string(), "::"}}};
}

// fmt360's standard format of a new diskette (as `zelut disk new` makes
// it) against mformat making a new image.
PeerRow fmt360Row() {
  fs::path folder = kFolder / "fmt360", ours = folder / "fmt360.img", peer = folder / "mformat.img";
  fs::path blank = folder / "new.img";
  PeerRow row{"fmt360",
              "fmt360 standard format of a new image / mformat -C -f 360",
              1.0,
              [=] {
                fs::create_directories(folder);
                return runToEnd({kZelut, "disk", "new", blank.string()}) == 0;
              },
              {zelutRun(folder, {"A=" + ours.string()}, "as{Esc}", "fmt360")},
              {{"mformat", "-C", "-f", "360", "-i", peer.string(), "::"}}};
  row.fresh = [=] {
    for (const fs::path& image : {peer, fs::path(ours.string() + ".tracks")}) fs::remove(image);
    copyOver(blank, ours);
  };
  // mdir reads the new file system (fsck.fat would also name the volume
  // label, which fmt360 keeps in the root directory only, as DOS does).
  row.checkOurs = [=] { return readable360(ours); };
  row.checkPeer = [=] { return readable360(peer); };
  return row;
}

// dskcopy of a filled 360 KB diskette onto a formatted one against dd in
// cylinder-sized blocks onto the same formatted image.
PeerRow dskcopyRow() {
  fs::path folder = kFolder / "dskcopy", source = folder / "source.img", blank = folder / "blank.img";
  fs::path ours = folder / "dskcopy.img", peer = folder / "dd.img";
  PeerRow row{"dskcopy",
              "dskcopy of a 360 KB diskette onto a formatted one / dd bs=9216",
              1.2,
              [=] {
                fs::create_directories(folder);
                writePattern(folder / "BIG.BIN", 300'000);
                return shell("mkfs.fat -C " + source.string() + " 360 >/dev/null && mkfs.fat -C " + blank.string() +
                             " 360 >/dev/null && mcopy -o -i " + source.string() + " " + (folder / "BIG.BIN").string() +
                             " ::");
              },
              {zelutRun(folder, {"A=" + source.string(), "B=" + ours.string()}, "ab{Enter}n", "dskcopy")},
              {{"dd", "if=" + source.string(), "of=" + peer.string(), "bs=9216", "conv=notrunc", "status=none"}}};
  row.fresh = [=] {
    copyOver(blank, ours);
    copyOver(blank, peer);
  };
  row.checkOurs = [=] { return sameFiles(source, ours) ? "" : "dskcopy's copy differs from the source"; };
  row.checkPeer = [=] { return sameFiles(source, peer) ? "" : "dd's copy differs from the source"; };
  return row;
}

// bkhdisk of 300 files (a root and four sub-directories) from an 8 MB FAT
// image onto 1.2 MB diskettes (two: a root takes 222 files) against mcopy -s
// of the same tree onto a 1.2 MB image.
PeerRow bkhdiskRow() {
  fs::path folder = kFolder / "bkhdisk", host = folder / "host", source = folder / "source.img";
  fs::path blank = folder / "blank.img", first = folder / "first.img", second = folder / "second.img";
  // mcopy -s takes the root's files one by one and the sub-directories.
  std::vector<std::string> mcopy = {"mcopy", "-s", "-m", "-i", first.string()};
  for (int index = 0; index < 100; ++index) mcopy.push_back((host / fileName(index, "DAT")).string());
  for (const char* name : {"SUB1", "SUB2", "SUB3", "SUB4"}) mcopy.push_back((host / name).string());
  mcopy.push_back("::");
  PeerRow row{"bkhdisk",
              "bkhdisk, 300 files from a FAT image onto 1.2 MB diskettes / mcopy -s",
              1.0,
              [=] {
                for (int index = 0; index < 300; ++index) {
                  fs::path at = index < 100 ? host : host / ("SUB" + std::to_string(1 + (index - 100) / 50));
                  fs::create_directories(at);
                  std::ofstream(at / fileName(index, "DAT"), std::ios::binary)
                      << std::string(200 + (index * 977) % 2800, char('a' + index % 26));
                }
                return shell("mkfs.fat -C " + blank.string() + " 1200 >/dev/null && mkfs.fat -F 16 -s 2 -C " +
                             source.string() + " 8192 >/dev/null && mcopy -s -m -i " + source.string() + " " +
                             host.string() + "/* :: >/dev/null");
              },
              {zelutRun(folder, {"C=" + source.string(), "A=" + first.string()},
                        "cncc{insert A: " + second.string() + "}cc{Enter}", "bkhdisk")},
              {mcopy}};
  row.fresh = [=] {
    copyOver(blank, first);
    copyOver(blank, second);
  };
  row.checkOurs = [=] {
    std::string fault = judgedClean(first);
    return fault.empty() ? judgedClean(second) : fault;
  };
  row.checkPeer = [=] { return judgedClean(first); };
  return row;
}

// qdir to its first page of a 511-entry directory on a FAT image (the key
// script runs out there) against mdir listing that directory.
PeerRow qdirRow() {
  fs::path folder = kFolder / "qdir", image = folder / "many.img", files = folder / "MANY";
  return {"qdir",
          "qdir, 511 entries of a FAT image / mdir",
          0.9,
          [=] {
            fs::create_directories(files);
            for (int index = 0; index < 511; ++index) {
              std::ofstream(files / fileName(index, "TXT")) << "entry " << index;
            }
            return shell("mkfs.fat -F 16 -s 2 -C " + image.string() + " 8192 >/dev/null && mcopy -s -i " +
                         image.string() + " " + files.string() + " :: >/dev/null");
          },
          {zelutRun(folder, {"C=" + image.string()}, "cMANY{Enter}", "qdir"), kRanOut},
          {{"mdir", "-i", image.string(), "::MANY"}}};
}

// filecm of a 10 MB file from one host folder to another against cp; the
// copies are new files each time.
PeerRow filecmRow() {
  fs::path folder = kFolder / "filecm", c = folder / "c", d = folder / "d", peer = folder / "peer";
  PeerRow row{"filecm",
              "filecm, 10 MB host folder to host folder / cp",
              1.3,
              [=] {
                for (const fs::path& at : {c, d, peer}) fs::create_directories(at);
                writePattern(c / "TEN.BIN", 10 * 1'048'576);
                return true;
              },
              {zelutRun(folder, {"C=" + c.string(), "D=" + d.string()}, "cten.bin{Enter}d{Enter}c", "filecm"), kRanOut},
              {{"cp", (c / "TEN.BIN").string(), (peer / "TEN.BIN").string()}}};
  row.fresh = [=] {
    fs::remove(d / "TEN.BIN");
    fs::remove(peer / "TEN.BIN");
  };
  row.checkOurs = [=] { return sameFiles(c / "TEN.BIN", d / "TEN.BIN") ? "" : "filecm's copy differs"; };
  row.checkPeer = [=] { return sameFiles(c / "TEN.BIN", peer / "TEN.BIN") ? "" : "cp's copy differs"; };
  return row;
}

// txtconv of 64 KB of any bytes into text against tr putting a blank for
// the same control and high characters; the two outputs must agree.
PeerRow txtconvRow() {
  fs::path folder = kFolder / "txtconv", c = folder / "c", d = folder / "d";
  fs::path ours = d / "CONV.TXT", kept = folder / "txtconv.txt", peer = folder / "tr.txt";
  PeerRow row{
      "txtconv",
      "txtconv 64 KB / tr",
      1.2,
      [=] {
        for (const fs::path& at : {c, d}) fs::create_directories(at);
        writePattern(c / "BIG.BIN", 65'536);
        return true;
      },
      {zelutRun(folder, {"C=" + c.string(), "D=" + d.string()}, "cbig.bin{Enter}dconv.txt{Enter}", "txtconv"), kRanOut},
      {{"tr", "\\000-\\006\\013\\016-\\037\\200-\\377", " "}, 0, (c / "BIG.BIN").string(), peer.string()}};
  row.fresh = [=] {
    fs::remove(ours);
    fs::remove(peer);
  };
  row.checkOurs = [=] {
    if (!fs::exists(ours) || fs::file_size(ours) != 65'536) return std::string("txtconv's output is not 64 KB");
    copyOver(ours, kept);
    return std::string();
  };
  row.checkPeer = [=] { return sameFiles(kept, peer) ? "" : "tr's output differs from txtconv's"; };
  return row;
}

// The printing fixtures: ANY.BIN, 64 KB of random bytes; TEXT.TXT, 64 000
// bytes in lines of 62 characters and CR LF, a tab and a form feed now and
// then.
bool makePrintFiles(const fs::path& c) {
  fs::create_directories(c);
  std::mt19937 random(1);
  std::ofstream any(c / "ANY.BIN", std::ios::binary);
  for (int n = 0; n < 65'536; ++n) any.put(static_cast<char>(random() & 0xFF));
  std::string text;
  while (text.size() < 64'000) {
    std::string line(62, ' ');
    for (char& character : line) character = static_cast<char>('a' + random() % 26);
    if (random() % 8 == 0) line[10] = '\t';
    if (random() % 60 == 0) line[0] = '\x0C';
    text += line + "\r\n";
  }
  text.resize(64'000);
  std::ofstream(c / "TEXT.TXT", std::ios::binary) << text;
  return any.good();
}

// lptext printing the text into the PC's printer file against pr into a file.
PeerRow lptextRow() {
  fs::path folder = kFolder / "lptext", c = folder / "c", printed = folder / "pc" / "lpt1.prn";
  PeerRow row{"lptext",
              "lptext printing a 64 000-byte text of short lines / pr",
              1.0,
              [=] { return makePrintFiles(c); },
              {zelutRun(folder, {"C=" + c.string()}, "ctext.txt{Enter}p{Esc}", "lptext")},
              {{"pr", (c / "TEXT.TXT").string()}, 0, "", (folder / "pr.out").string()}};
  row.fresh = [=] {
    fs::remove(printed);
    fs::remove(folder / "pr.out");
  };
  row.checkOurs = [=] { return nonEmpty(printed); };
  row.checkPeer = [=] { return nonEmpty(folder / "pr.out"); };
  return row;
}

// lpany printing every 224-byte block of ANY.BIN (print mode, p and Enter
// for each, Esc at the end) against xxd of the file into a file.
PeerRow lpanyRow() {
  fs::path folder = kFolder / "lpany", c = folder / "c", printed = folder / "pc" / "lpt1.prn";
  std::string keys = "cany.bin{Enter}p";
  for (int block = 0; block < (65'536 + 223) / 224; ++block) keys += "p{Enter}";
  PeerRow row{"lpany",
              "lpany printing all blocks of 64 KB / xxd",
              2.0,
              [=] { return makePrintFiles(c); },
              {zelutRun(folder, {"C=" + c.string()}, keys + "{Esc}", "lpany")},
              {{"xxd", (c / "ANY.BIN").string(), (folder / "xxd.out").string()}}};
  row.fresh = [=] {
    fs::remove(printed);
    fs::remove(folder / "xxd.out");
  };
  row.checkOurs = [=] { return nonEmpty(printed); };
  row.checkPeer = [=] { return nonEmpty(folder / "xxd.out"); };
  return row;
}

std::vector<PeerRow> peerRows() {
  return {keyvalRow(), fmt360Row(),  dskcopyRow(), bkhdiskRow(), qdirRow(),
          filecmRow(), txtconvRow(), lptextRow(),  lpanyRow()};
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double quantile(std::vector<double> values, double at) {
  std::sort(values.begin(), values.end());
  return values[static_cast<size_t>(at * static_cast<double>(values.size() - 1) + 0.5)];
}

// The wall time of one run in ms, fresh outputs made before it; nothing
// when the run did not end with its status.
std::optional<double> timeOnce(const PeerRow& row, const Command& command) {
  row.fresh();
  auto start = std::chrono::steady_clock::now();
  int status = runWithFiles(command.argv, command.input, command.output);
  double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  if (status != command.status) return std::nullopt;
  return ms;
}

struct Line {
  std::string name, ours, peer, ratio, spread, goal, met, note;
};

std::string fixed(double value, int decimals) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

Line failed(const PeerRow& row, const std::string& why) {
  return {row.name, "-", "-", "-", "-", "<= " + fixed(row.goal, 1) + "x", "error", why};
}

// The warm-up pair, judged, then the sitting.
Line measure(const PeerRow& row, int pairs) {
  if (!row.prepare()) return failed(row, "cannot make the fixtures (mkfs.fat, mcopy?)");
  if (!timeOnce(row, row.ours)) return failed(row, "our run did not end as expected");
  if (std::string fault = row.checkOurs(); !fault.empty()) return failed(row, fault);
  if (!timeOnce(row, row.peer)) return failed(row, "the peer did not end as expected");
  if (std::string fault = row.checkPeer(); !fault.empty()) return failed(row, fault);
  std::vector<double> ours, peer, ratios;
  for (int pair = 0; pair < pairs; ++pair) {
    bool oursFirst = pair % 2 == 0;
    std::optional<double> first = timeOnce(row, oursFirst ? row.ours : row.peer);
    std::optional<double> second = timeOnce(row, oursFirst ? row.peer : row.ours);
    if (!first || !second) return failed(row, "a run in the sitting did not end as expected");
    double oursMs = oursFirst ? *first : *second, peerMs = oursFirst ? *second : *first;
    ours.push_back(oursMs);
    peer.push_back(peerMs);
    ratios.push_back(oursMs / peerMs);
  }
  double ratio = median(ratios);
  return {row.name,
          fixed(median(ours), 2),
          fixed(median(peer), 2),
          fixed(ratio, 2) + "x",
          fixed(quantile(ratios, 0.25), 2) + "-" + fixed(quantile(ratios, 0.75), 2),
          "<= " + fixed(row.goal, 1) + "x",
          ratio <= row.goal ? "yes" : "no",
          row.work};
}

// The size rows: the stripped installation in a temporary prefix, and the
// Debian package's installed size; in MB of 10^6 bytes, against 12 MB.
constexpr double kSizeGoalMb = 12;

// The bytes of the regular files under `root`, each file once however many
// hard links it has; symbolic links count nothing.
uintmax_t bytesUnder(const fs::path& root) {
  uintmax_t total = 0;
  std::set<std::pair<dev_t, ino_t>> seen;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    struct stat about {};
    if (lstat(entry.path().c_str(), &about) != 0 || !S_ISREG(about.st_mode)) continue;
    if (seen.insert({about.st_dev, about.st_ino}).second) total += static_cast<uintmax_t>(about.st_size);
  }
  return total;
}

Line sizeLine(const std::string& name, double mb, const std::string& note) {
  return {name,
          fixed(mb, 1) + " MB",
          "-",
          fixed(mb / kSizeGoalMb, 2) + "x",
          "-",
          "<= 12 MB",
          mb <= kSizeGoalMb ? "yes" : "no",
          note};
}

Line installLine() {
  fs::path prefix = kFolder / "size" / "prefix";
  fs::remove_all(prefix);
  if (runToEnd({ZELUT_CMAKE, "--install", ZELUT_BUILD_DIR, "--strip", "--prefix", prefix.string()}) != 0)
    return {"install", "-", "-", "-", "-", "<= 12 MB", "error", "cmake --install failed"};
  return sizeLine("install", static_cast<double>(bytesUnder(prefix)) / 1e6,
                  "cmake --install --strip into a temporary prefix");
}

std::string output(const std::string& command) {
  std::string text;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe)) text += buffer;
    if (pclose(pipe) != 0) return "";
  }
  return text;
}

Line packageLine() {
  fs::path folder = kFolder / "size" / "deb";
  fs::remove_all(folder);
  fs::create_directories(folder);
  Line missing{"deb", "-", "-", "-", "-", "<= 12 MB", "error", "cpack -G DEB or dpkg-deb failed"};
  if (runToEnd({ZELUT_CPACK, "-G", "DEB", "--config", std::string(ZELUT_BUILD_DIR) + "/CPackConfig.cmake", "-B",
                folder.string()}) != 0)
    return missing;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() != ".deb") continue;
    std::string kib = output("dpkg-deb -f '" + entry.path().string() + "' Installed-Size");
    if (kib.empty()) return missing;
    return sizeLine("deb", std::stod(kib) * 1024 / 1e6,
                    "the package's Installed-Size; the .deb file " +
                        fixed(static_cast<double>(entry.file_size()) / 1e6, 1) + " MB");
  }
  return missing;
}

// The one-minute load average: how busy the machine was for the figures.
std::string loadAverage() {
  std::string minute = "unknown";
  std::ifstream("/proc/loadavg") >> minute;
  return minute;
}

void printTable(const std::vector<Line>& lines) {
  std::printf("%-8s %10s %9s %7s %11s %9s %5s  %s\n", "row", "ours ms", "peer ms", "ratio", "middle half", "goal",
              "met", "work");
  for (const Line& line : lines)
    std::printf("%-8s %10s %9s %7s %11s %9s %5s  %s\n", line.name.c_str(), line.ours.c_str(), line.peer.c_str(),
                line.ratio.c_str(), line.spread.c_str(), line.goal.c_str(), line.met.c_str(), line.note.c_str());
}

std::vector<std::string> split(const std::string& list) {
  std::vector<std::string> names;
  std::istringstream stream(list);
  for (std::string name; std::getline(stream, name, ',');)
    if (!name.empty()) names.push_back(name);
  return names;
}

int usage() {
  std::cerr << "usage: peers_bench [--pairs N] [--rows NAME,...] [--zelut PATH] [--list]\n";
  return 2;
}

std::vector<std::string> allNames() {
  std::vector<std::string> names;
  for (const PeerRow& row : peerRows()) names.push_back(row.name);
  names.insert(names.end(), {"install", "deb"});
  return names;
}

}  // namespace

int main(int argc, char** argv) {
  int pairs = 81;
  std::vector<std::string> chosen = allNames();
  for (int index = 1; index < argc; ++index) {
    std::string option = argv[index];
    bool hasValue = index + 1 < argc;
    if (option == "--list") {
      for (const std::string& name : allNames()) std::cout << name << "\n";
      return 0;
    } else if (option == "--pairs" && hasValue) {
      pairs = std::atoi(argv[++index]);
      if (pairs < 1) return usage();
    } else if (option == "--rows" && hasValue) {
      chosen = split(argv[++index]);
    } else if (option == "--zelut" && hasValue) {
      kZelut = argv[++index];
    } else {
      return usage();
    }
  }
  std::vector<std::string> known = allNames();
  for (const std::string& name : chosen)
    if (std::find(known.begin(), known.end(), name) == known.end()) {
      std::cerr << "peers_bench: no row " << name << " (see --list)\n";
      return 2;
    }
  auto wanted = [&](const std::string& name) { return std::find(chosen.begin(), chosen.end(), name) != chosen.end(); };
  setenv("MTOOLS_SKIP_CHECK", "1", 1);
  fs::remove_all(kFolder);
  std::string load = loadAverage();
  std::vector<Line> lines;
  for (const PeerRow& row : peerRows())
    if (wanted(row.name)) {
      std::cerr << row.name << "..." << std::endl;
      lines.push_back(measure(row, pairs));
    }
  if (wanted("install")) lines.push_back(installLine());
  if (wanted("deb")) lines.push_back(packageLine());
  std::printf(
      "%d pairs a row, whole processes, wall time; ratio = the median of ours / peer per pair;"
      " load average at the start %s\n",
      pairs, load.c_str());
  printTable(lines);
  fs::remove_all(kFolder);
  bool allMeasured = std::none_of(lines.begin(), lines.end(), [](const Line& line) { return line.met == "error"; });
  return allMeasured ? 0 : 1;
}
