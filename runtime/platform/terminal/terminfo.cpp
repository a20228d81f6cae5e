// terminfo lookups and the terminal profile they make. Kept apart: <term.h>
// defines macros (columns, lines) that clash with ordinary names, and what
// needs no terminfo stays out of here (terminalprofile.cpp), so that an
// executable that links ncurses' shared library (the benchmarks) does not
// get a second terminfo library from the static one.
#include <curses.h>
#include <langinfo.h>
#include <locale.h>
#include <term.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "runtime/platform/terminal/terminalprofile.h"

namespace zel {
namespace {

// A string capability without its padding ("$<5>"); empty when absent.
std::string stringCapability(const char* name) {
  const char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
  std::string text;
  for (const char* c = value; *c; ++c) {
    if (c[0] == '$' && c[1] == '<') {
      const char* end = std::strchr(c, '>');
      if (end) {
        c = end;
        continue;
      }
    }
    text += *c;
  }
  return text;
}

bool flagCapability(const char* name) { return tigetflag(name) > 0; }

std::string environmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

bool namesUtf8(std::string name) {
  for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
  return name.find("utf-8") != std::string::npos || name.find("utf8") != std::string::npos;
}

// The character set of the locale that LC_ALL, LC_CTYPE or LANG names.
// A name that says UTF-8 is taken at its word: a static executable cannot
// load every locale (C.UTF-8 comes back as ASCII); other names are asked
// of the C library.
bool localeIsUtf8() {
  std::string name;
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    name = environmentValue(variable);
    if (!name.empty()) break;
  }
  if (name.empty() || name == "C" || name == "POSIX") return false;
  if (namesUtf8(name)) return true;
  locale_t locale = newlocale(LC_CTYPE_MASK, name.c_str(), locale_t(nullptr));
  if (locale == locale_t(nullptr)) return false;
  bool utf8 = std::strcmp(nl_langinfo_l(CODESET, locale), "UTF-8") == 0;
  freelocale(locale);
  return utf8;
}

GlyphSet glyphSetFor(const TerminfoEntry& entry, bool utf8) {
  if (utf8) return GlyphSet::Unicode;
  bool lineDrawing = !entry.acsc.empty() && !entry.smacs.empty() && !entry.rmacs.empty();
  return lineDrawing ? GlyphSet::LineDrawing : GlyphSet::Ascii;
}

}  // namespace

std::optional<TerminfoEntry> readTerminfo(const std::string& term) {
  if (term.empty()) return std::nullopt;
  int error = 0;
  TERMINAL* previous = cur_term;
  if (setupterm(term.c_str(), -1, &error) != OK) {
    set_curterm(previous);
    return std::nullopt;
  }
  TerminfoEntry entry;
  entry.colours = tigetnum("colors");
  entry.cursorAddress = !stringCapability("cup").empty();
  entry.repeat = !stringCapability("rep").empty();
  entry.eraseCharacters = !stringCapability("ech").empty();
  entry.backColourErase = flagCapability("bce");
  entry.acsc = stringCapability("acsc");
  entry.smacs = stringCapability("smacs");
  entry.rmacs = stringCapability("rmacs");
  entry.enacs = stringCapability("enacs");
  del_curterm(cur_term);
  set_curterm(previous);
  return entry;
}

TerminalEnvironment currentTerminalEnvironment() {
  TerminalEnvironment terminal;
  terminal.term = environmentValue("TERM");
  terminal.colorterm = environmentValue("COLORTERM");
  terminal.noColour = !environmentValue("NO_COLOR").empty();
  terminal.utf8 = localeIsUtf8();
  return terminal;
}

TerminalProfile terminalProfile(const TerminalEnvironment& terminal) {
  if (terminal.term.empty())
    throw TerminalError("TERM is not set: the type of the terminal is not known; set TERM (e.g. xterm-256color)");
  std::optional<TerminfoEntry> entry = readTerminfo(terminal.term);
  if (!entry)
    throw TerminalError("the terminal type '" + terminal.term +
                        "' is unknown to terminfo; set TERM to the terminal's type (e.g. xterm-256color)");
  if (!entry->cursorAddress)
    throw TerminalError("the terminal type '" + terminal.term +
                        "' cannot move the cursor to a place on the screen, which the PC's full-screen programs need");
  TerminalProfile profile;
  profile.depth = colourDepthFor(entry->colours, terminal.colorterm, terminal.noColour);
  profile.glyphs = glyphSetFor(*entry, terminal.utf8);
  profile.repeat = entry->repeat;
  profile.eraseCharacters = entry->eraseCharacters;
  profile.eraseInColour = entry->backColourErase;
  if (profile.glyphs == GlyphSet::LineDrawing) {
    profile.lineDrawingOn = entry->smacs;
    profile.lineDrawingOff = entry->rmacs;
    profile.lineDrawingSetUp = entry->enacs;
    profile.lineDrawingMap = entry->acsc;
  }
  return profile;
}

}  // namespace zel
