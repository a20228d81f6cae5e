/*
 * Starts cupsd as a child process that keeps its socket, spool and logs in a temporary folder, and
 * collects what its queues print. The constructor writes the folders, the backend script and the
 * configuration before the spawn, then polls the socket until a connection succeeds. Only after
 * that does it change CUPS_SERVER, so a failed start sets the problem text and leaves the
 * environment alone. The backend and take() meet in one file per queue in "out": the script
 * appends to it, take() reads and deletes it. The destructor puts the variable back before it
 * stops the child.
 */
#include "tests/programs/privatecups.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "tests/support/judges.h"

extern char** environ;

namespace zel::test {
namespace fs = std::filesystem;
namespace {

// Bounds both the wait for the socket and the wait for a job in take().
constexpr auto kWaitLimit = std::chrono::seconds(10);
constexpr auto kPoll = std::chrono::milliseconds(20);

// Appends the job (the file named in argv[6], else standard input) to the
// path after "zeltest:" in the device URI. Without arguments it lists
// itself, as backends do.
constexpr char kBackend[] = R"(#!/bin/sh
if [ $# -eq 0 ]; then echo 'direct zeltest "Unknown" "test queue"'; exit 0; fi
out="${DEVICE_URI#zeltest:}"
if [ -n "$6" ]; then cat "$6" >> "$out"; else cat >> "$out"; fi
)";

// A file that is missing or cannot be opened gives an empty string, which lets the callers join
// logs or take output without checking first.
std::string readAll(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

bool accepts(const std::string& socketPath) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // sun_path is a small fixed array (108 bytes on Linux) and snprintf cuts what does not fit, so
  // the path of the temporary folder has to stay short.
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
  // The connection is only a probe: nothing is sent, and it is closed at once.
  bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return connected;
}

// The file name has to match the one take() builds: queue "office" prints to out/office.prn.
std::string queueEntry(const char* tag, const char* name, const fs::path& out, bool accepting) {
  return std::string("<") + tag + " " + name + ">\nDeviceURI zeltest:" + (out / (std::string(name) + ".prn")).string() +
         "\nState Idle\nAccepting " + (accepting ? "Yes" : "No") + "\nShared No\n</" + tag + ">\n";
}

}  // namespace

PrivateCups::PrivateCups(int maxRequestKb) {
  fs::path root = dir_.path();
  for (const char* folder : {"conf", "spool", "cache", "state", "tmp", "log", "out", "bin/backend"})
    fs::create_directories(root / folder);
  // The backend runs as the service's user (lp when the tests run as root).
  for (const char* folder : {"", "bin", "bin/backend"}) ::chmod((root / folder).c_str(), 0755);
  // "out" must be writable for the backend's user, because the script creates the queue's file
  // there itself.
  for (const char* folder : {"out", "tmp", "spool"}) ::chmod((root / folder).c_str(), 0777);
  std::ofstream(root / "bin/backend/zeltest") << kBackend;
  ::chmod((root / "bin/backend/zeltest").c_str(), 0755);
  // The scheduler starts its children through cups-exec, from the daemon folder.
  fs::create_directory_symlink("/usr/lib/cups/daemon", root / "bin/daemon");
  std::string socketPath = (root / "cups.sock").string();
  std::ofstream(root / "conf/cupsd.conf") << "Listen " << socketPath << "\nLogLevel info\nBrowsing No\n"
                                          << "WebInterface No\nDefaultAuthType None\nMaxRequestSize " << maxRequestKb
                                          << "k\n<Policy default>\n<Limit All>\nOrder deny,allow\nAllow all\n"
                                          << "</Limit>\n</Policy>\n<Location />\nOrder allow,deny\nAllow all\n"
                                          << "</Location>\n";
  std::ofstream(root / "conf/cups-files.conf")
      << "ServerRoot " << (root / "conf").string() << "\nServerBin " << (root / "bin").string() << "\nRequestRoot "
      << (root / "spool").string() << "\nCacheDir " << (root / "cache").string() << "\nStateDir "
      << (root / "state").string() << "\nTempDir " << (root / "tmp").string() << "\nErrorLog "
      << (root / "log/error_log").string() << "\nAccessLog " << (root / "log/access_log").string() << "\nPageLog "
      << (root / "log/page_log").string() << "\nPrintcap " << (root / "printcap").string() << "\n";
  std::ofstream(root / "conf/printers.conf")
      << queueEntry("DefaultPrinter", "zeltest", root / "out", true)
      << queueEntry("Printer", "office", root / "out", true) << queueEntry("Printer", "closed", root / "out", false);
  std::string cupsd = judgePath("cupsd");
  std::vector<std::string> words = {
      cupsd, "-f", "-c", (root / "conf/cupsd.conf").string(), "-s", (root / "conf/cups-files.conf").string()};
  // The pointers lead into the strings of `words`, so that vector must not change until the spawn
  // is done.
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, (root / "log/stdout").c_str(), O_WRONLY | O_CREAT, 0644);
  // Runs after the open above, so errors land in the same log/stdout file that the failure text
  // quotes.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  int error = posix_spawn(&pid_, cupsd.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns the error number instead of setting errno. With pid_ at -1 the destructor
  // has no child to stop.
  if (error != 0) {
    pid_ = -1;
    problem_ = "cannot start cupsd: " + std::string(std::strerror(error));
    return;
  }
  for (auto start = std::chrono::steady_clock::now(); !accepts(socketPath);) {
    int status = 0;
    // With WNOHANG, waitpid gives 0 while the child still runs and its pid once it has exited, so
    // an early exit is reported without waiting out the limit.
    if (::waitpid(pid_, &status, WNOHANG) == pid_ || std::chrono::steady_clock::now() - start > kWaitLimit) {
      problem_ = "cupsd did not start: " + readAll(root / "log/stdout") + readAll(root / "log/error_log");
      return;
    }
    std::this_thread::sleep_for(kPoll);
  }
  // The value is copied into a string because the setenv below may invalidate what getenv
  // returned.
  if (const char* before = std::getenv("CUPS_SERVER")) serverBefore_ = before;
  setenv("CUPS_SERVER", socketPath.c_str(), 1);
  serverSet_ = true;
}

PrivateCups::~PrivateCups() {
  // A variable that was set gets its old value back, one that was absent is removed again, and one
  // this object did not change is left alone.
  if (serverSet_ && serverBefore_) setenv("CUPS_SERVER", serverBefore_->c_str(), 1);
  if (serverSet_ && !serverBefore_) unsetenv("CUPS_SERVER");
  if (pid_ < 0) return;
  ::kill(pid_, SIGTERM);
  int status = 0;
  ::waitpid(pid_, &status, 0);
}

std::string PrivateCups::take(const std::string& queue) const {
  fs::path out = dir_.path() / "out" / (queue + ".prn");
  std::error_code error;
  uintmax_t size = 0;
  int steady = 0;
  for (auto start = std::chrono::steady_clock::now(); std::chrono::steady_clock::now() - start < kWaitLimit;) {
    uintmax_t now = fs::exists(out, error) ? fs::file_size(out, error) : 0;
    // Counts polls in a row that see the same size above zero. A job seen first at 100 bytes needs
    // five more polls at 100, about 100 ms, and growth in between starts the count again.
    steady = now > 0 && now == size ? steady + 1 : 0;
    size = now;
    if (steady >= 5) break;
    std::this_thread::sleep_for(kPoll);
  }
  std::string bytes = readAll(out);
  // The next job then creates the file anew, so a later take() does not return these bytes again.
  // The error code form keeps a missing file from throwing.
  fs::remove(out, error);
  return bytes;
}

}  // namespace zel::test
