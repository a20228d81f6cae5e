// terminfo lookups. Kept apart: <term.h> defines macros (columns, lines)
// that clash with ordinary names.
#include <curses.h>
#include <term.h>

namespace zel {

bool terminalHasRepeat(const char* term);

bool terminalHasRepeat(const char* term) {
  if (!term || !*term) return false;
  int error = 0;
  TERMINAL* previous = cur_term;
  if (setupterm(term, -1, &error) != OK) return false;
  const char* rep = tigetstr("rep");
  bool has = rep != nullptr && rep != reinterpret_cast<const char*>(-1);
  del_curterm(cur_term);
  set_curterm(previous);
  return has;
}

}  // namespace zel
