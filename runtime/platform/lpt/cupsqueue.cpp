#include "runtime/platform/lpt/cupsqueue.h"

#include <cups/cups.h>

#include <cstdio>
#include <memory>

namespace zel {
namespace {

struct HttpClose {
  void operator()(http_t* http) const { httpClose(http); }
};
using Http = std::unique_ptr<http_t, HttpClose>;

struct IppDelete {
  void operator()(ipp_t* ipp) const { ippDelete(ipp); }
};
using Ipp = std::unique_ptr<ipp_t, IppDelete>;

// One connection to the print service whose every wait for an answer ends
// at the deadline. Every request goes over it: libcups's conveniences
// (cupsGetNamedDest) open connections of their own without a deadline.
struct Service {
  Http http;
  int deadlineMs = 0;
  bool silent = false;  // a wait for an answer ran out
};

int giveUp(http_t*, void* service) {
  static_cast<Service*>(service)->silent = true;
  return 0;
}

std::unique_ptr<Service> connectService(int deadlineMs) {
  auto service = std::make_unique<Service>();
  service->deadlineMs = deadlineMs;
  service->http.reset(
      httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, deadlineMs, nullptr));
  if (service->http) httpSetTimeout(service->http.get(), deadlineMs / 1000.0, giveUp, service.get());
  return service;
}

std::string atService() { return std::string("the print service (CUPS) at ") + cupsServer(); }
std::string unreachable() { return atService() + " cannot be reached"; }

std::string lastError() {
  const char* words = cupsLastErrorString();
  return words && *words ? words : "no reason given";
}

// A failure of the service: a wait that ran out, or what it said.
std::string failure(const Service& service, const std::string& what) {
  if (service.silent) {
    char waited[16];
    std::snprintf(waited, sizeof waited, "%g", service.deadlineMs / 1000.0);
    return atService() + " does not answer (waited " + waited + " s)";
  }
  return what + lastError();
}

// The queue as the service has it.
struct Queue {
  std::string name;
  bool accepting = true;
};

// Asks the service for `queue` (empty: its default); nullopt with `why`
// when it has none or does not say.
std::optional<Queue> findQueue(Service& service, const std::string& queue, std::string& why) {
  ipp_t* request = ippNewRequest(queue.empty() ? IPP_OP_CUPS_GET_DEFAULT : IPP_OP_GET_PRINTER_ATTRIBUTES);
  if (!queue.empty()) {
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(), "/printers/%s",
                     queue.c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
  }
  static const char* const kWanted[] = {"printer-name", "printer-is-accepting-jobs"};
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 2, nullptr, kWanted);
  Ipp response(cupsDoRequest(service.http.get(), request, "/"));  // takes the request
  ipp_status_t status = cupsLastError();
  if (service.silent || (!response && status != IPP_STATUS_ERROR_NOT_FOUND) ||
      (status > IPP_STATUS_OK_CONFLICTING && status != IPP_STATUS_ERROR_NOT_FOUND)) {
    why = failure(service, atService() + " failed: ");
    return std::nullopt;
  }
  ipp_attribute_t* name = response ? ippFindAttribute(response.get(), "printer-name", IPP_TAG_NAME) : nullptr;
  if (status == IPP_STATUS_ERROR_NOT_FOUND || !name) {
    why = queue.empty() ? std::string("there is no default print queue") : "there is no print queue \"" + queue + "\"";
    return std::nullopt;
  }
  ipp_attribute_t* accepting = ippFindAttribute(response.get(), "printer-is-accepting-jobs", IPP_TAG_BOOLEAN);
  return Queue{ippGetString(name, 0, nullptr), !accepting || ippGetBoolean(accepting, 0)};
}

}  // namespace

std::string describeQueue(const std::string& queue) {
  return queue.empty() ? std::string("the system's default print queue") : "the print queue \"" + queue + "\"";
}

std::optional<std::string> checkQueue(const std::string& queue, int deadlineMs) {
  auto service = connectService(deadlineMs);
  if (!service->http) return unreachable();
  std::string why;
  std::optional<Queue> found = findQueue(*service, queue, why);
  if (!found) return why;
  if (!found->accepting) return describeQueue(found->name) + " is not accepting jobs";
  return std::nullopt;
}

std::optional<std::string> submitJob(const std::string& queue, const std::string& title, std::span<const uint8_t> bytes,
                                     int deadlineMs) {
  auto service = connectService(deadlineMs);
  if (!service->http) return unreachable();
  std::string why;
  std::optional<Queue> found = findQueue(*service, queue, why);
  if (!found) return why;
  http_t* http = service->http.get();
  const char* name = found->name.c_str();
  std::string refused = describeQueue(found->name) + " refused the job: ";
  int job = cupsCreateJob(http, name, title.c_str(), 0, nullptr);
  if (job == 0) return failure(*service, refused);
  if (cupsStartDocument(http, name, job, title.c_str(), CUPS_FORMAT_RAW, 1) != HTTP_STATUS_CONTINUE)
    return failure(*service, refused);
  const char* data = reinterpret_cast<const char*>(bytes.data());
  if (!bytes.empty() && cupsWriteRequestData(http, data, bytes.size()) != HTTP_STATUS_CONTINUE) {
    cupsFinishDocument(http, name);
    return failure(*service, refused);
  }
  if (cupsFinishDocument(http, name) > IPP_STATUS_OK_CONFLICTING) return failure(*service, refused);
  return std::nullopt;
}

}  // namespace zel
