#pragma once
// A print queue of the system's print service (CUPS, through libcups): the
// server is the one libcups finds (CUPS_SERVER, client.conf, the local
// scheduler). Failures come back in plain words.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace zel {

// The queue's name as the words say it: "the print queue "NAME"", or "the
// system's default print queue" for an empty name.
std::string describeQueue(const std::string& queue);

// Whether the queue `queue` (empty: the system's default) exists and takes
// jobs: nullopt when it does, else why not.
std::optional<std::string> checkQueue(const std::string& queue);

// One job of raw bytes titled `title` on the queue; nullopt when the
// service took it, else why not.
std::optional<std::string> submitJob(const std::string& queue, const std::string& title,
                                     std::span<const uint8_t> bytes);

}  // namespace zel
