#pragma once
// A print service of the test's own: cupsd started on a private socket with
// a private configuration folder (no system service, no root needed), with
// queues whose backend, a small script, appends each job's bytes to a file
// of the test. Clients reach it through CUPS_SERVER, which the service sets
// while it runs (for this process and the programs it starts), and gives
// back as it was.
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

#include "tests/support/tempdir.h"

namespace zel::test {

class PrivateCups {
 public:
  // Queues: "zeltest" (the default) and "office" take jobs; "closed" does
  // not accept them; every request larger than `maxRequestKb` is refused.
  explicit PrivateCups(int maxRequestKb = 1024);
  ~PrivateCups();
  PrivateCups(const PrivateCups&) = delete;
  PrivateCups& operator=(const PrivateCups&) = delete;

  // Empty when the service runs; else why not (its log's last lines).
  const std::string& problem() const { return problem_; }
  // The bytes the queue's jobs have brought since the last take, once
  // some are there and no more come (after some seconds: empty).
  std::string take(const std::string& queue) const;

 private:
  TempDir dir_;
  pid_t pid_ = -1;
  std::string problem_;
  bool serverSet_ = false;
  std::optional<std::string> serverBefore_;  // CUPS_SERVER before, given back at the end
};

}  // namespace zel::test
