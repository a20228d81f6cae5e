#include "tests/support/judges.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>

namespace zel::test {
namespace {

// PATH with /usr/sbin and /sbin appended where it lacks them; set once.
std::string searchPath() {
  static std::once_flag once;
  std::call_once(once, [] {
    const char* current = std::getenv("PATH");
    std::string path = current ? current : "";
    for (const char* folder : {"/usr/sbin", "/sbin"}) {
      if ((":" + path + ":").find(std::string(":") + folder + ":") != std::string::npos) continue;
      path += path.empty() ? folder : std::string(":") + folder;
    }
    ::setenv("PATH", path.c_str(), 1);
  });
  const char* path = std::getenv("PATH");
  return path ? path : "";
}

}  // namespace

bool judgesRequired() {
  const char* ci = std::getenv("CI");
  return ci && *ci;
}

std::string judgePath(const std::string& name) {
  std::string path = searchPath();
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    std::string folder = path.substr(start, end - start);
    std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
    std::error_code error;
    if (std::filesystem::is_regular_file(candidate, error) && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
}

std::string missingJudges(std::initializer_list<const char*> names) {
  std::string missing;
  for (const char* name : names) {
    if (!judgePath(name).empty()) continue;
    if (!missing.empty()) missing += ' ';
    missing += name;
  }
  return missing;
}

}  // namespace zel::test
