// The console's control-code table, and the pairing of Shift-JIS bytes into characters,
// shared by both key sources.
#include "console/key.h"

#include "console/sjis.h"

namespace tessal {

Key control_key(std::uint8_t b) {
  switch (b) {
    case 0x02: return Key::command(KeyKind::word_left);
    case 0x03: return Key::command(KeyKind::break_key);
    case 0x05: return Key::command(KeyKind::erase_to_end);
    case 0x06: return Key::command(KeyKind::word_right);
    case 0x08: return Key::command(KeyKind::backspace);
    case 0x09: return Key::command(KeyKind::tab);
    case 0x0A: return Key::command(KeyKind::ignored);
    case 0x0B: return Key::command(KeyKind::line_start);
    case 0x0D: return Key::command(KeyKind::enter);
    case 0x0E: return Key::command(KeyKind::line_end);
    case 0x12: return Key::command(KeyKind::toggle_insert);
    case 0x14: return Key::command(KeyKind::toggle_legend);
    case 0x15: return Key::command(KeyKind::erase_line);
    case 0x1B: return Key::command(KeyKind::erase_line);
    case 0x1C: return Key::command(KeyKind::cursor_right);
    case 0x1D: return Key::command(KeyKind::cursor_left);
    case 0x7F: return Key::command(KeyKind::delete_char);
    // Entered into the line as characters.
    case 0x01: case 0x04: case 0x0F: case 0x10: case 0x11: case 0x13:
    case 0x16: case 0x17: case 0x18: case 0x19: case 0x1A:
      return Key::single(b);
    // NUL, Ctrl-G, Ctrl-L, cursor up (1E) and down (1F): commands that only beep.
    case 0x00: case 0x07: case 0x0C: case 0x1E: case 0x1F:
      return Key::command(KeyKind::beep_only);
    default:
      return Key::single(b);
  }
}

std::optional<Key> ByteKeys::add(std::uint8_t b) {
  if (lead_ != 0) {
    const std::uint8_t lead = lead_;
    lead_ = 0;
    if (sjis::is_trail(b)) return Key::pair(lead, b);
    // A lead byte without its trail byte is dropped; this byte stands on its own.
  }
  if (sjis::is_lead(b)) {
    lead_ = b;
    return std::nullopt;
  }
  return b < 0x20 || b == 0x7F ? control_key(b) : Key::single(b);
}

}  // namespace tessal
