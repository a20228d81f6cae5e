// Find first/next (4Eh/4Fh) on FAT images and host folders: the attribute
// rules, wildcards, the label, "." and "..", and independent searches.
#include "tests/unit/dos/dostestutil.h"

namespace zel {
namespace {

using dostest::findAll;
using dostest::Image;
using dostest::namesFound;
using Names = std::set<std::string>;

// A diskette with one entry of each kind in its root.
class AttributeDiskette : public ::testing::Test {
 protected:
  void SetUp() override {
    ZEL_REQUIRE_FAT_JUDGES();
    image_ = std::make_unique<Image>();
    for (const char* name : {"NORMAL.TXT", "ARCHIVE.TXT", "READONLY.TXT", "HIDDEN.TXT", "SYSTEM.SYS", "HIDSYS.BIN"})
      image_->add(name);
    image_->attrib("-a", "NORMAL.TXT");
    image_->attrib("+r", "READONLY.TXT");
    image_->attrib("+h", "HIDDEN.TXT");
    image_->attrib("+s", "SYSTEM.SYS");
    image_->attrib("+h +s", "HIDSYS.BIN");
    image_->mkdir("SUBDIR");
    image_->label("MYDISK");
    dostest::insert(pc_, 0, image_->path());
  }
  Dos& dos() { return pc_.pc().dos(); }

  test::TestPc pc_;
  std::unique_ptr<Image> image_;
};

TEST_F(AttributeDiskette, SearchAttributeDecidesWhatIsReported) {
  const Names normal = {"NORMAL.TXT", "ARCHIVE.TXT", "READONLY.TXT"};
  auto with = [&normal](Names more) {
    more.insert(normal.begin(), normal.end());
    return more;
  };
  struct Case {
    uint16_t attributes;
    Names expected;
  };
  const Case cases[] = {
      {0x00, normal},
      {0x01, normal},  // read-only and archive never restrict
      {0x20, normal},
      {0x21, normal},
      {0x02, with({"HIDDEN.TXT"})},
      {0x04, with({"SYSTEM.SYS"})},
      {0x06, with({"HIDDEN.TXT", "SYSTEM.SYS", "HIDSYS.BIN"})},
      {0x10, with({"SUBDIR"})},
      {0x08, {"MYDISK"}},  // the label alone
      {0x09, {"MYDISK"}},
      {0x28, {"MYDISK"}},
      {0x18, with({"MYDISK", "SUBDIR"})},
      {0x3E, with({"HIDDEN.TXT", "SYSTEM.SYS", "HIDSYS.BIN", "SUBDIR", "MYDISK"})},
      {0x3F, with({"HIDDEN.TXT", "SYSTEM.SYS", "HIDSYS.BIN", "SUBDIR", "MYDISK"})},
  };
  for (const Case& test : cases)
    EXPECT_EQ(namesFound(dos(), "A:*.*", test.attributes), test.expected) << "CX " << std::hex << test.attributes;
}

TEST_F(AttributeDiskette, FoundEntryCarriesAttributesDateAndSize) {
  image_->add("SIZED.DAT", std::string(1234, 'x'));
  ++pc_.machine().drives[0].mediaChanges;
  auto found = findAll(dos(), "A:SIZED.DAT", 0);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].sizeBytes, 1234u);
  EXPECT_EQ(found[0].attributes, attr::kArchive);
  EXPECT_NE(found[0].date, 0) << "mcopy dates what it writes";
  auto hidden = findAll(dos(), "A:HIDSYS.BIN", 0x06);
  ASSERT_EQ(hidden.size(), 1u);
  EXPECT_EQ(hidden[0].attributes, attr::kHidden | attr::kSystem | attr::kArchive);
  auto label = findAll(dos(), "A:*.*", 0x08);
  ASSERT_EQ(label.size(), 1u);
  EXPECT_EQ(label[0].attributes & 0x0F, attr::kVolumeLabel);
}

TEST_F(AttributeDiskette, LabelSearchLooksInTheRootFromAnyDirectory) {
  ASSERT_TRUE(dos().changeDirectory("A:\\SUBDIR").ok());
  EXPECT_EQ(namesFound(dos(), "A:*.*", 0x08), Names{"MYDISK"});
  EXPECT_EQ(namesFound(dos(), "A:\\SUBDIR\\*.*", 0x08), Names{"MYDISK"});
}

TEST_F(AttributeDiskette, SubDirectoryReportsDotEntriesToDirectorySearches) {
  image_->add("SUBDIR/INNER.TXT");
  ++pc_.machine().drives[0].mediaChanges;
  EXPECT_EQ(namesFound(dos(), "A:\\SUBDIR\\*.*", 0x10), (Names{".", "..", "INNER.TXT"}));
  EXPECT_EQ(namesFound(dos(), "A:\\SUBDIR\\*.*", 0x00), Names{"INNER.TXT"});
  auto dots = findAll(dos(), "A:\\SUBDIR\\*.*", 0x10);
  ASSERT_GE(dots.size(), 2u);
  EXPECT_EQ(dots[0].name, ".");
  EXPECT_EQ(dots[0].attributes, attr::kDirectory);
}

TEST_F(AttributeDiskette, FailuresGiveTheirCodes) {
  DosError error = DosError::None;
  EXPECT_TRUE(findAll(dos(), "A:NOSUCH.*", 0x3E, &error).empty());
  EXPECT_EQ(error, DosError::NoMoreFiles);
  findAll(dos(), "A:\\NODIR\\*.*", 0, &error);
  EXPECT_EQ(error, DosError::PathNotFound);
  findAll(dos(), "B:*.*", 0, &error);
  EXPECT_EQ(error, DosError::DriveNotReady) << "empty drive";
  findAll(dos(), "F:*.*", 0, &error);
  EXPECT_EQ(error, DosError::InvalidDrive);
  std::array<uint8_t, 43> fresh{};
  dos().setTransferArea(fresh);
  EXPECT_EQ(dos().findNext().error, DosError::NoMoreFiles) << "no search in this area";
}

TEST(FindWildcards, MatchAsDosMatchesElevenCharacterNames) {
  ZEL_REQUIRE_FAT_JUDGES();
  Image image;
  for (const char* name : {"ABC.TXT", "ABD.TXT", "AB.TXT", "ABCDEFGH.DOC", "README", "ABCD", "X.C"}) image.add(name);
  test::TestPc pc;
  dostest::insert(pc, 0, image.path());
  Dos& dos = pc.pc().dos();
  struct Case {
    const char* pattern;
    Names expected;
  };
  const Case cases[] = {
      {"A:*.*", {"ABC.TXT", "ABD.TXT", "AB.TXT", "ABCDEFGH.DOC", "README", "ABCD", "X.C"}},
      {"A:AB?.TXT", {"ABC.TXT", "ABD.TXT", "AB.TXT"}},  // ? matches the blank after AB
      {"A:*.TXT", {"ABC.TXT", "ABD.TXT", "AB.TXT"}},
      {"A:*", {"README", "ABCD"}},  // no extension
      {"A:A*", {"ABCD"}},
      {"A:A*B.TXT", {"ABC.TXT", "ABD.TXT", "AB.TXT"}},  // what follows * is ignored
      {"A:?.C", {"X.C"}},
      {"A:AB*.T*", {"ABC.TXT", "ABD.TXT", "AB.TXT"}},
      {"A:readme", {"README"}},
      {"A:ABCDEFGHIJ.DOCX", {"ABCDEFGH.DOC"}},  // cut to 8.3 as DOS cuts it
      {"A:????????.???", {"ABC.TXT", "ABD.TXT", "AB.TXT", "ABCDEFGH.DOC", "README", "ABCD", "X.C"}},
      {"A:*.", {"README", "ABCD"}},
  };
  for (const Case& test : cases) EXPECT_EQ(namesFound(dos, test.pattern, 0), test.expected) << test.pattern;
}

TEST(FindLabel, LongLabelShowsADotAfterItsEighthCharacter) {
  ZEL_REQUIRE_FAT_JUDGES();
  Image image;
  image.add("FILE.TXT");
  test::TestPc pc;
  dostest::insert(pc, 0, image.path());
  Dos& dos = pc.pc().dos();
  std::vector<uint8_t> create = dostest::extendedFcb(0x08, 1, "Formatted  ");
  std::array<uint8_t, 44> area{};
  dos.setTransferArea(area);
  ASSERT_EQ(dos.fcbCreate(create), 0x00);
  auto found = findAll(dos, "A:*.*", 0x08);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].name, "Formatte.d");
  dos.endProgram();
  EXPECT_NE(image.labelShown().find("Formatted"), std::string::npos) << image.labelShown();
  EXPECT_TRUE(dostest::fsckClean(image.path()));

  Image eight;
  eight.label("EIGHTCHR");
  dostest::insert(pc, 0, eight.path());
  EXPECT_EQ(namesFound(dos, "A:*.*", 0x08), Names{"EIGHTCHR"});
  Image none;
  none.add("FILE.TXT");
  dostest::insert(pc, 0, none.path());
  DosError error = DosError::None;
  EXPECT_TRUE(findAll(dos, "A:*.*", 0x08, &error).empty()) << "files without a label";
  EXPECT_EQ(error, DosError::NoMoreFiles);
}

TEST(FindState, SearchesInTwoAreasGoOnIndependently) {
  ZEL_REQUIRE_FAT_JUDGES();
  Image image;
  for (const char* name : {"ONE.TXT", "TWO.TXT", "THREE.TXT"}) image.add(name);
  image.mkdir("SUB");
  for (const char* name : {"A.DAT", "B.DAT"}) image.add(std::string("SUB/") + name);
  test::TestPc pc;
  dostest::insert(pc, 0, image.path());
  Dos& dos = pc.pc().dos();
  std::array<uint8_t, 43> outer{}, inner{};
  Names outerNames, innerNames;
  dos.setTransferArea(outer);
  for (DosStatus o = dos.findFirst("A:*.TXT", 0); o.ok(); o = dos.findNext()) {
    outerNames.insert(dostest::foundIn(outer.data()).name);
    dos.setTransferArea(inner);
    for (DosStatus i = dos.findFirst("A:\\SUB\\*.DAT", 0); i.ok(); i = dos.findNext())
      innerNames.insert(dostest::foundIn(inner.data()).name);
    dos.setTransferArea(outer);
  }
  EXPECT_EQ(outerNames, (Names{"ONE.TXT", "TWO.TXT", "THREE.TXT"}));
  EXPECT_EQ(innerNames, (Names{"A.DAT", "B.DAT"}));
}

TEST(FindState, DeletingWhatWasFoundSkipsNothing) {
  ZEL_REQUIRE_FAT_JUDGES();
  Image image;
  for (int index = 0; index < 10; ++index) image.add("F" + std::to_string(index) + ".TXT");
  test::TestPc pc;
  dostest::insert(pc, 0, image.path());
  Dos& dos = pc.pc().dos();
  std::array<uint8_t, 43> area{};
  dos.setTransferArea(area);
  int deleted = 0;
  for (DosStatus s = dos.findFirst("A:*.TXT", 0); s.ok(); s = dos.findNext()) {
    std::string path = "A:" + dostest::foundIn(area.data()).name;
    if (dos.deleteFile(path.c_str()).ok()) ++deleted;
  }
  EXPECT_EQ(deleted, 10);
  dos.endProgram();
  EXPECT_TRUE(image.names().empty());
  EXPECT_TRUE(dostest::fsckClean(image.path()));
}

TEST(FindHost, HostFolderFollowsTheSameRules) {
  test::TestPc pc;
  const auto& c = pc.driveC().path();
  pc.driveC().write("readme.txt", "hello");
  pc.driveC().write(".hidden", "x");
  std::filesystem::create_directory(c / "docs");
  pc.driveC().write("docs/a.doc", "a");
  Dos& dos = pc.pc().dos();
  EXPECT_EQ(namesFound(dos, "*.*", 0), Names{"README.TXT"});
  EXPECT_EQ(namesFound(dos, "C:\\*.*", 0x12).count("DOCS"), 1u);
  EXPECT_EQ(namesFound(dos, "*.*", 0x16).size(), 3u) << "the dot-file is hidden";
  EXPECT_EQ(namesFound(dos, "docs\\*.*", 0x10), (Names{".", "..", "A.DOC"}));
  DosError error = DosError::None;
  EXPECT_TRUE(findAll(dos, "*.*", 0x08, &error).empty()) << "a host folder has no label";
  EXPECT_EQ(error, DosError::NoMoreFiles);
  auto found = findAll(dos, "README.TXT", 0);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].sizeBytes, 5u);
}

}  // namespace
}  // namespace zel
