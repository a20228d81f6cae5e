// No DOS path reaches a host file outside the mapped directory, a device,
// a FIFO or a socket.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>

#include "tests/support/judges.h"
#include "tests/support/privilege.h"
#include "tests/unit/host/hosttestutil.h"

namespace zel {
namespace {

using namespace hosttest;

class Confinement : public ::testing::Test {
 protected:
  void SetUp() override {
    outside_.write("secret.txt", "outside");
    inside_.write("real.txt", "inside");
    inside_.makeDirectory("sub");
    link(outside_.at("secret.txt"), "secret.txt");
    link("/etc/passwd", "passwd");
    link("..", "up");
    link(outside_.path(), "away");
    link("real.txt", "alias.txt");
    link("sub", "subalias");
    link(outside_.at("secret.txt"), "LINK.TXT");  // the exact name a new file would get
  }
  void link(const std::string& target, const std::string& name) {
    ASSERT_EQ(::symlink(target.c_str(), inside_.at(name).c_str()), 0) << name;
  }
  std::unique_ptr<HostVolume> volume() { return openVolume(inside_); }

  TempDir outside_;
  TempDir inside_;
};

TEST_F(Confinement, SymlinksAreNeitherListedNorFollowed) {
  auto v = volume();
  EXPECT_EQ(namesOf(v->listDirectory({}).value), (std::vector<std::string>{"REAL.TXT", "SUB"}));
  for (const char* name : {"SECRET.TXT", "PASSWD", "ALIAS.TXT"}) {
    EXPECT_EQ(v->open(dosPath(name), OpenAccess::Read).error, DosError::FileNotFound) << name;
    EXPECT_EQ(v->stat(dosPath(name)).error, DosError::FileNotFound) << name;
  }
  for (const char* path : {"UP\\REAL.TXT", "AWAY\\SECRET.TXT", "SUBALIAS\\X"})
    EXPECT_EQ(v->open(dosPath(path), OpenAccess::Read).error, DosError::PathNotFound) << path;
  EXPECT_EQ(v->listDirectory(dosPath("AWAY")).error, DosError::PathNotFound);
}

TEST_F(Confinement, ChangesNeverReachASymlinksTarget) {
  auto v = volume();
  EXPECT_EQ(v->create(dosPath("LINK.TXT"), 0).error, DosError::AccessDenied);
  EXPECT_EQ(v->create(dosPath("AWAY\\SECRET.TXT"), 0).error, DosError::PathNotFound);
  EXPECT_EQ(v->makeDirectory(dosPath("LINK.TXT")).error, DosError::AccessDenied);
  EXPECT_EQ(v->rename(dosPath("REAL.TXT"), dosPath("LINK.TXT")).error, DosError::AccessDenied);
  EXPECT_EQ(v->remove(dosPath("LINK.TXT")).error, DosError::FileNotFound);
  EXPECT_EQ(v->setAttributes(dosPath("LINK.TXT"), attr::kReadOnly).error, DosError::FileNotFound);
  // a case variant of a symlink's name is a new file of its own, inside
  auto created = v->create(dosPath("SECRET.TXT"), 0);
  ASSERT_TRUE(created.ok());
  EXPECT_TRUE(created.value->write(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>("new"), 3)).ok());
  EXPECT_TRUE(created.value->close().ok());
  EXPECT_EQ(inside_.read("SECRET.TXT"), "new");
  EXPECT_EQ(outside_.read("secret.txt"), "outside");
  EXPECT_EQ(inside_.read("real.txt"), "inside");
  struct stat info {};
  ASSERT_EQ(::stat(outside_.at("secret.txt").c_str(), &info), 0);
  EXPECT_NE(info.st_mode & S_IWUSR, 0u);
}

TEST_F(Confinement, DotDotComponentsFindNothing) {
  auto v = volume();
  FcbName dotDot;
  dotDot.fill(' ');
  dotDot[0] = dotDot[1] = '.';
  FcbName dot;
  dot.fill(' ');
  dot[0] = '.';
  EXPECT_EQ(v->listDirectory({dotDot}).error, DosError::PathNotFound);
  EXPECT_EQ(v->listDirectory({dot}).error, DosError::PathNotFound);
  EXPECT_EQ(v->open({dotDot, fcbName("SECRET.TXT")}, OpenAccess::Read).error, DosError::PathNotFound);
  EXPECT_EQ(v->stat({fcbName("SUB"), dotDot}).error, DosError::FileNotFound);
}

TEST(SpecialFiles, FifosAndSocketsAreHiddenAndNeverOpened) {
  TempDir dir;
  ASSERT_EQ(::mkfifo(dir.at("PIPE").c_str(), 0666), 0);
  ASSERT_EQ(::mkfifo(dir.at("CON").c_str(), 0666), 0);
  int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::string socketPath = dir.at("SOCK");
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  auto volume = openVolume(dir);
  EXPECT_TRUE(volume->listDirectory({}).value.empty());
  for (const char* name : {"PIPE", "CON", "SOCK"}) {
    EXPECT_EQ(volume->open(dosPath(name), OpenAccess::Read).error, DosError::FileNotFound) << name;
    // a writer on a FIFO without reader would block: this must return at once
    EXPECT_EQ(volume->create(dosPath(name), 0).error, DosError::AccessDenied) << name;
  }
  ::close(sock);
}

constexpr int kNoDeviceNode = 77;

// The null device as NUL in the folder: a node of its own where the test
// may make one (root), else the system's bound over a file in a mount
// namespace of the child's own. Checked in a child either way, which ends
// with the first check that fails.
TEST(SpecialFiles, DeviceNodesAreHiddenAndNeverOpened) {
  TempDir dir;
  int status = test::statusOfChild([&] {
    if (::mknod(dir.at("NUL").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
      dir.write("NUL", "");
      if (!test::enterPrivateMounts() || ::mount("/dev/null", dir.at("NUL").c_str(), nullptr, MS_BIND, nullptr) != 0)
        return kNoDeviceNode;
    }
    struct stat node {};
    if (::stat(dir.at("NUL").c_str(), &node) != 0 || !S_ISCHR(node.st_mode)) return 1;
    auto volume = openVolume(dir);
    if (!volume->listDirectory({}).value.empty()) return 2;
    if (volume->open(dosPath("NUL"), OpenAccess::Read).error != DosError::FileNotFound) return 3;
    if (volume->create(dosPath("NUL"), 0).error != DosError::AccessDenied) return 4;
    UniqueFd root(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY));
    if (openChecked(root.get(), "NUL", O_RDWR, HostKind::File).errorNumber != ENXIO) return 5;
    return 0;
  });
  ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
  if (WEXITSTATUS(status) == kNoDeviceNode) ZEL_HOST_LACKS("a device node: neither mknod nor a private bind mount");
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: NUL is no device node; 2: it is listed; 3: it opens; 4: a file is created "
                                       "over it; 5: openChecked does not refuse it with ENXIO";
}

// The opening primitives themselves, with openat2 and with the fallback.
using OpenFunction = HostOpen (*)(int, const std::string&, int, unsigned);

class OpenBeneath : public ::testing::TestWithParam<OpenFunction> {
 protected:
  void SetUp() override {
    outside_.write("secret.txt", "outside");
    inside_.write("real.txt", "inside");
    inside_.makeDirectory("sub");
    inside_.write("sub/inner.txt", "x");
    ::symlink(outside_.at("secret.txt").c_str(), inside_.at("secret.txt").c_str());
    ::symlink("..", inside_.at("up").c_str());
    ::symlink("sub", inside_.at("subalias").c_str());
    root_.reset(::open(inside_.path().c_str(), O_RDONLY | O_DIRECTORY));
  }
  HostOpen openPath(const std::string& path, int flags = O_RDONLY) { return GetParam()(root_.get(), path, flags, 0); }

  TempDir outside_;
  TempDir inside_;
  UniqueFd root_;
};

TEST_P(OpenBeneath, OpensPlainPathsBeneathTheRoot) {
  EXPECT_TRUE(openPath("real.txt").ok());
  EXPECT_TRUE(openPath("sub/inner.txt").ok());
  EXPECT_TRUE(openPath("").ok());
  EXPECT_EQ(openPath("missing").errorNumber, ENOENT);
}

TEST_P(OpenBeneath, RefusesEveryWayOut) {
  for (const char* path : {"../x", "sub/../../x", "/etc/passwd", "secret.txt", "up/real.txt", "subalias/inner.txt"}) {
    HostOpen opened = openPath(path);
    EXPECT_FALSE(opened.ok()) << path;
    EXPECT_NE(opened.errorNumber, 0) << path;
  }
  EXPECT_FALSE(openPath("secret.txt", O_WRONLY | O_TRUNC).ok());
  EXPECT_EQ(outside_.read("secret.txt"), "outside");
}

INSTANTIATE_TEST_SUITE_P(Both, OpenBeneath, ::testing::Values(&openBeneath, &openBeneathByComponents));

TEST(OpenChecked, TypeChecksWithoutBlocking) {
  TempDir dir;
  dir.write("file", "x");
  dir.makeDirectory("dir");
  ASSERT_EQ(::mkfifo(dir.at("fifo").c_str(), 0666), 0);
  UniqueFd root(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY));
  EXPECT_TRUE(openChecked(root.get(), "file", O_RDWR, HostKind::File).ok());
  EXPECT_TRUE(openChecked(root.get(), "dir", O_RDONLY, HostKind::Directory).ok());
  EXPECT_EQ(openChecked(root.get(), "dir", O_RDONLY, HostKind::File).errorNumber, EISDIR);
  EXPECT_EQ(openChecked(root.get(), "file", O_RDONLY, HostKind::Directory).errorNumber, ENOTDIR);
  EXPECT_EQ(openChecked(root.get(), "fifo", O_RDONLY, HostKind::File).errorNumber, ENXIO);
  EXPECT_FALSE(openChecked(root.get(), "fifo", O_WRONLY, HostKind::File).ok());
  HostOpen file = openChecked(root.get(), "file", O_RDONLY, HostKind::File);
  char byte = 0;
  EXPECT_EQ(::read(file.fd.get(), &byte, 1), 1) << "a regular file reads whole, O_NONBLOCK or not";
  EXPECT_EQ(byte, 'x');
}

}  // namespace
}  // namespace zel
