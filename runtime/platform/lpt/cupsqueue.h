#pragma once
// A print queue of the system's print service (CUPS, through libcups): the
// server is the one libcups finds (CUPS_SERVER, client.conf, the local
// scheduler). Failures come back in plain words. Every step has a
// deadline: connecting, and each wait for the service's answer; a service
// that says nothing by then "does not answer", which is not the same as a
// queue it does not have.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "runtime/platform/internals.h"

namespace zel {

inline constexpr int kServiceDeadlineMs = 10000;

// The queue's name as the words say it: "the print queue "NAME"", or "the
// system's default print queue" for an empty name.
std::string describeQueue(const std::string& queue);

// Whether the queue `queue` (empty: the system's default) exists and takes
// jobs: nullopt when it does, else why not.
std::optional<std::string> checkQueue(const std::string& queue, int deadlineMs = kServiceDeadlineMs);

// One job of raw bytes titled `title` on the queue; nullopt when the
// service took it, else why not.
std::optional<std::string> submitJob(const std::string& queue, const std::string& title, std::span<const uint8_t> bytes,
                                     int deadlineMs = kServiceDeadlineMs);

}  // namespace zel
