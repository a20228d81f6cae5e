#pragma once
// What the tests of lptext, lpany and recedit share: a PC of their own with
// its printer file, a screen split into cells, and the prompts two of them
// look for.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <regex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/testpc.h"

namespace zel::fileprinttest {

namespace fs = std::filesystem;
using test::shellOutput;

inline std::string quoted(const std::string& text) { return "'" + text + "'"; }

// A screen dump split into cells (one UTF-8 character each) and the
// attribute dump into bytes.
struct Screen {
  test::RunResult result;
  std::vector<std::vector<std::string>> cells;
  std::vector<std::string> attrs;

  explicit Screen(test::RunResult run) : result(std::move(run)) {
    for (const std::string& row : test::dumpLines(result.screen)) {
      std::vector<std::string> line;
      for (size_t at = 0; at < row.size();) {
        size_t next = at + 1;
        while (next < row.size() && (static_cast<uint8_t>(row[next]) & 0xC0) == 0x80) ++next;
        line.push_back(row.substr(at, next - at));
        at = next;
      }
      cells.push_back(line);
    }
    attrs = test::dumpLines(result.attrs);
  }
  // `count` cells of `row` from `column`.
  std::string text(int row, int column, int count) const {
    std::string out;
    const auto& line = cells.at(row);
    for (int at = column; at < column + count && at < static_cast<int>(line.size()); ++at) out += line[at];
    return out;
  }
  uint8_t attribute(int row, int column) const {
    return static_cast<uint8_t>(std::stoi(attrs.at(row).substr(column * 2, 2), nullptr, 16));
  }
  bool shows(const std::string& words) const { return result.screen.find(words) != std::string::npos; }
  // The row that holds `words`; -1 when none does.
  int rowOf(const std::string& words) const {
    std::vector<std::string> rows = test::dumpLines(result.screen);
    for (size_t row = 0; row < rows.size(); ++row)
      if (rows[row].find(words) != std::string::npos) return static_cast<int>(row);
    return -1;
  }
};

// A PC of its own, drive C its folder c/, the printer its file lpt1.prn.
class FilePc {
 public:
  // `setting` replaces `current` in the PC's config.toml.
  explicit FilePc(const std::string& current = "", const std::string& setting = "") {
    std::string init = std::string(ZELUT_BIN_DIR) + "/zelut init --pc " + quoted(pc_.path().string()) + " >/dev/null";
    if (std::system(init.c_str()) != 0) throw std::runtime_error("zelut init failed");
    if (current.empty()) return;
    std::string config = pc_.read("config.toml");
    size_t at = config.find(current);
    if (at == std::string::npos) throw std::runtime_error("no " + current + " in config.toml");
    pc_.write("config.toml", config.replace(at, current.size(), setting));
  }
  void write(const std::string& name, const std::string& bytes) const { pc_.write("c/" + name, bytes); }
  fs::path file(const std::string& name) const { return pc_.path() / "c" / name; }
  Screen run(const std::string& program, const std::string& script, const std::string& options = "") const {
    return Screen(test::runZelut("--pc " + pc_.path().string() + " --clock \"2001-02-03 04:05:06\" " + options +
                                 " --keys " + quoted(script) + " " + program));
  }
  // Every byte printed so far.
  std::string printed() const { return pc_.read("lpt1.prn"); }

 private:
  test::TempDir pc_;
};

inline std::string repeated(const std::string& keys, int count) {
  std::string script;
  for (int n = 0; n < count; ++n) script += keys;
  return script;
}

inline std::string randomBytes(size_t count, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(count, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random() & 0xFF);
  return bytes;
}

// The stamps of a run whose DOS clock moves on: the time left out.
inline std::string withoutTimes(const std::string& text) {
  return std::regex_replace(text, std::regex("time = [0-9]{2}:[0-9]{2}:[0-9]{2}"), "time = hh:mm:ss");
}

constexpr char kLptextPagePrompt[] = "[ press Enter to continue, Esc to quit ]";
constexpr char kLpanyContinue[] = "* press 'c' to continue, Esc to stop :  ";

}  // namespace zel::fileprinttest
