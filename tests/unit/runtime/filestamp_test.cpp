#include "runtime/filestamp.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/testpc.h"

namespace zel {
namespace {

constexpr uint16_t kTime = (12 << 11) | (34 << 5) | (56 / 2);     // 12:34:56
constexpr uint16_t kDate = ((1990 - 1980) << 9) | (5 << 5) | 17;  // 1990-05-17

// An empty closed file on drive C.
void makeFile(test::TestPc& pc, const char* name) {
  DosServices& dos = pc.services().dos();
  auto created = dos.createFile(name, 0);
  ASSERT_TRUE(created.ok());
  ASSERT_TRUE(dos.closeFile(created.value).ok());
}

FileStamp stampOf(test::TestPc& pc, const char* name) {
  DosServices& dos = pc.services().dos();
  auto opened = dos.openFile(name, OpenMode::Read);
  EXPECT_TRUE(opened.ok()) << name;
  FileStamp stamp = readFileStamp(dos, opened.value);
  EXPECT_TRUE(dos.closeFile(opened.value).ok());
  return stamp;
}

TEST(FileStamp, ACopyGetsTheDateReadFromItsInput) {
  test::TestPc pc;
  makeFile(pc, "COPY.TXT");
  ASSERT_TRUE(stampClosedFile(pc.services().dos(), "COPY.TXT", FileStamp{kTime, kDate, true}).ok());
  FileStamp read = stampOf(pc, "COPY.TXT");
  EXPECT_TRUE(read.known);
  EXPECT_EQ(read.time, kTime);
  EXPECT_EQ(read.date, kDate);
}

// A date that could not be read is never given to a copy: it keeps the date
// of its writing, not the previous input's nor a zero date.
TEST(FileStamp, ADateNotReadIsNeverStamped) {
  test::TestPc pc;
  FileStamp unread = readFileStamp(pc.services().dos(), 0x77);  // no such handle
  EXPECT_FALSE(unread.known);
  makeFile(pc, "COPY.TXT");
  FileStamp written = stampOf(pc, "COPY.TXT");
  ASSERT_TRUE(stampClosedFile(pc.services().dos(), "COPY.TXT", FileStamp{kTime, kDate, false}).ok());
  FileStamp after = stampOf(pc, "COPY.TXT");
  EXPECT_EQ(after.time, written.time);
  EXPECT_EQ(after.date, written.date);
}

TEST(FileStamp, ACopyThatCannotBeOpenedAgainFails) {
  test::TestPc pc;
  EXPECT_EQ(stampClosedFile(pc.services().dos(), "GONE.TXT", FileStamp{kTime, kDate, true}).error,
            DosError::FileNotFound);
}

}  // namespace
}  // namespace zel
