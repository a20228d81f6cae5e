// 8.3 names for host names: validity, mangling, stable numbering.
#include <gtest/gtest.h>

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

TEST_P(NamingTable, AssignsExpectedShortNames) {
  EXPECT_EQ(assignedNames(GetParam().hostNames), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NamingTable,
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
        NamingCase{{"readme.txt", "README.TXT", "ReadMe.txt"}, {"README.TXT", "README~1.TXT", "README~2.TXT"}},
        // a trailing dot or an over-long part is not a valid 8.3 name
        NamingCase{{"abc.", "abcdefghi", "a.abcd"}, {"A~1.ABC", "ABC~1", "ABCDEF~1"}}));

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
  NameAssignments remembered = {{"longname_b.txt", fcb("LONGNA~1.TXT")}};
  NameAssignments added;
  auto named = assignShortNames(entries, remembered, added);
  EXPECT_EQ(displayName(named[0].shortName), "LONGNA~2.TXT");
  EXPECT_EQ(displayName(named[1].shortName), "LONGNA~1.TXT");
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(displayName(added.at("longname_a.txt")), "LONGNA~2.TXT");
}

TEST(ShortNames, RememberedNameTakenByAnExactNameIsReassigned) {
  std::vector<NamedEntry> entries = {{"longnames.txt", {}, false}, {"LONGNA~1.TXT", {}, false}};
  NameAssignments remembered = {{"longnames.txt", fcb("LONGNA~1.TXT")}};
  NameAssignments added;
  auto named = assignShortNames(entries, remembered, added);
  EXPECT_EQ(displayName(named[0].shortName), "LONGNA~1.TXT");  // "LONGNA~1.TXT" sorts first
  EXPECT_EQ(displayName(named[1].shortName), "LONGNA~2.TXT");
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
  file->read({&byte, 1});
  EXPECT_EQ(byte, 'b');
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
  child->listDirectory({});  // the child names it first
  dir.write("longname_a.txt", "a");
  EXPECT_EQ(namesOf(parent->listDirectory({}).value), (std::vector<std::string>{"LONGNA~2.TXT", "LONGNA~1.TXT"}));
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
