#include "runtime/platform/lpt/cupsqueue.h"

#include <cups/cups.h>

#include <cstring>
#include <memory>

namespace zel {
namespace {

struct DestFree {
  void operator()(cups_dest_t* dest) const { cupsFreeDests(1, dest); }
};
using Dest = std::unique_ptr<cups_dest_t, DestFree>;

struct HttpClose {
  void operator()(http_t* http) const { httpClose(http); }
};
using Http = std::unique_ptr<http_t, HttpClose>;

constexpr int kConnectTimeoutMs = 5000;

// A connection to the print service; nullptr when it cannot be reached.
Http connectService() {
  return Http(
      httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, kConnectTimeoutMs, nullptr));
}

std::string unreachable() { return std::string("the print service (CUPS) at ") + cupsServer() + " cannot be reached"; }

std::string lastError() {
  const char* words = cupsLastErrorString();
  return words && *words ? words : "no reason given";
}

}  // namespace

std::string describeQueue(const std::string& queue) {
  return queue.empty() ? std::string("the system's default print queue") : "the print queue \"" + queue + "\"";
}

std::optional<std::string> checkQueue(const std::string& queue) {
  Http http = connectService();
  if (!http) return unreachable();
  Dest dest(cupsGetNamedDest(http.get(), queue.empty() ? nullptr : queue.c_str(), nullptr));
  if (!dest)
    return queue.empty() ? std::string("there is no default print queue") : "there is no print queue \"" + queue + "\"";
  const char* accepting = cupsGetOption("printer-is-accepting-jobs", dest->num_options, dest->options);
  if (accepting && std::strcmp(accepting, "false") == 0) return describeQueue(dest->name) + " is not accepting jobs";
  return std::nullopt;
}

std::optional<std::string> submitJob(const std::string& queue, const std::string& title,
                                     std::span<const uint8_t> bytes) {
  Http http = connectService();
  if (!http) return unreachable();
  Dest dest(cupsGetNamedDest(http.get(), queue.empty() ? nullptr : queue.c_str(), nullptr));
  if (!dest) return checkQueue(queue).value_or(describeQueue(queue) + " is gone");
  std::string refused = describeQueue(dest->name) + " refused the job: ";
  int job = cupsCreateJob(http.get(), dest->name, title.c_str(), 0, nullptr);
  if (job == 0) return refused + lastError();
  if (cupsStartDocument(http.get(), dest->name, job, title.c_str(), CUPS_FORMAT_RAW, 1) != HTTP_STATUS_CONTINUE)
    return refused + lastError();
  const char* data = reinterpret_cast<const char*>(bytes.data());
  if (!bytes.empty() && cupsWriteRequestData(http.get(), data, bytes.size()) != HTTP_STATUS_CONTINUE) {
    cupsFinishDocument(http.get(), dest->name);
    return refused + lastError();
  }
  if (cupsFinishDocument(http.get(), dest->name) > IPP_STATUS_OK_CONFLICTING) return refused + lastError();
  return std::nullopt;
}

}  // namespace zel
