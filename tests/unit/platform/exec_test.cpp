// DOS EXEC in-process: the DOS error of each way a program cannot be
// loaded, and what a host program that never attaches leaves behind.
#include "runtime/platform/dos/exec.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "tests/support/testpc.h"

namespace zel {
namespace {

void makeExecutable(const test::TempDir& dir, const std::string& name, const std::string& contents) {
  dir.write(name, contents);
  ::chmod((dir.path() / name).c_str(), 0755);
}

TEST(Exec, DosErrorsOfPrograms) {
  test::TestPc pc;
  std::filesystem::create_directory(pc.driveC().path() / "sub");
  makeExecutable(pc.driveC(), "text", "plain text\n");
  makeExecutable(pc.driveC(), "empty", "");
  struct Case {
    const char* name;
    DosError error;
  };
  const Case cases[] = {
      {"missing", DosError::FileNotFound},  {"nodir\\prog", DosError::PathNotFound},
      {"text", DosError::InvalidFormat},    {"empty", DosError::InvalidFormat},
      {"sub", DosError::AccessDenied},      {"C:", DosError::FileNotFound},
      {"A:prog", DosError::DriveNotReady},  {"Q:prog", DosError::InvalidDrive},
      {"..\\prog", DosError::PathNotFound}, {"CON", DosError::AccessDenied},
  };
  for (const Case& c : cases) EXPECT_EQ(pc.pc().dos().execute(c.name).error, c.error) << c.name;
}

TEST(Exec, NotEnoughMemoryLeavesTheMachineAlone) {
  test::TestPc pc;
  makeExecutable(pc.driveC(), "prog", "#!/bin/sh\nexit 0\n");
  pc.machine().freeParagraphs = kProgramLoadParagraphs - 1;
  EXPECT_EQ(pc.pc().dos().execute("prog").error, DosError::InsufficientMemory);
  EXPECT_EQ(pc.machine().freeParagraphs, kProgramLoadParagraphs - 1);
  pc.machine().freeParagraphs = kProgramLoadParagraphs;
  EXPECT_TRUE(pc.pc().dos().execute("prog").ok());
  EXPECT_EQ(pc.machine().freeParagraphs, kProgramLoadParagraphs) << "the child's memory comes back";
}

// A host program that knows nothing of the machine runs with an empty
// command tail and the machine's descriptor in its environment.
TEST(Exec, HostProgramGetsEmptyTailAndTheMachine) {
  test::TestPc pc;
  std::string out = (pc.driveC().path() / "out").string();
  makeExecutable(pc.driveC(), "prog", "#!/bin/sh\necho \"$# ${ZELUT_MACHINE_FD:+fd}\" > '" + out + "'\n");
  ASSERT_TRUE(pc.pc().dos().execute("C:\\PROG").ok());
  std::ifstream file(out);
  std::string line;
  std::getline(file, line);
  EXPECT_EQ(line, "0 fd");
}

}  // namespace
}  // namespace zel
