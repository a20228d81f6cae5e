#include "pc/diskconvert.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <vector>

#include "runtime/platform/floppy/archivediskette.h"
#include "runtime/platform/floppy/imdfile.h"
#include "runtime/platform/floppy/rawarchive.h"
#include "runtime/platform/floppy/td0file.h"
#include "runtime/platform/hostio/atomicfile.h"
#include "runtime/platform/hostio/useroutput.h"

namespace zel {
namespace {

namespace fs = std::filesystem;

constexpr int kFailure = 1;
constexpr size_t kLossesShown = 5;
constexpr off_t kMostInputBytes = off_t{16} << 20;

class ConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

std::vector<uint8_t> readInput(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  struct stat info {};
  if (fd < 0 || ::fstat(fd, &info) != 0) throw ConvertError(path + ": " + std::strerror(errno));
  std::vector<uint8_t> bytes(static_cast<size_t>(std::clamp<off_t>(info.st_size, 0, kMostInputBytes)));
  bool tooLarge = info.st_size > kMostInputBytes;
  ssize_t n = tooLarge ? -1 : ::pread(fd, bytes.data(), bytes.size(), 0);
  ::close(fd);
  if (tooLarge) throw ConvertError(path + ": too large for a diskette archive");
  if (n != static_cast<ssize_t>(bytes.size())) throw ConvertError(path + ": cannot be read");
  return bytes;
}

DisketteArchive readDiskette(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) throw ConvertError(path + ": " + std::strerror(errno));
  if (!S_ISREG(info.st_mode)) throw ConvertError(path + " is not a file");
  DisketteArchive archive;
  std::string why;
  std::optional<ArchiveKind> kind = archiveKindOf(path);
  bool read = false;
  if (!kind) {
    read = readRawImage(path, archive, why);
  } else {
    std::vector<uint8_t> bytes = readInput(path);
    if (bytes.empty()) return archive;  // a new diskette, never formatted
    read = *kind == ArchiveKind::TeleDisk ? readTeleDisk(bytes, archive, why) : readImageDisk(bytes, archive, why);
    if (!read) why = path + ": " + why;
  }
  if (!read) throw ConvertError(why);
  return archive;
}

bool namesImageDisk(const std::string& path) {
  std::string extension = fs::path(path).extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (extension == ".td0") throw ConvertError(path + ": TeleDisk images are only read; write an .IMD or a raw image");
  return extension == ".imd";
}

void writeOutput(const std::string& path, const std::string& input, std::span<const uint8_t> bytes) {
  UserOutput output(path, {.input = input, .keepExisting = false});
  if (output.ok() && output.write(bytes) && output.finish().ok()) return;
  throw ConvertError(output.message());
}

// A side file of the raw image: written when it says something, removed
// when an old one would say what the new image is not.
void writeSideFile(const std::string& path, const std::string& text) {
  std::error_code error;
  if (text.empty()) {
    fs::remove(path, error);
    if (error) throw ConvertError("cannot remove " + path + ": " + error.message());
    return;
  }
  FileWriteResult written = writeFileAtomically(path, text);
  if (!written.ok()) throw ConvertError(written.message(path));
}

std::string lossWords(const std::string& input, const std::vector<std::string>& lost) {
  std::string words = input + " holds what a raw image cannot:";
  for (size_t i = 0; i < std::min(lost.size(), kLossesShown); ++i) words += "\n  " + lost[i];
  if (lost.size() > kLossesShown) words += "\n  and " + std::to_string(lost.size() - kLossesShown) + " more";
  return words + "\n(--force writes the raw image all the same)";
}

void writeRaw(const std::string& input, const std::string& output, const DisketteArchive& archive, bool force) {
  RawImage raw = rawImageOf(archive);
  if (!raw.lost.empty() && !force) throw ConvertError(lossWords(input, raw.lost));
  if (!raw.map.formatted() && !raw.lost.empty()) throw ConvertError(lossWords(input, raw.lost));
  writeOutput(output, input, raw.bytes);
  std::string damaged;
  for (uint64_t sector : raw.damaged) damaged += std::to_string(sector) + "\n";
  writeSideFile(output + ".bad", damaged.empty() ? "" : "# Damaged sectors, from " + input + "\n" + damaged);
  writeSideFile(TrackMap::sidecarPath(output), raw.map.formatted() && !raw.map.complete() ? raw.map.text() : "");
}

void convert(const std::string& input, const std::string& output, bool force) {
  DisketteArchive archive = readDiskette(input);
  if (namesImageDisk(output))
    writeOutput(output, input, writeImageDisk(archive));
  else
    writeRaw(input, output, archive, force);
}

}  // namespace

DiskConvertCommand::DiskConvertCommand(CLI::App& disk) {
  command_ = disk.add_subcommand("convert",
                                 "convert a diskette file: raw, ImageDisk (.IMD) or TeleDisk (.TD0) in, "
                                 "raw or .IMD out (by OUT's extension)");
  command_->add_option("in", input_, "the diskette file to read")->required();
  command_->add_option("out", output_, "the file to write: an .IMD, else a raw image")->required();
  command_->add_flag("--force", force_,
                     "write a raw image even where it cannot hold the diskette whole (damaged sectors go to OUT.bad)");
}

bool DiskConvertCommand::parsed() const { return command_->parsed(); }

int DiskConvertCommand::run() const {
  try {
    convert(input_, output_, force_);
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "zelut disk convert: %s\n", error.what());
    return kFailure;
  }
}

}  // namespace zel
