// Shift-JIS byte classes. Every text inside the program is Shift-JIS; a double-byte character
// (lead byte + trail byte) is one unit for editing and takes two columns on the screen.
//
//   0x00..0x7F   single byte (ASCII, control codes)
//   0x81..0x9F   lead byte of a double-byte character
//   0xA1..0xDF   single byte (half-width katakana)
//   0xE0..0xFC   lead byte of a double-byte character
//   0x80, 0xA0, 0xFD..0xFF   single bytes with no character assigned
//   trail bytes: 0x40..0x7E and 0x80..0xFC
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tessal::sjis {

constexpr bool is_lead(std::uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
constexpr bool is_trail(std::uint8_t b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }

// Length in bytes of the character that starts at text[i]: 2 for a lead byte followed by a
// trail byte, else 1. requires i < text.size()
constexpr std::size_t char_size(std::string_view text, std::size_t i) {
  return i + 1 < text.size() && is_lead(static_cast<std::uint8_t>(text[i])) &&
                 is_trail(static_cast<std::uint8_t>(text[i + 1]))
             ? 2
             : 1;
}

}  // namespace tessal::sjis
