#include "launcher/utilmenu.h"

#include <string>

namespace zel {
namespace {

constexpr BannerVariant kBanner{"\r\n\n", 0, false, 40, 8, "Execute ZEL Utilities", "\r\n"};

constexpr char kReadError[] = "( TOQ MSG ) [===  menu/table read error - press esc to quit  ===]  ";
constexpr char kStartPrompt[] = "[===  press enter to display list of utilities  ===]  :  ";
constexpr char kEntryPrompt[] = "[  enter ===> : ";
constexpr char kNotInTable[] = "( TOQ MSG ) [===  invalid entry  ===]  ";
constexpr char kNameTooLong[] = "( TOQ MSG ) [===  requested program not found  ===]  ";
constexpr char kExecFailed[] = "( TOQ MSG ) [===  error in execution of ";
constexpr char kMorePrompt[] = "( TOQ MSG ) [===  press enter for more, esc to end  ===]  :  ";

constexpr uint8_t kEnter = 0x0D;
constexpr uint8_t kListBorder = 3, kListAttribute = 0x1E;
constexpr uint16_t kScreenCells = 2000;
constexpr uint8_t kEntryLineMaximum = 3;  // two characters and the CR

}  // namespace

Utilmenu::Utilmenu(Services& pc) : pc_(pc), console_(pc), frame_(pc, console_), banner_(kBanner) {}

void Utilmenu::run() {
  frame_.saveScreen();
  frame_.readColourConfig();
  frame_.keepCursorShape();
  loadMenuFile(pc_.dos(), menu_);
  if (!menu_.error) loadProgramTable(pc_.dos(), table_);
  if (menu_.error || table_.error) showReadError();
  for (;;) {
    startPass();
    if (console_.readReply() != kEnter) frame_.exitProgram();
    showList();
    readEntry();
    dispatchEntry();
    if (console_.readReply() == kEsc) frame_.exitProgram();
  }
}

// On the caller's screen: nothing has been painted yet.
void Utilmenu::showReadError() {
  showMessage(kReadError);
  console_.readReply();
  frame_.exitProgram();
}

void Utilmenu::startPass() {
  frame_.stampBanner(banner_);
  programName_.fill(0);
  frame_.paintBackground();
  frame_.showBanner(banner_);
  console_.indentCursor();
  console_.writeText(kStartPrompt);
}

// The list screen has no frame, whatever the colour configuration says.
void Utilmenu::showList() {
  BiosServices& bios = pc_.bios();
  bios.setCursorPosition(0, 0, 0);
  bios.setBackgroundColour(kListBorder);
  bios.writeCharAttr(' ', kListAttribute, 0, kScreenCells);
  console_.writeText("\r\n\n");
  pc_.dos().fastOutput(std::span<const uint8_t>(menu_.bytes.data(), menu_.count));
  console_.writeText("\r\n");
  pc_.dos().fastOutput(' ');
  pc_.dos().fastOutput(' ');
  console_.writeText(kEntryPrompt);
}

void Utilmenu::readEntry() {
  entryLine_.maximum = kEntryLineMaximum;
  console_.readLine(entryLine_, entryCode_, FieldFill::Blanks);
}

void Utilmenu::dispatchEntry() {
  switch (findProgram(table_, entryCode_, programName_)) {
    case FindResult::NotInTable:
      frame_.paintBackground();
      showMessage(kNotInTable);
      break;
    case FindResult::NameTooLong:
      frame_.paintBackground();
      showMessage(kNameTooLong);
      break;
    case FindResult::Found:
      execute();
      break;
  }
  showMessage(kMorePrompt);
}

// The child puts the launcher's screen back itself; the launcher paints
// anew either way. The DOS error code is not shown.
void Utilmenu::execute() {
  DosStatus status = pc_.dos().execute(programName_.data());
  frame_.paintBackground();
  if (status.ok()) return;
  std::string message = std::string(kExecFailed) + std::string(programName_.data());
  showMessage(message.c_str());
}

void Utilmenu::showMessage(const char* text) { console_.showMessageLine("\r\n\n", text); }

}  // namespace zel
