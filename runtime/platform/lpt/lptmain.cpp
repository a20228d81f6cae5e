// zelut-lpt: LPT1's way to a print queue or to PDF pages, a process of its
// own (it links libcups and cairo, which the programs do not carry). It
// reads one print run, whole, and then gives it on:
//   zelut-lpt --queue NAME [--title TITLE]           a job of raw bytes (NAME "" : the default queue)
//   zelut-lpt --pdf OUT [--new] [--paper A4|letter] [--columns 80|132]
// The run comes from --input FILE or standard input; --said-as NAME names
// the command its failures are told under (zelut print). OUT is written as
// every file the user names (useroutput.h), never over the input; with
// --new, never over a file that is there. --deadline-ms N bounds each wait
// for the print service (connecting, each answer). With --status-fd N
// (the PC's printer) it writes "ready" on N once it can take the run, or
// why not, and at the end why the run went nowhere; else failures go to
// standard error and a PDF's page count to standard output. Exit status 0
// when the run went on, 1 when not, 2 for a usage error.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "runtime/platform/lpt/cupsqueue.h"
#include "runtime/platform/lpt/pdfpages.h"
#include "runtime/platform/lpt/printedpages.h"

namespace zel {
namespace {

struct Options {
  std::optional<std::string> queue, pdf;
  std::string title = "LPT1", input, saidAs = "zelut-lpt";
  PaperSize paper = PaperSize::A4;
  int columns = 80;
  int statusFd = -1;
  bool newFile = false;
  int deadlineMs = kServiceDeadlineMs;
};

class Report {
 public:
  Report(int statusFd, std::string saidAs) : fd_(statusFd), saidAs_(std::move(saidAs)) {}
  void line(const std::string& words) const {
    if (fd_ < 0) {
      std::fprintf(stderr, "%s: %s\n", saidAs_.c_str(), words.c_str());
      return;
    }
    std::string text = words + "\n";
    for (size_t done = 0; done < text.size();) {
      ssize_t written = ::write(fd_, text.data() + done, text.size() - done);
      if (written <= 0 && errno != EINTR) return;
      if (written > 0) done += size_t(written);
    }
  }
  void ready() const {
    if (fd_ >= 0) line("ready");
  }

 private:
  int fd_;
  std::string saidAs_;
};

bool parse(int argc, char** argv, Options& options) {
  for (int index = 1; index < argc; ++index) {
    std::string option = argv[index];
    if (option == "--new") {
      options.newFile = true;
      continue;
    }
    if (index + 1 >= argc) return false;
    std::string value = argv[++index];
    if (option == "--queue")
      options.queue = value;
    else if (option == "--pdf")
      options.pdf = value;
    else if (option == "--title")
      options.title = value;
    else if (option == "--input")
      options.input = value;
    else if (option == "--said-as")
      options.saidAs = value;
    else if (option == "--paper" && (value == "A4" || value == "letter"))
      options.paper = value == "A4" ? PaperSize::A4 : PaperSize::Letter;
    else if (option == "--columns" && (value == "80" || value == "132"))
      options.columns = std::stoi(value);
    else if (option == "--status-fd")
      options.statusFd = std::atoi(value.c_str());
    else if (option == "--deadline-ms" && std::atoi(value.c_str()) > 0)
      options.deadlineMs = std::atoi(value.c_str());
    else
      return false;
  }
  return options.queue.has_value() != options.pdf.has_value();
}

// Calls `take` with each block of the run; false when it cannot be read.
template <typename Take>
bool readRun(int fd, Take take) {
  std::vector<uint8_t> block(65536);
  for (;;) {
    ssize_t got = ::read(fd, block.data(), block.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    take(std::span<const uint8_t>(block.data(), size_t(got)));
  }
}

int toQueue(const Options& options, int input, const Report& report) {
  if (auto refused = checkQueue(*options.queue, options.deadlineMs)) {
    report.line(*refused);
    return 1;
  }
  report.ready();
  std::vector<uint8_t> run;
  if (!readRun(input, [&](std::span<const uint8_t> bytes) { run.insert(run.end(), bytes.begin(), bytes.end()); })) {
    report.line(std::string("cannot read the print run: ") + std::strerror(errno));
    return 1;
  }
  if (auto refused = submitJob(*options.queue, options.title, run, options.deadlineMs)) {
    report.line(*refused);
    return 1;
  }
  return 0;
}

// Whether `path` is where standard output goes.
bool isStandardOutput(const std::string& path) {
  struct stat out {};
  struct stat named {};
  return ::fstat(1, &out) == 0 && ::stat(path.c_str(), &named) == 0 && out.st_dev == named.st_dev &&
         out.st_ino == named.st_ino;
}

int drawPdf(const Options& options, int input, const Report& report) {
  PdfPages pdf(*options.pdf, options.paper, options.columns, {.input = options.input, .keepExisting = options.newFile});
  if (pdf.failure()) {
    report.line(*pdf.failure());
    return 1;
  }
  report.ready();
  PrintedPages pages(options.columns, [&](const PrintedPage& sheet) { pdf.drawSheet(sheet); });
  bool read = readRun(input, [&](std::span<const uint8_t> bytes) { pages.print(bytes); });
  int sheets = pages.finish();
  if (!read) {
    report.line(std::string("cannot read the print run: ") + std::strerror(errno));
    return 1;
  }
  if (!pdf.finish()) {
    report.line(*pdf.failure());
    return 1;
  }
  // The count goes beside the PDF, never into it (--pdf /dev/stdout).
  if (options.statusFd < 0)
    std::fprintf(isStandardOutput(*options.pdf) ? stderr : stdout, "%s: %d page%s\n", options.pdf->c_str(), sheets,
                 sheets == 1 ? "" : "s");
  return 0;
}

int toPdf(const Options& options, int input, const Report& report) {
  int status = drawPdf(options, input, report);
  releaseDrawingCaches();
  return status;
}

}  // namespace
}  // namespace zel

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);  // a reader of the status that is gone is no reason to stop
  zel::Options options;
  if (!zel::parse(argc, argv, options)) {
    std::fprintf(stderr,
                 "usage: zelut-lpt [--status-fd N] [--input FILE] [--said-as NAME] (--queue NAME [--title TITLE] "
                 "[--deadline-ms N] | "
                 "--pdf OUT [--new] [--paper A4|letter] [--columns 80|132])\n");
    return 2;
  }
  zel::Report report(options.statusFd, options.saidAs);
  int input = 0;
  if (!options.input.empty()) {
    input = ::open(options.input.c_str(), O_RDONLY | O_CLOEXEC);
    if (input < 0) {
      report.line("cannot read " + options.input + ": " + std::strerror(errno));
      return 1;
    }
  }
  return options.queue ? zel::toQueue(options, input, report) : zel::toPdf(options, input, report);
}
