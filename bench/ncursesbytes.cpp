#include "bench/ncursesbytes.h"

#define NCURSES_WIDECHAR 1
#include <ncursesw/ncurses.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>

#include "runtime/platform/terminal/cp437.h"
#include "runtime/platform/terminal/renderer.h"

namespace zel::bench {
namespace {

size_t fileBytes(FILE* file) { return size_t(lseek(fileno(file), 0, SEEK_END)); }

void putCell(int row, int column, uint8_t character, uint8_t attribute) {
  short pair = short(attribute + 1);
  init_pair(pair, short(nearestXterm256(cgaColour(attribute & 15))),
            short(nearestXterm256(cgaColour(attribute >> 4 & 7))));
  wchar_t glyph[2] = {wchar_t(cp437ToUnicode(character)), 0};
  cchar_t cell;
  setcchar(&cell, glyph, (attribute & 0x80) ? A_BLINK : A_NORMAL, pair, nullptr);
  mvadd_wch(row, column, &cell);
}

void paint(const TextMemory& text) {
  for (int row = 0; row < kScreenRows; ++row)
    for (int column = 0; column < kScreenColumns; ++column) {
      int i = (row * kScreenColumns + column) * 2;
      // The bottom-right cell would scroll a curses window; leave it as the blank it is.
      if (row == kScreenRows - 1 && column == kScreenColumns - 1) continue;
      putCell(row, column, text[i], text[i + 1]);
    }
}

}  // namespace

NcursesBytes ncursesBytes(const TextMemory& text) {
  setlocale(LC_ALL, "C.UTF-8");
  setenv("LINES", "25", 1);
  setenv("COLUMNS", "80", 1);
  FILE* out = tmpfile();
  FILE* in = fopen("/dev/null", "r");
  NcursesBytes result;
  SCREEN* screen = newterm("xterm-256color", out, in);
  if (screen == nullptr) return result;
  set_term(screen);
  start_color();
  fflush(out);
  size_t before = fileBytes(out);
  paint(text);
  move(kCursorRow, kCursorColumn);
  refresh();
  size_t afterFull = fileBytes(out);
  putCell(kChangeRow, kChangeColumn, 'X', text[(kChangeRow * kScreenColumns + kChangeColumn) * 2 + 1]);
  move(kCursorRow, kCursorColumn);
  refresh();
  size_t afterCell = fileBytes(out);
  endwin();
  delscreen(screen);
  fclose(out);
  fclose(in);
  result.fullPaintBytes = afterFull - before;
  result.oneCellBytes = afterCell - afterFull;
  return result;
}

}  // namespace zel::bench
