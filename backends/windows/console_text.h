// The program's Shift-JIS characters and the console's code pages: what a character is sent
// as in the console's output code page, and what a typed character (the console always
// gives UTF-16) is in Shift-JIS. The conversions are Windows' own code-page tables.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tessal {

constexpr unsigned shift_jis_code_page = 932;
constexpr unsigned utf8_code_page = 65001;

// The text of one screen cell in the output code page, taking exactly the character's
// columns. 932 gets the Shift-JIS bytes as they are; 65001 gets UTF-8, a double-byte
// character whose glyph shows one column wide padded with a blank; any other code page the
// character converted without best fit, one that has none shown as one '?' a column. A
// control byte, a lead byte without its trail byte and the bytes that are no character in
// code page 932 (0x80, 0xA0, 0xFD..0xFF; Windows would pass 0x80 on as the control U+0080)
// show as '?' on every code page, so a text never carries an escape sequence.
std::string code_page_text(std::string_view sjis, unsigned code_page);

// A typed character (one UTF-16 code unit, or a surrogate pair) as Shift-JIS (1 or 2 bytes):
// nothing when code page 932 has no character for it, when only a best fit would give one,
// or when it would be one of the bytes that are no character (U+0080 to 0x80).
std::optional<std::string> shift_jis_of(std::u16string_view typed);

}  // namespace tessal
