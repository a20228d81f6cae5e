#pragma once
// A temporary folder for one test, removed with its contents at the end.
#include <filesystem>
#include <string>

namespace zel::test {

class TempDir {
 public:
  // Throws std::runtime_error when no folder can be made.
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& relative) const { return path_ / relative; }
  // The path of `relative` inside the folder, as text.
  std::string at(const std::string& relative) const { return (path_ / relative).string(); }
  // Writes `contents` to `relative` inside the folder.
  void write(const std::string& relative, const std::string& contents) const;
  // The bytes of `relative`; empty when it cannot be read.
  std::string read(const std::string& relative) const;
  void makeDirectory(const std::string& relative) const;
  // True when `relative` names anything, a dangling link included.
  bool exists(const std::string& relative) const;

 private:
  std::filesystem::path path_;
};

}  // namespace zel::test
