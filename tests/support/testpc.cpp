#include "tests/support/testpc.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <variant>

#include "runtime/platform/keyboard/keyscript.h"
#include "runtime/platform/terminal/cp437.h"

namespace zel::test {

std::string fileBytes(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

std::set<std::string> namesIn(const std::filesystem::path& folder) {
  std::set<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) found.insert(entry.path().filename().string());
  return found;
}

namespace fs = std::filesystem;

TestPc::TestPc() : machine_(Machine::create()) {
  DriveSlot& c = machine().drives[2];
  c.kind = DriveKind::HostDirectory;
  std::snprintf(c.mediaPath, sizeof(c.mediaPath), "%s", driveC_.path().c_str());
  machine().drives[0].kind = DriveKind::Diskette;
  machine().drives[1].kind = DriveKind::Diskette;
  pc_ = std::make_unique<Pc>(machine(), display_, keys, machine_->shareFd());
  services_ = std::make_unique<Services>(*pc_);
}

void TestPc::type(const std::string& script) {
  uint32_t offset = 0;
  while (auto item = nextScriptItem(script, offset))
    if (const auto* key = std::get_if<KeyPair>(&*item)) keys.keys.push_back(*key);
}

std::string TestPc::row(int row) const {
  std::string text;
  for (int column = 0; column < kScreenColumns; ++column) text += cp437Utf8(character(row, column));
  return text;
}

uint8_t TestPc::attribute(int row, int column) const {
  return machine_->state().textMemory[(row * kScreenColumns + column) * 2 + 1];
}

uint8_t TestPc::character(int row, int column) const {
  return machine_->state().textMemory[(row * kScreenColumns + column) * 2];
}

namespace {

std::string readFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

}  // namespace

RunResult runZelut(const std::string& arguments) {
  TempDir out;
  fs::path screen = out.path() / "screen", attrs = out.path() / "attrs", errors = out.path() / "errors";
  // setsid: no controlling terminal, as in CI.
  std::string command = "setsid -w " + std::string(ZELUT_BIN_DIR) + "/zelut run --screen " + screen.string() +
                        " --attrs " + attrs.string() + " " + arguments + " 2>" + errors.string() + " </dev/null";
  RunResult result;
  int status = std::system(command.c_str());
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.screen = readFile(screen);
  result.attrs = readFile(attrs);
  result.errors = readFile(errors);
  return result;
}

}  // namespace zel::test
