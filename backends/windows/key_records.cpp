// Console input records to key events. The console gives every key twice, pressed and let go:
// only the pressed one counts, but for the character that Alt and the number pad compose,
// which comes with Alt let go. A character outside the Basic Multilingual Plane comes as two
// records, a surrogate pair. With processed input off, Ctrl-C is the key 0x03 and goes to the
// line editor as the break.
#include "backends/windows/key_records.h"

#include <string>

#include "backends/windows/console_text.h"

namespace tessal {

namespace {

constexpr DWORD alt_pressed = LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED;
constexpr DWORD ctrl_pressed = LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED;

bool is_high_surrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool is_low_surrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The keys known by their virtual key, whatever character they carry. Ctrl with the arrows
// left and right moves by words, as the terminal's Ctrl-arrows do.
std::optional<KeyKind> virtual_key(WORD vk, DWORD modifiers) {
  const bool ctrl = (modifiers & ctrl_pressed) != 0;
  switch (vk) {
    case VK_RETURN: return KeyKind::enter;
    case VK_BACK: return KeyKind::backspace;
    case VK_TAB: return KeyKind::tab;
    case VK_ESCAPE: return KeyKind::erase_line;
    case VK_DELETE: return KeyKind::delete_char;
    case VK_INSERT: return KeyKind::toggle_insert;
    case VK_HOME: return KeyKind::line_start;
    case VK_END: return KeyKind::line_end;
    case VK_LEFT: return ctrl ? KeyKind::word_left : KeyKind::cursor_left;
    case VK_RIGHT: return ctrl ? KeyKind::word_right : KeyKind::cursor_right;
    case VK_UP:
    case VK_DOWN:
    case VK_PRIOR:  // the roll keys
    case VK_NEXT:
      return KeyKind::beep_only;
  }
  if (vk >= VK_F1 && vk <= VK_F24) return KeyKind::ignored;
  return std::nullopt;
}

// The keys whose character is a control code: what a terminal sends after ESC for Alt with them.
bool is_control_code_key(WORD vk) {
  return vk == VK_RETURN || vk == VK_BACK || vk == VK_TAB || vk == VK_ESCAPE;
}

bool is_modifier(WORD vk) {
  switch (vk) {
    case VK_SHIFT: case VK_CONTROL: case VK_MENU: case VK_CAPITAL: case VK_NUMLOCK: case VK_SCROLL:
    case VK_LWIN: case VK_RWIN: case VK_LSHIFT: case VK_RSHIFT: case VK_LCONTROL: case VK_RCONTROL:
    case VK_LMENU: case VK_RMENU:
      return true;
  }
  return false;
}

}  // namespace

KeyRecords::Decoded KeyRecords::add(const INPUT_RECORD& record) {
  Decoded d;
  if (record.EventType == WINDOW_BUFFER_SIZE_EVENT) {
    d.resized = true;
    return d;
  }
  if (record.EventType != KEY_EVENT) return d;
  const KEY_EVENT_RECORD& k = record.Event.KeyEvent;
  if (k.bKeyDown) {
    const WORD repeats = k.wRepeatCount == 0 ? 1 : k.wRepeatCount;
    for (WORD i = 0; i < repeats; ++i) key_down(k, d.keys);
  } else if (k.wVirtualKeyCode == VK_MENU && k.uChar.UnicodeChar != 0) {
    character(static_cast<char16_t>(k.uChar.UnicodeChar), false, d.keys);  // Alt and the number pad
  }
  return d;
}

void KeyRecords::key_down(const KEY_EVENT_RECORD& k, std::vector<Key>& out) {
  const auto c = static_cast<char16_t>(k.uChar.UnicodeChar);
  // Alt alone (AltGr is Ctrl and Alt at once, and types characters).
  const bool alt = (k.dwControlKeyState & alt_pressed) != 0 && (k.dwControlKeyState & ctrl_pressed) == 0;
  if (const auto kind = virtual_key(k.wVirtualKeyCode, k.dwControlKeyState)) {
    high_surrogate_ = 0;
    // Alt with a key that is a control code on a terminal (Enter, Backspace, Tab, Esc) only
    // beeps, as the terminal's Alt chords do: a typed line is never lost to one.
    out.push_back(Key::command(alt && is_control_code_key(k.wVirtualKeyCode) ? KeyKind::beep_only : *kind));
    return;
  }
  if (c == 0) return;  // a modifier alone, or a key that gives no character
  if (is_modifier(k.wVirtualKeyCode)) return;
  character(c, alt, out);
}

// A typed character: a control code through the console's table, Alt-b and Alt-f the word
// moves, any other Alt key a beep; text converted to Shift-JIS, a beep where it has no form.
void KeyRecords::character(char16_t c, bool alt, std::vector<Key>& out) {
  if (is_high_surrogate(c)) {
    high_surrogate_ = c;
    return;
  }
  std::u16string typed;
  if (is_low_surrogate(c)) {
    if (high_surrogate_ == 0) {
      out.push_back(Key::command(KeyKind::beep_only));  // half a character
      return;
    }
    typed = {high_surrogate_, c};
  } else {
    typed = {c};
  }
  high_surrogate_ = 0;
  if (typed.size() == 1 && c < 0x20) {
    out.push_back(control_key(static_cast<std::uint8_t>(c)));
    return;
  }
  if (typed.size() == 1 && c == 0x7F) {  // Ctrl-Backspace: what a terminal's Backspace sends
    out.push_back(Key::command(KeyKind::backspace));
    return;
  }
  if (alt) {
    if (c == 'b') out.push_back(Key::command(KeyKind::word_left));
    else if (c == 'f') out.push_back(Key::command(KeyKind::word_right));
    else out.push_back(Key::command(KeyKind::beep_only));
    return;
  }
  const auto sjis = shift_jis_of(typed);
  if (!sjis) {
    out.push_back(Key::command(KeyKind::beep_only));
  } else if (sjis->size() == 2) {
    out.push_back(Key::pair(static_cast<std::uint8_t>((*sjis)[0]), static_cast<std::uint8_t>((*sjis)[1])));
  } else {
    out.push_back(Key::single(static_cast<std::uint8_t>((*sjis)[0])));
  }
}

bool is_any_key(const INPUT_RECORD& record) {
  if (record.EventType != KEY_EVENT) return false;
  const KEY_EVENT_RECORD& k = record.Event.KeyEvent;
  return k.bKeyDown && !is_modifier(k.wVirtualKeyCode);
}

}  // namespace tessal
