#include "runtime/platform/volume/host/namemap.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace zel {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Reads the bytes of `path` from `offset` to the end.
std::string readFrom(const std::string& path, uint64_t offset) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string text;
  char buffer[8192];
  ssize_t count = 0;
  while ((count = ::pread(fd, buffer, sizeof buffer, static_cast<off_t>(offset + text.size()))) > 0)
    text.append(buffer, static_cast<size_t>(count));
  ::close(fd);
  return text;
}

}  // namespace

std::string encodeMapText(std::string_view text) {
  std::string out;
  for (char c : text) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7F || c == '%') {
      out += '%';
      out += kHexDigits[u >> 4];
      out += kHexDigits[u & 0x0F];
    } else {
      out += c;
    }
  }
  return out;
}

std::string decodeMapText(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

NameMap::NameMap(std::string filePath) : filePath_(std::move(filePath)) {}

const NameAssignments& NameMap::directory(const std::string& directoryKey) {
  refresh();
  return directories_[directoryKey];
}

DosStatus NameMap::record(const std::string& directoryKey, const NameAssignments& added) {
  if (!added.empty()) ++revision_;
  for (const auto& [hostName, shortName] : added) {
    directories_[directoryKey][hostName] = shortName;
    pending_ += encodeMapText(directoryKey) + '\t' + encodeMapText(hostName) + '\t' + displayName(shortName) + '\n';
  }
  if (filePath_.empty()) pending_.clear();  // memory is all there is
  return appendPending() ? DosStatus{} : DosStatus{DosError::WriteFault};
}

bool NameMap::appendPending() {
  if (pending_.empty()) return true;
  int fd = ::open(filePath_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < pending_.size()) {
    ssize_t count = ::write(fd, pending_.data() + done, pending_.size() - done);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    done += static_cast<size_t>(count);
  }
  bool closed = ::close(fd) == 0;
  if (done == pending_.size() && closed) {
    pending_.clear();
    return true;
  }
  // A cut line could read as a wrong name: it is ended, and every line is
  // written again whole, later lines overriding it.
  if (done > 0 && done < pending_.size() && pending_[done - 1] != '\n') pending_.insert(0, "\n");
  return false;
}

void NameMap::reload() {
  if (filePath_.empty()) return;  // memory is all there is
  directories_.clear();
  readBytes_ = 0;
  ++revision_;
}

void NameMap::refresh() {
  if (filePath_.empty()) return;
  appendPending();  // what the file does not take stays pending for the next look
  struct stat info {};
  if (::stat(filePath_.c_str(), &info) != 0) return;
  uint64_t size = static_cast<uint64_t>(info.st_size);
  if (size < readBytes_) reload();  // replaced or truncated: start over
  if (size == readBytes_) return;
  std::string text = readFrom(filePath_, readBytes_);
  size_t complete = text.rfind('\n');
  if (complete == std::string::npos) return;  // a line still being written
  std::string_view rest(text.data(), complete + 1);
  while (!rest.empty()) {
    size_t end = rest.find('\n');
    parseLine(rest.substr(0, end));
    rest.remove_prefix(end + 1);
  }
  readBytes_ += complete + 1;
  ++revision_;
}

void NameMap::parseLine(std::string_view line) {
  size_t first = line.find('\t');
  size_t second = first == std::string_view::npos ? first : line.find('\t', first + 1);
  if (second == std::string_view::npos) return;
  std::optional<FcbName> shortName = parseDisplayName(line.substr(second + 1));
  if (!shortName) return;
  std::string directoryKey = decodeMapText(line.substr(0, first));
  directories_[directoryKey][decodeMapText(line.substr(first + 1, second - first - 1))] = *shortName;
}

}  // namespace zel
