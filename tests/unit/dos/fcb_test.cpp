// The FCB functions 11h, 13h, 16h, 17h as the label and erase tools use
// them: normal and extended FCBs, labels, write protection, empty drives.
#include "tests/support/privilege.h"
#include "tests/unit/dos/dostestutil.h"

namespace zel {
namespace {

using dostest::extendedFcb;
using dostest::Image;
using dostest::normalFcb;
using Names = std::set<std::string>;

constexpr uint8_t kOk = 0x00, kFailed = 0xFF;
const std::string kAll = "???????????";

class FcbDiskette : public ::testing::Test {
 protected:
  void SetUp() override {
    ZEL_REQUIRE_FAT_JUDGES();
    image_ = std::make_unique<Image>();
    dos().setTransferArea(area_);
  }
  void insert(bool writeProtected = false) { dostest::insert(pc_, 0, image_->path(), writeProtected); }
  Dos& dos() { return pc_.pc().dos(); }
  // Ends the program, so that everything is on the image for the judges.
  void finish() {
    dos().endProgram();
    EXPECT_TRUE(dostest::fsckClean(image_->path()));
  }
  std::string areaText(size_t offset, size_t count) const {
    return {reinterpret_cast<const char*>(area_.data() + offset), count};
  }

  test::TestPc pc_;
  std::unique_ptr<Image> image_;
  std::array<uint8_t, 64> area_{};
};

TEST_F(FcbDiskette, DeleteAllTakesNormalFilesOfTheCurrentDirectoryOnly) {
  for (const char* name : {"ONE.TXT", "TWO", "READONLY.TXT", "HIDDEN.TXT", "SYSTEM.SYS"}) image_->add(name);
  image_->attrib("+r", "READONLY.TXT");
  image_->attrib("+h", "HIDDEN.TXT");
  image_->attrib("+s", "SYSTEM.SYS");
  image_->mkdir("SUB");
  image_->add("SUB/INNER.TXT");
  image_->label("KEEPME");
  insert();
  std::vector<uint8_t> erase = normalFcb(1, kAll);
  EXPECT_EQ(dos().fcbDelete(erase), kOk);
  EXPECT_EQ(dos().fcbDelete(erase), kFailed) << "nothing left to delete";
  finish();
  EXPECT_EQ(image_->names(), (Names{"READONLY.TXT", "HIDDEN.TXT", "SYSTEM.SYS", "SUB"}));
  EXPECT_EQ(image_->names("SUB"), Names{"INNER.TXT"});
  EXPECT_NE(image_->labelShown().find("KEEPME"), std::string::npos);
}

TEST_F(FcbDiskette, DeleteWorksInTheDrivesCurrentDirectory) {
  image_->add("ROOT.TXT");
  image_->mkdir("SUB");
  image_->add("SUB/A.TXT");
  image_->add("SUB/B.DAT");
  insert();
  ASSERT_TRUE(dos().changeDirectory("A:SUB").ok());
  std::vector<uint8_t> erase = normalFcb(1, "????????TXT");
  EXPECT_EQ(dos().fcbDelete(erase), kOk);
  finish();
  EXPECT_EQ(image_->names("SUB"), Names{"B.DAT"});
  EXPECT_EQ(image_->names(), (Names{"ROOT.TXT", "SUB"}));
}

TEST_F(FcbDiskette, DeleteOnAnEmptyDisketteFails) {
  insert();
  std::vector<uint8_t> erase = normalFcb(1, kAll);
  EXPECT_EQ(dos().fcbDelete(erase), kFailed);
  image_->mkdir("ONLYDIR");
  image_->add("HIDDEN.TXT");
  image_->attrib("+h", "HIDDEN.TXT");
  insert();
  EXPECT_EQ(dos().fcbDelete(erase), kFailed) << "a directory and a hidden file are not deleted";
}

TEST_F(FcbDiskette, ExtendedLabelFcbDeletesTheLabelOnly) {
  image_->add("FILE.TXT");
  image_->label("GOING");
  insert();
  std::vector<uint8_t> erase = extendedFcb(0x08, 1, kAll);
  EXPECT_EQ(dos().fcbDelete(erase), kOk);
  EXPECT_EQ(dos().fcbDelete(erase), kFailed);
  finish();
  EXPECT_EQ(image_->names(), Names{"FILE.TXT"});
  EXPECT_EQ(image_->labelShown().find("GOING"), std::string::npos) << image_->labelShown();
}

TEST_F(FcbDiskette, SearchFindsTheLabelAsAnExtendedFcbImage) {
  image_->add("FILE.TXT");
  image_->label("MYLABEL");
  insert();
  std::vector<uint8_t> search = extendedFcb(0x08, 1, kAll);
  ASSERT_EQ(dos().fcbSearchFirst(search), kOk);
  EXPECT_EQ(area_[0], 0xFF);
  EXPECT_EQ(areaText(1, 5), std::string(5, '\0'));
  EXPECT_EQ(area_[7], 1) << "drive A";
  EXPECT_EQ(areaText(8, 11), "MYLABEL    ");
  EXPECT_EQ(area_[8 + 11] & 0x0F, attr::kVolumeLabel);

  std::vector<uint8_t> normal = normalFcb(0, "FILE    TXT");
  dos().selectDrive(0);
  std::fill(area_.begin(), area_.end(), 0xEE);
  ASSERT_EQ(dos().fcbSearchFirst(normal), kOk);
  EXPECT_EQ(area_[0], 1) << "the drive the default stood for";
  EXPECT_EQ(areaText(1, 11), "FILE    TXT");
  std::vector<uint8_t> none = normalFcb(1, "NOSUCH  TXT");
  EXPECT_EQ(dos().fcbSearchFirst(none), kFailed);
}

TEST_F(FcbDiskette, LabelCreateRenameAndDuplicate) {
  image_->add("FILE.TXT");
  insert();
  std::vector<uint8_t> search = extendedFcb(0x08, 1, kAll);
  EXPECT_EQ(dos().fcbSearchFirst(search), kFailed) << "no label yet";
  std::vector<uint8_t> create = extendedFcb(0x08, 1, "Seven77    ");
  EXPECT_EQ(dos().fcbCreate(create), kOk);
  ASSERT_EQ(dos().fcbSearchFirst(search), kOk);
  EXPECT_EQ(areaText(8, 11), "Seven77    ") << "stored as typed";
  EXPECT_EQ(area_[8 + 11], 0x28) << "label with the archive bit";
  EXPECT_EQ(dos().fcbCreate(create), kFailed) << "a label exists already";

  std::vector<uint8_t> rename = extendedFcb(0x08, 1, kAll);
  dostest::setNewName(rename, "RENAMED 123");
  EXPECT_EQ(dos().fcbRename(rename), kOk);
  finish();
  EXPECT_NE(image_->labelShown().find("RENAMED 123"), std::string::npos) << image_->labelShown();
  EXPECT_EQ(image_->names(), Names{"FILE.TXT"});
}

TEST_F(FcbDiskette, RenameWithoutALabelFails) {
  image_->add("FILE.TXT");
  insert();
  std::vector<uint8_t> rename = extendedFcb(0x08, 1, kAll);
  dostest::setNewName(rename, "NEWLABEL");
  EXPECT_EQ(dos().fcbRename(rename), kFailed);
}

TEST_F(FcbDiskette, FileCreateAndRenameWithNormalFcbs) {
  image_->add("OLD.TXT", "contents");
  image_->add("TAKEN.TXT");
  insert();
  std::vector<uint8_t> rename = normalFcb(1, "OLD     TXT");
  dostest::setNewName(rename, "TAKEN   TXT");
  EXPECT_EQ(dos().fcbRename(rename), kFailed) << "the new name exists";
  dostest::setNewName(rename, "NEW     ???");
  EXPECT_EQ(dos().fcbRename(rename), kOk) << "? keeps the old character";
  std::vector<uint8_t> missing = normalFcb(1, "MISSING TXT");
  dostest::setNewName(missing, "OTHER   TXT");
  EXPECT_EQ(dos().fcbRename(missing), kFailed) << "nothing matched";
  std::vector<uint8_t> create = normalFcb(1, "MADE    DAT");
  EXPECT_EQ(dos().fcbCreate(create), kOk);
  std::vector<uint8_t> wild = normalFcb(1, "MADE?   DAT");
  EXPECT_EQ(dos().fcbCreate(wild), kFailed);
  finish();
  EXPECT_EQ(image_->names(), (Names{"NEW.TXT", "TAKEN.TXT", "MADE.DAT"}));
  EXPECT_EQ(image_->contents("NEW.TXT"), "contents");
}

TEST_F(FcbDiskette, WriteProtectedDisketteRefusesEveryChange) {
  image_->add("FILE.TXT");
  image_->label("PROTECTED");
  insert(true);
  std::vector<uint8_t> erase = normalFcb(1, kAll);
  EXPECT_EQ(dos().fcbDelete(erase), kFailed);
  std::vector<uint8_t> rename = extendedFcb(0x08, 1, kAll);
  dostest::setNewName(rename, "NEWNAME");
  EXPECT_EQ(dos().fcbRename(rename), kFailed);
  std::vector<uint8_t> create = normalFcb(1, "NEW     TXT");
  EXPECT_EQ(dos().fcbCreate(create), kFailed);
  std::vector<uint8_t> search = extendedFcb(0x08, 1, kAll);
  EXPECT_EQ(dos().fcbSearchFirst(search), kOk) << "reading is fine";
  EXPECT_EQ(dos().createFile("A:NEW.TXT", 0).error, DosError::WriteProtected);
  EXPECT_EQ(dos().deleteFile("A:FILE.TXT").error, DosError::WriteProtected);
  EXPECT_EQ(dos().makeDirectory("A:NEWDIR").error, DosError::WriteProtected);
  finish();
  EXPECT_EQ(image_->names(), Names{"FILE.TXT"});
}

TEST_F(FcbDiskette, ReadOnlyImageFileIsWriteProtected) {
  image_->add("FILE.TXT");
  std::filesystem::permissions(image_->path(), std::filesystem::perms::owner_read);
  test::OwnerPermissionsOnly asOwner;
  ASSERT_TRUE(asOwner.ok());
  insert();
  std::vector<uint8_t> erase = normalFcb(1, kAll);
  EXPECT_EQ(dos().fcbDelete(erase), kFailed);
  EXPECT_EQ(dos().createFile("A:NEW.TXT", 0).error, DosError::WriteProtected);
}

TEST(FcbEmptyDrive, EveryFunctionFails) {
  test::TestPc pc;
  Dos& dos = pc.pc().dos();
  std::array<uint8_t, 64> area{};
  dos.setTransferArea(area);
  std::vector<uint8_t> label = extendedFcb(0x08, 1, kAll);
  std::vector<uint8_t> files = normalFcb(2, kAll);
  EXPECT_EQ(dos.fcbSearchFirst(label), kFailed);
  EXPECT_EQ(dos.fcbDelete(files), kFailed);
  EXPECT_EQ(dos.fcbCreate(label), kFailed);
  EXPECT_EQ(dos.fcbRename(label), kFailed);
  std::vector<uint8_t> noDrive = normalFcb(9, kAll);
  EXPECT_EQ(dos.fcbDelete(noDrive), kFailed);
}

// A control block or a transfer area cut short is refused before a byte
// past its end is read or written.
TEST(FcbHost, ABlockOrAnAreaCutShortFails) {
  test::TestPc pc;
  pc.driveC().write("a.txt", "a");
  Dos& dos = pc.pc().dos();
  std::array<uint8_t, 64> area{};
  dos.setTransferArea(area);
  std::vector<uint8_t> normal = normalFcb(0, kAll);
  std::vector<uint8_t> extended = extendedFcb(0x00, 0, kAll);
  EXPECT_EQ(dos.fcbSearchFirst(std::span(normal).first(fcb::kNormalBytes - 1)), kFailed);
  EXPECT_EQ(dos.fcbSearchFirst(std::span(extended).first(fcb::kNormalBytes)), kFailed);
  EXPECT_EQ(dos.fcbDelete(std::span(normal).first(fcb::kName)), kFailed);
  EXPECT_TRUE(std::filesystem::exists(pc.driveC().path() / "a.txt"));
  EXPECT_EQ(dos.fcbSearchFirst(normal), kOk) << "the whole block finds the file";
  std::array<uint8_t, 32> small{};
  dos.setTransferArea(small);
  EXPECT_EQ(dos.fcbSearchFirst(normal), kFailed) << "no room for the result";
  EXPECT_EQ(dos.findFirst("*.*", 0).error, DosError::InvalidData);
  EXPECT_EQ(small, (std::array<uint8_t, 32>{})) << "nothing written";
}

TEST(FcbHost, HostFolderHasNoLabelToMake) {
  test::TestPc pc;
  pc.driveC().write("a.txt", "a");
  pc.driveC().write("b.txt", "b");
  Dos& dos = pc.pc().dos();
  std::vector<uint8_t> create = extendedFcb(0x08, 3, "HOSTLABEL  ");
  EXPECT_EQ(dos.fcbCreate(create), kFailed);
  std::vector<uint8_t> erase = normalFcb(0, "A       TXT");
  EXPECT_EQ(dos.fcbDelete(erase), kOk);
  EXPECT_FALSE(std::filesystem::exists(pc.driveC().path() / "a.txt"));
  EXPECT_TRUE(std::filesystem::exists(pc.driveC().path() / "b.txt"));
  std::vector<uint8_t> device = normalFcb(0, "CON        ");
  EXPECT_EQ(dos.fcbCreate(device), kFailed) << "no file named after a device";
  EXPECT_FALSE(std::filesystem::exists(pc.driveC().path() / "CON"));
}

}  // namespace
}  // namespace zel
