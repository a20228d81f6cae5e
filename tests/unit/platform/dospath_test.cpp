#include "runtime/platform/dos/dospath.h"

#include <gtest/gtest.h>

#include <string>

namespace zel {
namespace {

std::string fcb(std::string_view name, bool wildcards = false) {
  auto result = toFcbName(name, wildcards);
  return result ? std::string(result->data(), 11) : std::string("<invalid>");
}

TEST(DosPath, NamesAreUpperCasedCutAndChecked) {
  EXPECT_EQ(fcb("readme.txt"), "README  TXT");
  EXPECT_EQ(fcb("zelutcfg.fil"), "ZELUTCFGFIL");
  EXPECT_EQ(fcb("longfilename.text"), "LONGFILETEX") << "DOS cuts long names";
  EXPECT_EQ(fcb("noext"), "NOEXT      ");
  EXPECT_EQ(fcb("*.*", true), "???????????");
  EXPECT_EQ(fcb("a*.t?t", true), "A???????T?T");
  EXPECT_EQ(fcb("\x81"
                "ber"),
            "\x9A"
            "BER       ");
  EXPECT_EQ(fcb("\x85t\xE1.\x7F"), "AT\xE1     \x7F  ") << "a letter upper-cased to its plain form; others kept";
  for (const char* bad : {"a b", "a+b", "x<y", "a|b", "", ".", "..", "a.b.c", ".hidden", "a*b", "q?", "a\x1F", "\x01"})
    EXPECT_EQ(fcb(bad), "<invalid>") << bad;
}

TEST(DosPath, ResolvesAgainstTheCurrentDirectory) {
  auto currentDirectory = [](uint8_t drive) -> std::string_view { return drive == 2 ? "WORK\\SUB" : ""; };
  struct Case {
    const char* path;
    DosError error;
    uint8_t drive;
    std::string directory;
  };
  const Case cases[] = {
      {"file.txt", DosError::None, 2, "WORK\\SUB\\FILE.TXT"},
      {"..\\file.txt", DosError::None, 2, "WORK\\FILE.TXT"},
      {"\\x\\y.z", DosError::None, 2, "X\\Y.Z"},
      {"/x/y.z", DosError::None, 2, "X\\Y.Z"},
      {"a:file", DosError::None, 0, "FILE"},
      {"a:..\\file", DosError::PathNotFound, 0, ""},
      {"\\..\\file", DosError::PathNotFound, 2, ""},
      {"c:\\", DosError::None, 2, ""},
      {"bad dir\\file", DosError::PathNotFound, 2, ""},
      {"dir\\bad name", DosError::FileNotFound, 2, ""},
      {"z:file", DosError::InvalidDrive, 2, ""},
      {"", DosError::FileNotFound, 2, ""},
  };
  for (const Case& c : cases) {
    auto result = resolveDosPath(c.path, 2, currentDirectory);
    EXPECT_EQ(result.error, c.error) << c.path;
    if (!result.ok()) continue;
    EXPECT_EQ(result.value.drive, c.drive) << c.path;
    EXPECT_EQ(directoryText(result.value.path), c.directory) << c.path;
  }
}

TEST(DosPath, DeviceNamesWithOrWithoutExtension) {
  for (const char* name : {"con", "NUL", "prn.txt", "aux", "com1", "lpt3.dat", "clock$"})
    EXPECT_TRUE(isDeviceName(*toFcbName(name))) << name;
  for (const char* name : {"console", "nul1", "com5", "lpt"}) EXPECT_FALSE(isDeviceName(*toFcbName(name))) << name;
}

}  // namespace
}  // namespace zel
