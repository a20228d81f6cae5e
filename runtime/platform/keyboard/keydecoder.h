#pragma once
// Terminal input bytes -> BIOS key pairs.
//
// Understood: UTF-8 text (characters of code page 437 become their byte with
// scan code 00h, others are dropped); control bytes as the keys that type
// them, where 7Fh and 08h are both Backspace 08h/0Eh (terminals send either
// for that key; Ctrl-H then arrives as Backspace, which DOS programs treat
// alike); CR Enter, LF Ctrl-J, 00h Ctrl-2. CSI and SS3 key sequences of
// xterm (modifier parameter ;2 Shift ;3 Alt ;5 Ctrl ..., also under tmux and
// screen), Konsole (SS3 with a modifier digit), the Linux console (ESC [[A-E
// for F1-F5), PuTTY and rxvt (ESC[11~-24~, ESC[7~/8~, Shift-F3-F10 as
// ESC[25~-34~, suffixes $ Shift, ^ Ctrl, @ Ctrl-Shift, ESC[a-d and ESC Oa-d
// for Shift and Ctrl arrows), keypad application mode, xterm's
// modifyOtherKeys (CSI 27;mods;code ~) and the kitty keyboard protocol
// (CSI code;mods u, release events dropped). Esc before a character or a
// sequence adds Alt; Esc Esc before anything else is two Escs.
// When several modifiers are held, the BIOS's precedence applies: Alt, then
// Ctrl, then Shift. A combination the BIOS has no code for gives no key.
// Unknown or malformed sequences, focus and mouse reports and replies to
// queries are dropped whole. Bracketed paste markers are dropped and the
// pasted text is typed as keys.
#include <string>
#include <string_view>
#include <vector>

#include "base/keypair.h"
#include "runtime/platform/internals.h"

namespace zel {

// Keeps the bytes of an unfinished key between feeds. No clock inside: the
// caller tells it when the Esc delay has passed.
class KeyDecoder {
 public:
  // Appends the keys that `bytes` complete; keeps an unfinished sequence.
  void feed(std::string_view bytes, std::vector<KeyPair>& out);

  // No byte arrived within the Esc delay: resolves what is pending. A lone
  // Esc is 1Bh/01h, Esc and '[' or 'O' is Alt-[ / Alt-O, an unfinished
  // sequence or UTF-8 character gives nothing. Leaves nothing pending.
  void flushPending(std::vector<KeyPair>& out);

  bool hasPending() const { return !pending_.empty(); }

  // The terminal reports keys in the kitty protocol: Esc arrives as CSI 27 u,
  // so a pending Esc byte always starts a sequence and needs no delay.
  void setKittyProtocol(bool on) { kittyProtocol_ = on; }

  // True when the caller should call flushPending once the Esc delay passes.
  bool needsEscDelay() const { return hasPending() && !kittyProtocol_; }

 private:
  std::string pending_;
  bool kittyProtocol_ = false;
};

// The keys of `bytes` arriving at once and followed by silence (feed, then
// flushPending).
std::vector<KeyPair> decodeKeys(std::string_view bytes);

}  // namespace zel
