#include "tests/support/tempdir.h"

#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace zel::test {
namespace fs = std::filesystem;

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "zelut-test-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

void TempDir::write(const std::string& relative, const std::string& contents) const {
  std::ofstream(path_ / relative, std::ios::binary) << contents;
}

std::string TempDir::read(const std::string& relative) const {
  std::ifstream in(path_ / relative, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void TempDir::makeDirectory(const std::string& relative) const { fs::create_directories(path_ / relative); }

bool TempDir::exists(const std::string& relative) const {
  std::error_code ignored;
  return fs::exists(fs::symlink_status(path_ / relative, ignored));
}

}  // namespace zel::test
