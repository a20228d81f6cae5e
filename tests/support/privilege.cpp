#include "tests/support/privilege.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace zel::test {
namespace {

constexpr unsigned kOverrides = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER);

bool capabilities(__user_cap_data_struct (&data)[2]) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  return ::syscall(SYS_capget, &header, data) == 0;
}

bool setCapabilities(__user_cap_data_struct (&data)[2]) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  return ::syscall(SYS_capset, &header, data) == 0;
}

bool writeText(const char* path, const std::string& text) {
  int fd = ::open(path, O_WRONLY);
  bool ok = fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  if (fd >= 0) ::close(fd);
  return ok;
}

}  // namespace

OwnerPermissionsOnly::OwnerPermissionsOnly() {
  __user_cap_data_struct data[2] = {};
  if (!capabilities(data)) return;
  effective_ = data[0].effective;
  data[0].effective &= ~kOverrides;
  ok_ = setCapabilities(data);
}

OwnerPermissionsOnly::~OwnerPermissionsOnly() {
  __user_cap_data_struct data[2] = {};
  if (!ok_ || !capabilities(data)) return;
  data[0].effective = effective_;
  // Raising what the permitted set still holds does not fail; were it to,
  // a later test would lack a right and report what it could not do.
  static_cast<void>(setCapabilities(data));
}

int statusOfChild(const std::function<int()>& body) {
  pid_t child = ::fork();
  if (child == 0) ::_exit(body());
  int status = 0;
  ::waitpid(child, &status, 0);
  return status;
}

bool enterPrivateMounts() {
  if (::unshare(CLONE_NEWNS) != 0) {
    uid_t uid = ::getuid();
    gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    // Without this, an unprivileged process may not write its gid_map.
    static_cast<void>(writeText("/proc/self/setgroups", "deny"));
    if (!writeText("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !writeText("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
      return false;
  }
  return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

}  // namespace zel::test
