/*
 * Feeds the renderer's bytes to an in-memory libvterm terminal and lets tests read back the
 * result. Cells and colours come from libvterm's screen layer, the cursor position from its state
 * layer. Cursor visibility, cursor shape and bells arrive through callbacks while bytes are
 * parsed, so tests read those fields after feed.
 */
#pragma once
// A terminal emulator (libvterm) as the judge of renderer output.
#include <vterm.h>

#include <string>

namespace zel::test {

class VTermScreen {
 public:
  VTermScreen(int rows, int columns) {
    vt_ = vterm_new(rows, columns);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    callbacks_.settermprop = &VTermScreen::onTermProp;
    callbacks_.bell = &VTermScreen::onBell;
    // libvterm keeps both pointers, to callbacks_ and to this object, so the object must stay in
    // place; that is why copying is deleted.
    vterm_screen_set_callbacks(screen_, &callbacks_, this);
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);
  }
  ~VTermScreen() { vterm_free(vt_); }
  VTermScreen(const VTermScreen&) = delete;
  VTermScreen& operator=(const VTermScreen&) = delete;

  void feed(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }
  void resize(int rows, int columns) { vterm_set_size(vt_, rows, columns); }

  VTermScreenCell cell(int row, int column) const {
    VTermScreenCell c{};
    vterm_screen_get_cell(screen_, VTermPos{row, column}, &c);
    return c;
  }
  // The character shown, erased cells as a space.
  char32_t glyph(int row, int column) const {
    uint32_t c = cell(row, column).chars[0];
    return c == 0 ? U' ' : char32_t(c);
  }
  uint32_t rgb(VTermColor colour) const {
    // Indexed and default colours become RGB in the by-value copy, then pack as 0xRRGGBB: red
    // 0x12, green 0x34, blue 0x56 give 0x123456.
    vterm_screen_convert_color_to_rgb(screen_, &colour);
    return uint32_t(colour.rgb.red) << 16 | uint32_t(colour.rgb.green) << 8 | colour.rgb.blue;
  }
  VTermPos cursor() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos;
  }
  std::string rowText(int row, int from, int count) const {
    std::string text;
    // Each glyph is narrowed to one char, so this suits ASCII text; compare other characters
    // through glyph.
    for (int c = from; c < from + count; ++c) text += char(glyph(row, c));
    return text;
  }

  bool cursorVisible = true;
  int cursorShape = VTERM_PROP_CURSORSHAPE_BLOCK;
  int bells = 0;

 private:
  static int onTermProp(VTermProp prop, VTermValue* value, void* user) {
    auto* self = static_cast<VTermScreen*>(user);
    if (prop == VTERM_PROP_CURSORVISIBLE) self->cursorVisible = value->boolean;
    if (prop == VTERM_PROP_CURSORSHAPE) self->cursorShape = value->number;
    // Returning 1 accepts the change; libvterm does not store a property its handler refuses with
    // 0.
    return 1;
  }
  static int onBell(void* user) {
    ++static_cast<VTermScreen*>(user)->bells;
    return 1;
  }

  // Owns the screen too, so vterm_free releases both; the leading :: below picks libvterm's type
  // over this class.
  VTerm* vt_ = nullptr;
  ::VTermScreen* screen_ = nullptr;
  VTermScreenCallbacks callbacks_{};
};

}  // namespace zel::test
