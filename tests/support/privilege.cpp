#include "tests/support/privilege.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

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

}  // namespace zel::test
