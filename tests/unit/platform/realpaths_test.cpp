// Real paths of several paths in a row are the C library's, links, missing
// names and folders that are files included, for every path asked after
// any other.
#include "runtime/platform/hostio/realpaths.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/testpc.h"

namespace zel {
namespace {
namespace fs = std::filesystem;

struct Libc {
  std::optional<std::string> real;
  int error = 0;
};

Libc libraryRealPath(const std::string& path) {
  errno = 0;
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (!resolved) return {std::nullopt, errno};
  std::string real(resolved);
  std::free(resolved);
  return {real, 0};
}

TEST(RealPaths, AreTheLibrarysInAnyOrder) {
  test::TempDir dir;
  fs::path base = fs::canonical(dir.path());
  fs::create_directories(base / "a" / "b");
  dir.write("a/b/file", "x");
  fs::create_directory_symlink(base / "a", base / "toa");
  fs::create_directory_symlink("b", base / "a" / "tob");
  fs::create_symlink("file", base / "a" / "b" / "tofile");
  fs::create_symlink("missing", base / "a" / "dangling");
  const std::vector<std::string> paths = {
      (base / "a" / "b" / "file").string(),
      (base / "a" / "b").string(),
      (base / "toa" / "b" / "file").string(),
      (base / "a" / "tob" / "file").string(),
      (base / "a" / "b" / "tofile").string(),
      (base / "a" / "b" / "missing").string(),
      (base / "a" / "nope" / "file").string(),
      (base / "a" / "b" / "file" / "x").string(),
      (base / "a" / "dangling").string(),
      (base / "a" / "." / "b").string(),
      (base / "a" / "b" / ".." / "b").string(),
      (base / "a" / "b").string() + "/",
      (base / "a" / "b").string() + "//file",
      "/",
      "relative/path",
      base.string(),
  };
  // Each path alone, then all in a row forwards and backwards, so that
  // every path is also asked after folders another one resolved.
  std::vector<std::vector<std::string>> orders;
  for (const std::string& path : paths) orders.push_back({path});
  orders.push_back(paths);
  orders.push_back({paths.rbegin(), paths.rend()});
  for (const std::vector<std::string>& order : orders) {
    RealPaths realPaths;
    for (const std::string& path : order) {
      Libc expected = libraryRealPath(path);
      errno = 0;
      std::optional<std::string> real = realPaths.of(path);
      int error = real ? 0 : errno;
      EXPECT_EQ(real, expected.real) << path;
      EXPECT_EQ(error, expected.error) << path;
    }
  }
}

}  // namespace
}  // namespace zel
