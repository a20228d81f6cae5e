#include "runtime/platform/terminal/renderer.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "runtime/platform/terminal/cp437.h"

namespace zel {
namespace {

// The CGA palette in BIOS colour order (brown is #AA5500, not dark yellow).
constexpr uint32_t kCgaPalette[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// BIOS colour order is blue-green-red, ANSI's red-green-blue.
constexpr int kBiosToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr int kCubeLevels[6] = {0, 95, 135, 175, 215, 255};

constexpr int kUnknown = -2;  // pen state nobody knows
constexpr int kDefault = -1;  // the terminal's default colour, after SGR 0
constexpr int kAny = -3;      // a colour nobody sees: the foreground of a blank

// SGR renditions, as the pen's flags.
constexpr uint8_t kBold = 1, kUnderline = 2, kBlink = 4, kReverse = 8;
struct Rendition {
  uint8_t flag;
  const char* parameter;
};
constexpr Rendition kRenditions[] = {{kBold, "1"}, {kUnderline, "4"}, {kBlink, "5"}, {kReverse, "7"}};

uint32_t xterm256Colour(int index) {
  if (index >= 232) {
    uint32_t v = 8 + 10 * (index - 232);
    return v << 16 | v << 8 | v;
  }
  int cube = index - 16;
  return uint32_t(kCubeLevels[cube / 36]) << 16 | uint32_t(kCubeLevels[cube / 6 % 6]) << 8 |
         uint32_t(kCubeLevels[cube % 6]);
}

int colourDistance(uint32_t a, uint32_t b) {
  int sum = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    int d = int(a >> shift & 0xFF) - int(b >> shift & 0xFF);
    sum += d * d;
  }
  return sum;
}

std::string rgbParameters(int selector, uint32_t rgb) {
  return std::to_string(selector) + ";2;" + std::to_string(rgb >> 16) + ";" + std::to_string(rgb >> 8 & 0xFF) + ";" +
         std::to_string(rgb & 0xFF);
}

std::string colourParameters(ColourDepth depth, int selector, int colour) {
  switch (depth) {
    case ColourDepth::TrueColour:
      return rgbParameters(selector, kCgaPalette[colour]);
    case ColourDepth::Colours256:
      return std::to_string(selector) + ";5;" + std::to_string(nearestXterm256(kCgaPalette[colour]));
    case ColourDepth::Monochrome:
      return "";
    case ColourDepth::Colours16:
    case ColourDepth::Colours8:
      break;
  }
  int base = selector == 38 ? 30 : 40;
  bool bright = colour >= 8 && depth == ColourDepth::Colours16;
  return std::to_string(base + kBiosToAnsi[colour & 7] + (bright ? 60 : 0));
}

// A background a monochrome display shows in reverse video: a CGA colour
// lighter than mid grey (by its luma).
bool lightBackground(int colour) {
  uint32_t rgb = kCgaPalette[colour & 0x0F];
  int luma = (299 * int(rgb >> 16) + 587 * int(rgb >> 8 & 0xFF) + 114 * int(rgb & 0xFF)) / 1000;
  return luma > 127;
}

void appendNumber(std::string& out, int value) {
  char digits[12];
  int n = 0;
  do {
    digits[n++] = char('0' + value % 10);
    value /= 10;
  } while (value > 0);
  while (n > 0) out += digits[--n];
}

// A control sequence "ESC [ number final", the number left out when it is 1.
void appendCsi(std::string& out, int number, char final) {
  out += "\x1b[";
  if (number != 1) appendNumber(out, number);
  out += final;
}

bool isBlank(uint8_t character) { return character == 0x00 || character == 0x20; }

// What a cell looks like on the terminal, packed for comparison: blanks ignore
// their foreground and blink, which cannot be seen.
struct Look {
  uint8_t character = 0x20;
  int8_t foreground = 0;
  int8_t background = 0;
  bool blink = false;
  friend bool operator==(const Look&, const Look&) = default;
};

// How a look is drawn: colours (kDefault: the terminal's own, kAny: any)
// and SGR flags. `seenFlags` are those that show: on a blank only reverse
// video and underline do.
struct Pen {
  int foreground = kDefault;
  int background = kDefault;
  uint8_t flags = 0;
  uint8_t seenFlags = kBold | kUnderline | kBlink | kReverse;
};

Pen penFor(ColourDepth depth, const Look& look) {
  Pen pen;
  bool blank = isBlank(look.character);
  if (blank) pen.seenFlags = kReverse | kUnderline;
  if (look.blink) pen.flags |= kBlink;
  bool bright = !blank && look.foreground >= 8;
  switch (depth) {
    case ColourDepth::Monochrome:
      if (bright) pen.flags |= kBold;
      if (!blank && (look.foreground & 7) == 1 && look.background == 0) pen.flags |= kUnderline;
      if (lightBackground(look.background)) pen.flags |= kReverse;
      return pen;
    case ColourDepth::Colours8:
      if (bright) pen.flags |= kBold;
      pen.foreground = blank ? kAny : look.foreground & 7;
      pen.background = look.background & 7;
      return pen;
    default:
      pen.foreground = blank ? kAny : look.foreground;
      pen.background = look.background;
      return pen;
  }
}

Look lookOf(uint8_t character, uint8_t attribute, bool blinkMode) {
  Look look;
  look.background = int8_t(blinkMode ? (attribute >> 4 & 7) : (attribute >> 4));
  if (isBlank(character)) return look;
  look.character = character;
  look.foreground = int8_t(attribute & 0x0F);
  look.blink = blinkMode && (attribute & 0x80);
  return look;
}

struct Layout {
  int originRow = 0;  // terminal position of the first shown screen cell
  int originColumn = 0;
  int viewTop = 0;  // first shown screen cell
  int viewLeft = 0;
  int viewRows = kScreenRows;
  int viewColumns = kScreenColumns;
  int noticeRow = -1;  // terminal row of the size notice, -1: none
};

// The first shown position of a span of `span` out of `total` that keeps
// `cursor` in sight, moving as little as possible from `previous`.
int follow(int previous, int cursor, int span, int total) {
  int first = previous;
  if (cursor < total) {
    if (cursor < first) first = cursor;
    if (cursor >= first + span) first = cursor - span + 1;
  }
  return std::clamp(first, 0, std::max(0, total - span));
}

Layout layoutFor(TerminalSize size, const ScreenView& screen, const TerminalShadow& shadow, bool keepView) {
  Layout layout;
  if (size.rows >= kScreenRows && size.columns >= kScreenColumns) {
    layout.originRow = (size.rows - kScreenRows) / 2;
    layout.originColumn = (size.columns - kScreenColumns) / 2;
    return layout;
  }
  layout.viewRows = std::min(kScreenRows, size.rows - 1);
  layout.viewColumns = std::min(kScreenColumns, size.columns);
  layout.noticeRow = layout.viewRows;
  layout.viewTop = follow(keepView ? shadow.viewTop : 0, screen.cursorRow, layout.viewRows, kScreenRows);
  layout.viewLeft = follow(keepView ? shadow.viewLeft : 0, screen.cursorColumn, layout.viewColumns, kScreenColumns);
  return layout;
}

bool cursorShown(const ScreenView& screen, const Layout& layout) {
  if (screen.cursorStart & 0x20) return false;
  if ((screen.cursorStart & 0x1F) > (screen.cursorEnd & 0x1F)) return false;
  int row = screen.cursorRow - layout.viewTop;
  int column = screen.cursorColumn - layout.viewLeft;
  return row >= 0 && row < layout.viewRows && column >= 0 && column < layout.viewColumns;
}

// A cursor that covers half the character cell or more shows as a block.
bool blockCursor(uint8_t start, uint8_t end) { return (end & 0x1F) - (start & 0x1F) + 1 >= 4; }

// One frame's painting: owns nothing, appends to `out`.
class FramePainter {
 public:
  FramePainter(const Renderer& renderer, const ScreenView& screen, TerminalSize size, TerminalShadow& shadow,
               std::string& out)
      : renderer_(renderer), screen_(screen), size_(size), shadow_(shadow), out_(out) {}

  void paint() {
    bool keepView = shadow_.valid && shadow_.rows == size_.rows && shadow_.columns == size_.columns;
    layout_ = layoutFor(size_, screen_, shadow_, keepView);
    bool full = !keepView || shadow_.blink != uint8_t(screen_.blink) ||
                shadow_.borderColour != (screen_.borderColour & 0x0F) || shadow_.viewTop != layout_.viewTop ||
                shadow_.viewLeft != layout_.viewLeft;
    if (full) {
      clearAll();
    } else {
      restoreKnownState();
    }
    for (int row = 0; row < layout_.viewRows; ++row) paintRow(row);
    unknownCells_ = false;
    selectLineDrawing(false);
    if (full && layout_.noticeRow >= 0) paintNotice();
    placeCursor(full);
    ringBell();
    saveState();
  }

 private:
  // --- pen and cursor ---------------------------------------------------------------

  // Sets the pen for `look`: SGR 0 first when a flag that shows must go
  // (the ANSI basics have no single resets), then what differs.
  void setPen(const Look& look) {
    Pen want = penFor(renderer_.profile().depth, look);
    std::string parameters;
    auto add = [&parameters](std::string_view p) {
      if (!parameters.empty()) parameters += ';';
      parameters += p;
    };
    bool reset = penFlags_ < 0 || (penFlags_ & want.seenFlags & ~want.flags) != 0 ||
                 (want.foreground == kDefault && penForeground_ != kDefault) ||
                 (want.background == kDefault && penBackground_ != kDefault);
    if (reset) {
      add("0");
      penForeground_ = penBackground_ = kDefault;
      penFlags_ = 0;
    }
    if (want.foreground >= 0 && want.foreground != penForeground_) {
      add(renderer_.foregroundParameters(want.foreground));
      penForeground_ = want.foreground;
    }
    if (want.background >= 0 && want.background != penBackground_) {
      add(renderer_.backgroundParameters(want.background));
      penBackground_ = want.background;
    }
    for (const Rendition& rendition : kRenditions)
      if ((want.flags & rendition.flag) && !(penFlags_ & rendition.flag)) add(rendition.parameter);
    penFlags_ |= want.flags;
    if (parameters.empty()) return;
    out_ += "\x1b[";
    out_ += parameters;
    out_ += 'm';
  }

  // Whether an erase with the pen of blank `look` leaves cells that look so:
  // erased cells get the background colour only where the terminal says
  // (bce), and never reverse video or underline.
  bool erasable(const Look& look) const {
    Pen pen = penFor(renderer_.profile().depth, look);
    if (pen.flags & (kReverse | kUnderline)) return false;
    return renderer_.profile().depth == ColourDepth::Monochrome || renderer_.profile().eraseInColour;
  }

  bool samePen(const Look& a, const Look& b) const {
    Pen x = penFor(renderer_.profile().depth, a), y = penFor(renderer_.profile().depth, b);
    return x.foreground == y.foreground && x.background == y.background && x.flags == y.flags;
  }

  void selectLineDrawing(bool on) {
    if (on == lineDrawingOn_) return;
    out_ += on ? renderer_.profile().lineDrawingOn : renderer_.profile().lineDrawingOff;
    lineDrawingOn_ = on;
  }

  void resetPen() {
    out_ += "\x1b[0m";
    penForeground_ = penBackground_ = kDefault;
    penFlags_ = 0;
  }

  // The shortest sequence that moves the cursor from where it is to (row, column).
  std::string moveSequence(int row, int column) const {
    std::string best = "\x1b[";
    if (row > 0 || column > 0) appendNumber(best, row + 1);
    if (column > 0) {
      best += ';';
      appendNumber(best, column + 1);
    }
    best += 'H';
    if (cursorRow_ < 0) return best;
    auto consider = [&best](std::string candidate) {
      if (candidate.size() < best.size()) best = std::move(candidate);
    };
    if (row == cursorRow_) {
      considerColumnMove(column, consider);
    } else if (column == cursorColumn_) {
      std::string s;
      if (row == cursorRow_ + 1)
        s = "\n";
      else
        appendCsi(s, row > cursorRow_ ? row - cursorRow_ : cursorRow_ - row, row > cursorRow_ ? 'B' : 'A');
      consider(s);
    } else if (row == cursorRow_ + 1 && column == 0) {
      consider("\r\n");
    }
    return best;
  }

  template <typename Consider>
  void considerColumnMove(int column, Consider& consider) const {
    std::string s;
    if (column == 0) {
      s = "\r";
    } else if (column > cursorColumn_) {
      appendCsi(s, column - cursorColumn_, 'C');
    } else {
      appendCsi(s, cursorColumn_ - column, 'D');
    }
    consider(s);
  }

  void moveTo(int row, int column) {
    if (row == cursorRow_ && column == cursorColumn_) return;
    out_ += moveSequence(row, column);
    cursorRow_ = row;
    cursorColumn_ = column;
  }

  // After printing in the last column the terminal waits to wrap: the position is unknown.
  void advance(int cells) {
    cursorColumn_ += cells;
    if (cursorColumn_ >= size_.columns) cursorRow_ = cursorColumn_ = -1;
  }

  // --- cells ---------------------------------------------------------------------

  int screenIndex(int viewRow, int viewColumn) const {
    return ((layout_.viewTop + viewRow) * kScreenColumns + layout_.viewLeft + viewColumn) * 2;
  }

  Look wanted(int index) const { return lookOf(screen_.text[index], screen_.text[index + 1], screen_.blink); }
  Look shown(int index) const { return lookOf(shadow_.text[index], shadow_.text[index + 1], screen_.blink); }
  bool changed(int index) const { return !(wanted(index) == shown(index)); }

  void remember(int index) {
    shadow_.text[index] = screen_.text[index];
    shadow_.text[index + 1] = screen_.text[index + 1];
  }

  std::string_view glyph(const Look& look) const { return renderer_.glyph(look.character); }

  // --- rows ----------------------------------------------------------------------

  // A full frame that could not erase paints every cell.
  void paintRow(int row) {
    int last = unknownCells_ ? layout_.viewColumns - 1 : -1;
    for (int column = layout_.viewColumns - 1; column >= 0 && last < 0; --column)
      if (changed(screenIndex(row, column))) last = column;
    if (last < 0) return;
    int column = nextChanged(row, 0, last);
    int terminalRow = layout_.originRow + row;
    while (column <= last) {
      moveTo(terminalRow, layout_.originColumn + column);
      if (eraseToEnd(row, column, last)) return;
      column += paintRun(row, column, last);
      int next = nextChanged(row, column, last);
      if (next > last) return;
      if (!worthRepainting(row, column, next)) column = next;
    }
  }

  int nextChanged(int row, int column, int last) const {
    if (unknownCells_) return column;
    while (column <= last && !changed(screenIndex(row, column))) ++column;
    return column;
  }

  // Whether printing the unchanged cells [from, to) again is shorter than moving over them.
  bool worthRepainting(int row, int from, int to) const {
    std::string move = moveSequence(layout_.originRow + row, layout_.originColumn + to);
    size_t costBytes = 0;
    Look previous = wanted(screenIndex(row, from - 1));
    for (int column = from; column < to && costBytes < move.size(); ++column) {
      Look look = wanted(screenIndex(row, column));
      costBytes += glyph(look).size() + (look == previous ? 0 : 8);
      previous = look;
    }
    return costBytes < move.size();
  }

  // Prints the run of equal cells at `column` (up to `last`), with REP where shorter.
  int paintRun(int row, int column, int last) {
    Look look = wanted(screenIndex(row, column));
    int count = 1;
    while (column + count <= last && wanted(screenIndex(row, column + count)) == look) ++count;
    setPen(look);
    bool lineDrawing = renderer_.lineDrawing(look.character);
    selectLineDrawing(lineDrawing);
    std::string_view g = glyph(look);
    out_ += g;
    if (count > 1) appendRepeat(g, count - 1, !lineDrawing);
    for (int i = 0; i < count; ++i) remember(screenIndex(row, column + i));
    advance(count);
    return count;
  }

  void appendRepeat(std::string_view g, int times, bool mayRepeat) {
    if (!mayRepeat || !renderer_.profile().repeat || g.size() != 1) {
      for (int i = 0; i < times; ++i) out_ += g;
      return;
    }
    std::string rep;
    appendCsi(rep, times, 'b');
    if (rep.size() < g.size() * size_t(times)) {
      out_ += rep;
    } else {
      for (int i = 0; i < times; ++i) out_ += g;
    }
  }

  // Erases from `column` to the end of the view row when the rest is blank in one
  // colour and erasing is shorter than printing up to `last`.
  bool eraseToEnd(int row, int column, int last) {
    Look look = wanted(screenIndex(row, column));
    if (!isBlank(look.character) || !erasable(look)) return false;
    for (int c = column + 1; c < layout_.viewColumns; ++c)
      if (!(wanted(screenIndex(row, c)) == look)) return false;
    std::string erase;
    int count = layout_.viewColumns - column;
    if (layout_.originColumn + layout_.viewColumns == size_.columns) {
      erase = "\x1b[K";
    } else if (renderer_.profile().eraseCharacters) {
      appendCsi(erase, count, 'X');
    } else {
      return false;
    }
    int printCount = last - column + 1;
    size_t printBytes = printCount == 1 ? 1 : std::min<size_t>(printCount, 4 + std::to_string(printCount).size());
    if (erase.size() >= printBytes) return false;
    setPen(look);
    out_ += erase;
    for (int c = column; c < layout_.viewColumns; ++c) remember(screenIndex(row, c));
    return true;
  }

  // --- whole frame ---------------------------------------------------------------

  // The background most blank cells of the view have: the colour to erase with.
  int dominantBackground() const {
    int counts[16] = {};
    for (int row = 0; row < layout_.viewRows; ++row)
      for (int column = 0; column < layout_.viewColumns; ++column) {
        Look look = wanted(screenIndex(row, column));
        if (isBlank(look.character)) ++counts[look.background];
      }
    return int(std::max_element(counts, counts + 16) - counts);
  }

  // Erases the terminal: the view to its most common background, the rest to
  // the border colour; the shadow then holds those blanks. Where the terminal
  // cannot erase in those colours every cell of the view is painted.
  void clearAll() {
    resetPen();
    cursorRow_ = cursorColumn_ = -1;
    Look fill;
    fill.background = int8_t(dominantBackground());
    bool viewIsTerminal = layout_.viewRows == size_.rows && layout_.viewColumns == size_.columns;
    Look erase;
    erase.background = int8_t(viewIsTerminal ? fill.background : screen_.borderColour & 0x0F);
    bool erased = erasable(erase);
    if (erased) setPen(erase);
    out_ += "\x1b[2J";
    if (!erased && !viewIsTerminal) paintBorder(erase);
    bool viewErased = erased && samePen(erase, fill);
    if (!viewErased && erasable(fill) && renderer_.profile().eraseCharacters) {
      eraseView(fill);
      viewErased = true;
    }
    unknownCells_ = !viewErased;
    for (int row = 0; row < layout_.viewRows; ++row)
      for (int column = 0; column < layout_.viewColumns; ++column) {
        int index = screenIndex(row, column);
        shadow_.text[index] = 0x20;
        shadow_.text[index + 1] = uint8_t(fill.background << 4);
      }
  }

  // Prints blanks in `border`'s colour around the view, where erasing
  // cannot give them that colour.
  void paintBorder(const Look& border) {
    setPen(border);
    int right = layout_.originColumn + layout_.viewColumns;
    for (int row = 0; row < size_.rows; ++row) {
      if (row < layout_.originRow || row >= layout_.originRow + layout_.viewRows) {
        printBlanks(row, 0, size_.columns);
      } else {
        printBlanks(row, 0, layout_.originColumn);
        printBlanks(row, right, size_.columns - right);
      }
    }
  }

  void printBlanks(int row, int column, int count) {
    if (count <= 0) return;
    moveTo(row, column);
    out_ += ' ';
    appendRepeat(" ", count - 1, true);
    advance(count);
  }

  void eraseView(const Look& fill) {
    for (int row = 0; row < layout_.viewRows; ++row) {
      moveTo(layout_.originRow + row, layout_.originColumn);
      setPen(fill);
      appendCsi(out_, layout_.viewColumns, 'X');
    }
  }

  void paintNotice() {
    std::string notice =
        "terminal is " + std::to_string(size_.columns) + "x" + std::to_string(size_.rows) + "; ZEL needs 80x25";
    notice.resize(std::min<size_t>(notice.size(), size_t(size_.columns)));
    moveTo(layout_.noticeRow, 0);
    out_ += "\x1b[0;7m";
    out_ += notice;
    resetPen();
    advance(int(notice.size()));
  }

  void placeCursor(bool full) {
    bool visible = cursorShown(screen_, layout_);
    if (visible) {
      moveTo(layout_.originRow + screen_.cursorRow - layout_.viewTop,
             layout_.originColumn + screen_.cursorColumn - layout_.viewLeft);
    }
    if (full || visible != bool(shadow_.cursorVisible)) out_ += visible ? "\x1b[?25h" : "\x1b[?25l";
    bool block = blockCursor(screen_.cursorStart, screen_.cursorEnd);
    if (full || block != blockCursor(shadow_.cursorStart, shadow_.cursorEnd)) out_ += block ? "\x1b[1 q" : "\x1b[3 q";
    shadow_.cursorVisible = visible;
  }

  void ringBell() {
    if (screen_.bellCount != shadow_.bellCount) out_ += '\a';
  }

  // The terminal cursor sits on the screen cursor when that was shown, and the
  // pen is as the last frame left it.
  void restoreKnownState() {
    penForeground_ = shadow_.penForeground;
    penBackground_ = shadow_.penBackground;
    penFlags_ = shadow_.penFlags;
    if (shadow_.cursorVisible) {
      cursorRow_ = layout_.originRow + shadow_.cursorRow - layout_.viewTop;
      cursorColumn_ = layout_.originColumn + shadow_.cursorColumn - layout_.viewLeft;
    }
  }

  void saveState() {
    shadow_.valid = 1;
    shadow_.rows = uint16_t(size_.rows);
    shadow_.columns = uint16_t(size_.columns);
    shadow_.blink = screen_.blink;
    shadow_.borderColour = screen_.borderColour & 0x0F;
    shadow_.viewTop = uint8_t(layout_.viewTop);
    shadow_.viewLeft = uint8_t(layout_.viewLeft);
    shadow_.cursorRow = screen_.cursorRow;
    shadow_.cursorColumn = screen_.cursorColumn;
    shadow_.cursorStart = screen_.cursorStart;
    shadow_.cursorEnd = screen_.cursorEnd;
    shadow_.bellCount = screen_.bellCount;
    shadow_.penForeground = int8_t(penForeground_);
    shadow_.penBackground = int8_t(penBackground_);
    shadow_.penFlags = int8_t(penFlags_);
  }

  const Renderer& renderer_;
  const ScreenView& screen_;
  TerminalSize size_;
  TerminalShadow& shadow_;
  std::string& out_;
  Layout layout_;
  int penForeground_ = kUnknown;
  int penBackground_ = kUnknown;
  int penFlags_ = kUnknown;
  bool lineDrawingOn_ = false;  // the terminal is in its line-drawing set
  bool unknownCells_ = false;   // a full frame that could not erase: every cell is painted
  int cursorRow_ = -1;          // terminal position, -1: unknown
  int cursorColumn_ = -1;
};

}  // namespace

Renderer::Renderer(const TerminalProfile& profile) : profile_(profile) {
  for (int colour = 0; colour < 16; ++colour) {
    foreground_[colour] = colourParameters(profile.depth, 38, colour);
    background_[colour] = colourParameters(profile.depth, 48, colour);
  }
  for (int code = 0; code < 256; ++code) {
    uint8_t c = uint8_t(code);
    char piece = profile.glyphs == GlyphSet::LineDrawing ? profile.lineDrawingCharacter(cp437LineDrawing(c)) : 0;
    if (profile.glyphs == GlyphSet::Unicode) {
      glyphs_[code] = std::string(cp437Utf8(c));
    } else if (piece != 0 && cp437LineDrawing(c) != 0) {
      glyphs_[code] = std::string(1, piece);
      lineDrawing_[code] = true;
    } else {
      glyphs_[code] = std::string(1, cp437Ascii(c));
    }
  }
}

namespace {
TerminalProfile unicodeProfile(ColourDepth depth, bool repeat) {
  TerminalProfile profile;
  profile.depth = depth;
  profile.repeat = repeat;
  return profile;
}
}  // namespace

Renderer::Renderer(ColourDepth depth, bool repeatAscii) : Renderer(unicodeProfile(depth, repeatAscii)) {}

void Renderer::render(const ScreenView& screen, TerminalSize size, TerminalShadow& shadow, std::string& out) const {
  size.rows = std::max(size.rows, 1);
  size.columns = std::max(size.columns, 1);
  FramePainter(*this, screen, size, shadow, out).paint();
}

int nearestXterm256(uint32_t rgb) {
  int best = 16;
  for (int index = 17; index < 256; ++index)
    if (colourDistance(xterm256Colour(index), rgb) < colourDistance(xterm256Colour(best), rgb)) best = index;
  return best;
}

uint32_t cgaColour(int colour) { return kCgaPalette[colour & 0x0F]; }

}  // namespace zel
