// 8.3 names for host names: validity, mangling, stable numbering.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <utility>

#include "runtime/platform/volume/host/namemap.h"
#include "tests/unit/host/hosttestutil.h"

namespace zel {
namespace {

using namespace hosttest;

struct NamingCase {
  std::vector<std::string> hostNames;
  std::vector<std::string> shown;  // in host-name sort order
};

std::vector<std::string> assignedNames(const std::vector<std::string>& hostNames) {
  std::vector<NamedEntry> entries;
  for (const std::string& name : hostNames) entries.push_back(NamedEntry{name, {}, false});
  NameAssignments added;
  std::vector<std::string> shown;
  for (const NamedEntry& entry : assignShortNames(entries, {}, added)) shown.push_back(displayName(entry.shortName));
  return shown;
}

class NamingTable : public ::testing::TestWithParam<NamingCase> {};

TEST_P(NamingTable, AssignsExpectedShortNames) { EXPECT_EQ(assignedNames(GetParam().hostNames), GetParam().shown); }

INSTANTIATE_TEST_SUITE_P(Cases, NamingTable,
                         ::testing::Values(
                             // valid 8.3 names in any case are upper-cased
                             NamingCase{{"readme.txt", "Config.Sys", "A", "12345678.123", "$x~1"},
                                        {"$X~1", "12345678.123", "A", "CONFIG.SYS", "README.TXT"}},
                             // long names: first 6 of the base, ~N, 3 of the extension
                             NamingCase{{"longname.text", "verylongname.txt"}, {"LONGNA~1.TEX", "VERYLO~1.TXT"}},
                             // numbering follows host-name order within one base
                             NamingCase{{"longname_b.txt", "longname_a.txt"}, {"LONGNA~1.TXT", "LONGNA~2.TXT"}},
                             // illegal characters become '_', spaces and inner dots are dropped
                             NamingCase{{"a+b=c.txt", "my file.doc", "v1.2.3.tar.gz", "[x].h"},
                                        {"_X_~1.H", "A_B_C~1.TXT", "MYFILE~1.DOC", "V123TA~1.GZ"}},
                             // dot-files: leading dots dropped
                             NamingCase{{".bashrc", ".config.json", "..."}, {"_~1", "BASHRC~1", "CONFIG~1.JSO"}},
                             // one '_' per UTF-8 character
                             NamingCase{{"caf\xC3\xA9.txt", "\xE2\x82\xAC"}, {"CAF_~1.TXT", "_~1"}},
                             // an exact name is never taken by a mangled one, even when it sorts later
                             NamingCase{{"LONGNA~1.TXT", "longnames.txt"}, {"LONGNA~1.TXT", "LONGNA~2.TXT"}},
                             NamingCase{{"LONGNAM.TXT", "LONGNA~1.TXT", "LONGNA~2.TXT", "Longnamex.txt"},
                                        {"LONGNAM.TXT", "LONGNA~1.TXT", "LONGNA~2.TXT", "LONGNA~3.TXT"}},
                             // case variants of one 8.3 name: the first in sort order gets it
                             NamingCase{{"readme.txt", "README.TXT", "ReadMe.txt"},
                                        {"README.TXT", "README~1.TXT", "README~2.TXT"}},
                             // a trailing dot or an over-long part is not a valid 8.3 name
                             NamingCase{{"abc.", "abcdefghi", "a.abcd"}, {"A~1.ABC", "ABC~1", "ABCDEF~1"}},
                             // DOS opens a device's name, with any extension, as the device
                             NamingCase{{"aux", "con.txt", "Clock$", "COM1.TXT", "lpt1", "nul.dat", "prn", "PRN~1",
                                         "lpt3.a.b", "com4", "aux~1"},
                                        {"COM1~1.TXT", "CLOCK$~1", "PRN~1", "AUX~2", "AUX~1", "COM4~1", "CON~1.TXT",
                                         "LPT1~1", "LPT3A~1.B", "NUL~1.DAT", "PRN~2"}},
                             // names that only begin like a device's are names of their own
                             NamingCase{{"console", "auxiliar.txt", "com5", "lpt", "nul1.sys", "clock"},
                                        {"AUXILIAR.TXT", "CLOCK", "COM5", "CONSOLE", "LPT", "NUL1.SYS"}}));

TEST(ShortNames, NumbersPastNineShortenTheBase) {
  MangleParts parts = mangleParts("documentation.html");
  EXPECT_EQ(displayName(mangledName(parts, 1)), "DOCUME~1.HTM");
  EXPECT_EQ(displayName(mangledName(parts, 10)), "DOCUM~10.HTM");
  EXPECT_EQ(displayName(mangledName(parts, 123)), "DOCU~123.HTM");
}

TEST(ShortNames, ValidityFollowsDosCharacterRules) {
  for (const char* valid : {"A", "ABCDEFGH.ABC", "a-b_c.$$$", "{}()!#%&.'@^", "X~1.`~"})
    EXPECT_TRUE(isValidShortName(valid)) << valid;
  for (const char* invalid : {"", ".", "..", ".A", "A.", "A.B.C", "A B", "A+B", "A,B", "A;B", "A=B", "A[B]",
                              "ABCDEFGHI", "A.ABCD", "\xC3\xA9"})
    EXPECT_FALSE(isValidShortName(invalid)) << invalid;
}

TEST(ShortNames, RememberedAssignmentsWinOverFreshNumbers) {
  std::vector<NamedEntry> entries = {{"longname_a.txt", {}, false}, {"longname_b.txt", {}, false}};
  NameAssignments remembered = {{"longname_b.txt", fcbName("LONGNA~1.TXT")}};
  NameAssignments added;
  auto named = assignShortNames(entries, remembered, added);
  EXPECT_EQ(displayName(named[0].shortName), "LONGNA~2.TXT");
  EXPECT_EQ(displayName(named[1].shortName), "LONGNA~1.TXT");
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(displayName(added.at("longname_a.txt")), "LONGNA~2.TXT");
}

TEST(ShortNames, RememberedNameTakenByAnExactNameIsReassigned) {
  std::vector<NamedEntry> entries = {{"longnames.txt", {}, false}, {"LONGNA~1.TXT", {}, false}};
  NameAssignments remembered = {{"longnames.txt", fcbName("LONGNA~1.TXT")}};
  NameAssignments added;
  auto named = assignShortNames(entries, remembered, added);
  EXPECT_EQ(displayName(named[0].shortName), "LONGNA~1.TXT");  // "LONGNA~1.TXT" sorts first
  EXPECT_EQ(displayName(named[1].shortName), "LONGNA~2.TXT");
}

// A device name remembered for a host file (a map written before device
// names got stand-ins, or edited) is never handed out again.
TEST(ShortNames, ARememberedDeviceNameIsReplaced) {
  std::vector<NamedEntry> entries = {{"auxiliary file", {}, false}};
  NameAssignments remembered = {{"auxiliary file", fcbName("AUX")}};
  NameAssignments added;
  auto named = assignShortNames(entries, remembered, added);
  EXPECT_EQ(displayName(named[0].shortName), "AUXILI~1");
  EXPECT_EQ(displayName(added.at("auxiliary file")), "AUXILI~1");
}

// The numbering as it has always been given: for each new name, in host-name
// order, try BASE~1, BASE~2, ... until one is free. The indexed numbering
// must give the same names.
std::vector<std::string> namesByTrying(std::vector<std::string> hostNames, const NameAssignments& remembered) {
  std::sort(hostNames.begin(), hostNames.end());
  std::set<FcbName> taken;
  std::vector<FcbName> named(hostNames.size());
  std::vector<bool> done(hostNames.size(), false);
  for (size_t i = 0; i < hostNames.size(); ++i)
    if (isValidShortName(hostNames[i]) && taken.insert(shortNameOf(hostNames[i])).second) {
      named[i] = shortNameOf(hostNames[i]);
      done[i] = true;
    }
  for (size_t i = 0; i < hostNames.size(); ++i) {
    auto found = remembered.find(hostNames[i]);
    if (!done[i] && found != remembered.end() && taken.insert(found->second).second) {
      named[i] = found->second;
      done[i] = true;
    }
  }
  for (size_t i = 0; i < hostNames.size(); ++i) {
    if (done[i]) continue;
    MangleParts parts = mangleParts(hostNames[i]);
    unsigned number = 1;
    while (!taken.insert(mangledName(parts, number)).second) ++number;
    named[i] = mangledName(parts, number);
  }
  std::vector<std::string> shown;
  for (const FcbName& name : named) shown.push_back(displayName(name));
  return shown;
}

std::vector<std::string> assignedNames(const std::vector<std::string>& hostNames, const NameAssignments& remembered) {
  std::vector<NamedEntry> entries;
  for (const std::string& name : hostNames) entries.push_back(NamedEntry{name, {}, false});
  NameAssignments added;
  std::vector<std::string> shown;
  for (const NamedEntry& entry : assignShortNames(entries, remembered, added))
    shown.push_back(displayName(entry.shortName));
  return shown;
}

// Folders full of collisions: long names on a few bases that share their
// first characters (so that BASE~10 and BASE~100 of different bases meet),
// short bases, '~' in names, exact 8.3 names that look mangled, and
// remembered names, some of them taken by exact names.
TEST(ShortNames, NumberingMatchesTryingEachNumberInTurn) {
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t below) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % below;
  };
  const std::vector<std::string> bases = {"longname", "longnamf", "longnb", "longn", "ab", "a~b~c_x", "x", "..."};
  const std::vector<std::string> extensions = {".txt", ".text", "", ".tx", ".doc.txt"};
  for (int round = 0; round < 30; ++round) {
    std::set<std::string> hostNames;
    NameAssignments remembered;
    size_t count = 20 + next(1200);
    while (hostNames.size() < count) {
      std::string base = bases[next(static_cast<uint32_t>(bases.size()))];
      std::string extension = extensions[next(static_cast<uint32_t>(extensions.size()))];
      std::string number = std::to_string(next(2000));
      switch (next(8)) {
        case 0: {  // an exact name that looks mangled: LONGN~12.TXT, AB~7
          std::string shortBase = base.substr(0, 1 + next(5)) + "~" + std::to_string(1 + next(150));
          if (shortBase.size() > 8) shortBase = shortBase.substr(shortBase.size() - 8);
          hostNames.insert(shortBase + extension.substr(0, 4));
          break;
        }
        case 1: {  // a long name with a remembered mangled name
          std::string hostName = base + "_r" + number + extension;
          hostNames.insert(hostName);
          remembered[hostName] = mangledName(mangleParts(hostName), 1 + next(120));
          break;
        }
        default:
          hostNames.insert(base + "_" + number + extension);
      }
    }
    std::vector<std::string> names(hostNames.begin(), hostNames.end());
    EXPECT_EQ(assignedNames(names, remembered), namesByTrying(names, remembered)) << "round " << round;
  }
}

// Many long names colliding on their first six characters, beside exact
// names and a remembered name that take numbers in between, and a second
// base that runs into the first one's shortened names.
TEST(NameMapFile, ManyCollidingLongNamesGetUniqueStableNames) {
  TempDir dir;
  TempDir state;
  std::vector<std::string> hostNames = {"LONGN~10.TXT", "LONGNA~5.TXT", "longname_extra.doc"};
  for (int i = 0; i < 1100; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "longname_%04d.txt", i);
    hostNames.push_back(name);
  }
  for (int i = 0; i <= 10; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "longnb_%02d.txt", i);
    hostNames.push_back(name);
  }
  for (const std::string& name : hostNames) dir.write(name, name);
  std::ofstream(state.at("names.map")) << "\tlongname_1099.txt\tLONG~200.TXT\n";  // from an earlier run
  HostVolumeOptions options;
  options.nameMapFile = state.at("names.map");

  const std::vector<std::pair<std::string, std::string>> expected = {
      {"LONGN~10.TXT", "LONGN~10.TXT"},       {"LONGNA~5.TXT", "LONGNA~5.TXT"},
      {"longname_0000.txt", "LONGNA~1.TXT"},  {"longname_0004.txt", "LONGNA~6.TXT"},
      {"longname_0007.txt", "LONGNA~9.TXT"},  {"longname_0008.txt", "LONGN~11.TXT"},
      {"longname_0096.txt", "LONGN~99.TXT"},  {"longname_0097.txt", "LONG~100.TXT"},
      {"longname_0196.txt", "LONG~199.TXT"},  {"longname_0197.txt", "LONG~201.TXT"},
      {"longname_0995.txt", "LONG~999.TXT"},  {"longname_0996.txt", "LON~1000.TXT"},
      {"longname_1098.txt", "LON~1102.TXT"},  {"longname_1099.txt", "LONG~200.TXT"},
      {"longname_extra.doc", "LONGNA~1.DOC"}, {"longnb_00.txt", "LONGNB~1.TXT"},
      {"longnb_08.txt", "LONGNB~9.TXT"},      {"longnb_09.txt", "LON~1103.TXT"},
      {"longnb_10.txt", "LON~1104.TXT"},
  };
  auto checkExpected = [&](HostVolume& volume, const char* when) {
    for (const auto& [hostName, shortName] : expected) {
      auto file = volume.open(dosPath(shortName), OpenAccess::Read);
      ASSERT_TRUE(file.ok()) << when << ": " << shortName;
      std::string content(hostName.size() + 1, '\0');
      auto got = file.value->read({reinterpret_cast<uint8_t*>(content.data()), content.size()});
      content.resize(got.value);
      EXPECT_EQ(content, hostName) << when << ": " << shortName;
    }
  };

  auto first = openVolume(dir, options);
  std::vector<std::string> shown = namesOf(first->listDirectory({}).value);
  ASSERT_EQ(shown.size(), hostNames.size());
  EXPECT_EQ(std::set<std::string>(shown.begin(), shown.end()).size(), shown.size());
  checkExpected(*first, "first scan");

  first->invalidate();  // scanned again, the map read again from the file
  EXPECT_EQ(namesOf(first->listDirectory({}).value), shown);
  checkExpected(*first, "second scan");

  auto second = openVolume(dir, options);  // another process of the PC
  EXPECT_EQ(namesOf(second->listDirectory({}).value), shown);
  checkExpected(*second, "new volume");
}

TEST(NameMapFile, EncodingRoundTripsAwkwardHostNames) {
  for (std::string text : {std::string("plain"), std::string("tab\there"), std::string("new\nline"),
                           std::string("100%"), std::string("sp ace"), std::string("\x7f\x01", 2)})
    EXPECT_EQ(decodeMapText(encodeMapText(text)), text);
  EXPECT_EQ(encodeMapText("a b\t%"), "a%20b%09%25");
}

// The same long names seen by a second volume (another process of the
// session) after a new long name that sorts first was added in between.
TEST(NameMapFile, NumberingStaysStableAcrossRunsWhenANameIsAdded) {
  TempDir dir;
  TempDir state;
  dir.makeDirectory("Programs Folder");
  dir.write("Programs Folder/longname_b.txt", "b");
  dir.write("longname_b.txt", "b");
  HostVolumeOptions options;
  options.nameMapFile = state.at("names.map");
  {
    auto first = openVolume(dir, options);
    EXPECT_EQ(namesOf(first->listDirectory({}).value), (std::vector<std::string>{"PROGRA~1", "LONGNA~1.TXT"}));
    EXPECT_EQ(namesOf(first->listDirectory(dosPath("PROGRA~1")).value), (std::vector<std::string>{"LONGNA~1.TXT"}));
  }
  dir.write("longname_a.txt", "a");
  dir.write("Programs Folder/longname_a.txt", "a");
  auto second = openVolume(dir, options);
  auto root = second->listDirectory({}).value;
  EXPECT_EQ(namesOf(root), (std::vector<std::string>{"PROGRA~1", "LONGNA~2.TXT", "LONGNA~1.TXT"}));
  EXPECT_EQ(root[2].sizeBytes, 1u);
  auto file = second->open(dosPath("PROGRA~1\\LONGNA~1.TXT"), OpenAccess::Read).value;
  ASSERT_TRUE(file);
  uint8_t byte = 0;
  EXPECT_TRUE(file->read({&byte, 1}).ok());
  EXPECT_EQ(byte, 'b');
}

// Host files named like devices keep their stand-ins in a later volume
// after a name that sorts before them joined the folder; they open as the
// files they stand for.
TEST(NameMapFile, DeviceNameStandInsStayStableAcrossRuns) {
  TempDir dir;
  TempDir state;
  dir.write("con.txt", "console file");
  dir.write("aux", "aux file");
  HostVolumeOptions options;
  options.nameMapFile = state.at("names.map");
  EXPECT_EQ(namesOf(openVolume(dir, options)->listDirectory({}).value),
            (std::vector<std::string>{"AUX~1", "CON~1.TXT"}));
  dir.write("CON.TXT", "upper");
  dir.write("AUX", "upper");
  auto second = openVolume(dir, options);
  EXPECT_EQ(namesOf(second->listDirectory({}).value),
            (std::vector<std::string>{"AUX~2", "CON~2.TXT", "AUX~1", "CON~1.TXT"}));
  for (auto [name, text] : {std::pair{"AUX~1", "aux file"}, std::pair{"CON~1.TXT", "console file"}}) {
    auto file = second->open(dosPath(name), OpenAccess::Read);
    ASSERT_TRUE(file.ok()) << name;
    std::string bytes(32, '\0');
    auto read = file.value->read({reinterpret_cast<uint8_t*>(bytes.data()), bytes.size()});
    ASSERT_TRUE(read.ok()) << name;
    EXPECT_EQ(bytes.substr(0, read.value), text) << name;
  }
}

TEST(NameMapFile, WithoutAMapFileEachVolumeNumbersAfresh) {
  TempDir dir;
  dir.write("longname_b.txt", "b");
  EXPECT_EQ(namesOf(openVolume(dir)->listDirectory({}).value), (std::vector<std::string>{"LONGNA~1.TXT"}));
  dir.write("longname_a.txt", "a");
  EXPECT_EQ(namesOf(openVolume(dir)->listDirectory({}).value),
            (std::vector<std::string>{"LONGNA~1.TXT", "LONGNA~2.TXT"}));
}

TEST(NameMapFile, AVolumeSeesAssignmentsAnotherVolumeMadeWhileOpen) {
  TempDir dir;
  TempDir state;
  HostVolumeOptions options;
  options.nameMapFile = state.at("names.map");
  auto parent = openVolume(dir, options);
  auto child = openVolume(dir, options);
  dir.write("longname_b.txt", "b");
  EXPECT_TRUE(child->listDirectory({}).ok());  // the child names it first
  dir.write("longname_a.txt", "a");
  EXPECT_EQ(namesOf(parent->listDirectory({}).value), (std::vector<std::string>{"LONGNA~2.TXT", "LONGNA~1.TXT"}));
}

// A map file that cannot take an append (its folder is missing, the disk
// is full): the names hold in this volume and are appended at its next
// look, so another volume numbers the same way.
TEST(NameMapFile, AFailedAppendIsWrittenAtTheNextLook) {
  EXPECT_EQ(NameMap("/dev/full").record("", {{"longname_b.txt", fcbName("LONGNA~1.TXT")}}).error, DosError::WriteFault);
  TempDir dir;
  TempDir state;
  HostVolumeOptions options;
  options.nameMapFile = state.at("later/names.map");
  dir.write("longname_b.txt", "b");
  auto first = openVolume(dir, options);
  EXPECT_EQ(namesOf(first->listDirectory({}).value), (std::vector<std::string>{"LONGNA~1.TXT"}));
  state.makeDirectory("later");
  EXPECT_EQ(namesOf(first->listDirectory({}).value), (std::vector<std::string>{"LONGNA~1.TXT"}));
  dir.write("longname_a.txt", "a");
  auto second = openVolume(dir, options);  // another process of the PC
  EXPECT_EQ(namesOf(second->listDirectory({}).value), (std::vector<std::string>{"LONGNA~2.TXT", "LONGNA~1.TXT"}));
  EXPECT_EQ(namesOf(first->listDirectory({}).value), (std::vector<std::string>{"LONGNA~2.TXT", "LONGNA~1.TXT"}));
}

TEST(NameMapFile, UnreadableLinesAreSkipped) {
  TempDir dir;
  TempDir state;
  dir.write("longname_b.txt", "b");
  dir.write("longname_a.txt", "a");
  std::ofstream(state.at("names.map")) << "garbage\n\tlongname_b.txt\tNOT VALID\n\tlongname_b.txt\tLONGNA~7.TXT\n";
  HostVolumeOptions options;
  options.nameMapFile = state.at("names.map");
  EXPECT_EQ(namesOf(openVolume(dir, options)->listDirectory({}).value),
            (std::vector<std::string>{"LONGNA~1.TXT", "LONGNA~7.TXT"}));
}

}  // namespace
}  // namespace zel
