// Key events fed to the line editor. Both key sources produce them: redirected input maps
// each byte through the console's control-code table, the terminal decoder maps escape
// sequences of the terminal families onto the same events.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tessal {

enum class KeyKind : std::uint8_t {
  character,      // one character: 1 byte, or 2 for a Shift-JIS double-byte character
  enter,          // CR
  backspace,      // BS 08
  delete_char,    // DEL 7F
  tab,            // TAB 09
  toggle_insert,  // INS, Ctrl-R 12
  erase_line,     // ESC, Ctrl-U 15
  erase_to_end,   // Ctrl-E 05
  line_start,     // Ctrl-K 0B, home key
  line_end,       // Ctrl-N 0E, help key
  word_left,      // Ctrl-B 02
  word_right,     // Ctrl-F 06
  cursor_right,   // 1C
  cursor_left,    // 1D
  toggle_legend,  // Ctrl-T 14
  break_key,      // Ctrl-C 03
  beep_only,      // cursor up and down, roll keys, Ctrl-G, Ctrl-L, NUL
  ignored,        // LF, function keys: nothing happens at all
};

struct Key {
  KeyKind kind = KeyKind::ignored;
  std::array<char, 2> bytes{};  // the character's bytes, for KeyKind::character
  std::uint8_t size = 0;

  static constexpr Key command(KeyKind k) { return Key{k, {}, 0}; }
  static constexpr Key single(std::uint8_t b) { return Key{KeyKind::character, {static_cast<char>(b), 0}, 1}; }
  static constexpr Key pair(std::uint8_t lead, std::uint8_t trail) {
    return Key{KeyKind::character, {static_cast<char>(lead), static_cast<char>(trail)}, 2};
  }
  std::string_view text() const { return {bytes.data(), size}; }
  friend bool operator==(const Key&, const Key&) = default;
};

// The console's meaning of a single byte below 0x20 or 0x7F (CR, BS, TAB, the editing
// controls, the beeping commands; 01, 04, 0F..11, 13, 16..1A are entered as characters).
// Bytes 0x20 and up, other than 0x7F, are characters.
Key control_key(std::uint8_t b);

// Pairs Shift-JIS lead and trail bytes of a byte stream into characters. A lead byte that is
// not followed by a trail byte is dropped and the byte after it is taken on its own.
class ByteKeys {
 public:
  std::optional<Key> add(std::uint8_t b);
  // The stream ended: a lead byte still waiting is dropped.
  void reset() { lead_ = 0; }

 private:
  std::uint8_t lead_ = 0;
};

}  // namespace tessal
