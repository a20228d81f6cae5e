#include "runtime/platform/hostio/realpaths.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string_view>

namespace zel {
namespace {

std::optional<std::string> libraryRealPath(const std::string& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (!resolved) return std::nullopt;
  std::string real(resolved);
  std::free(resolved);
  return real;
}

// An absolute path of names only: no empty name, ".", ".." or last slash.
bool namesOnly(std::string_view path) {
  if (path.size() < 2 || path.front() != '/' || path.back() == '/') return false;
  for (size_t begin = 1; begin <= path.size();) {
    size_t end = std::min(path.find('/', begin), path.size());
    std::string_view name = path.substr(begin, end - begin);
    if (name.empty() || name == "." || name == "..") return false;
    begin = end + 1;
  }
  return true;
}

}  // namespace

std::optional<std::string> RealPaths::of(const std::string& path) {
  if (!namesOnly(path)) return libraryRealPath(path);
  std::string real;
  for (size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
    bool last = end == std::string::npos;
    std::string_view named = std::string_view(path).substr(0, last ? path.size() : end);
    auto known =
        std::find_if(folders_.begin(), folders_.end(), [&](const auto& folder) { return folder.first == named; });
    if (known != folders_.end()) {
      real = known->second;
    } else {
      char target[1];
      std::string name(named);
      if (::readlink(name.c_str(), target, sizeof target) >= 0) return libraryRealPath(path);  // a link
      if (errno != EINVAL) return std::nullopt;  // not there, or no folder on the way
      real += named.substr(named.rfind('/'));
      if (!last) folders_.emplace_back(std::move(name), real);
    }
    if (last) return real;
  }
}

}  // namespace zel
