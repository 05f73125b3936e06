// The terminal's character encoding, and the conversions between it and the program's own
// Shift-JIS texts. The encoding is decided once at start; the conversions keep the columns of
// the screen true: a double-byte character always takes two columns, a single byte one.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tessal {

enum class TerminalEncoding {
  utf8,       // texts converted with CP932; typed UTF-8 converted back
  shift_jis,  // the bytes as they are
};

// The rule, with the locale's codeset and the variables LC_ALL, LC_CTYPE and LANG (empty when
// unset): a UTF-8 codeset gives utf8, a Shift-JIS one (SJIS, SHIFT_JIS, CP932, WINDOWS-31J)
// shift_jis; any other codeset (C, or a locale that is not installed) leaves it to the first
// variable set, which gives shift_jis when it names Shift-JIS. Everything else gives utf8,
// what nearly every terminal speaks today.
TerminalEncoding encoding_from_locale(std::string_view codeset, std::string_view lc_all,
                                      std::string_view lc_ctype, std::string_view lang);

// The rule applied to this process: CODESET after setlocale(LC_CTYPE, ""), and the environment.
TerminalEncoding detect_terminal_encoding();

// The two CP932 converters of glibc's iconv, opened once. Every call converts one character.
// When iconv cannot be opened every conversion fails, and the callers fall back to their
// harmless forms.
class Cp932 {
 public:
  Cp932();
  ~Cp932();
  Cp932(const Cp932&) = delete;
  Cp932& operator=(const Cp932&) = delete;

  // One Shift-JIS character (1 byte, or a lead and a trail byte) as UTF-8; nothing when CP932
  // has no mapping for it.
  std::optional<std::string> to_utf8(std::string_view sjis_char);
  // One UTF-8 character as Shift-JIS bytes (1 or 2); nothing when it has no Shift-JIS form.
  std::optional<std::string> from_utf8(std::string_view utf8_char);

 private:
  void* to_utf8_;    // iconv_t
  void* from_utf8_;  // iconv_t
};

// How many columns the terminal gives a code point that CP932 produces: 2 for the East Asian
// wide and full-width ranges, 1 for everything else (Greek, Cyrillic, box drawing, the
// ambiguous symbols and the private-use area, as glibc's wcwidth and libvterm show them).
int terminal_width(char32_t c);

// The Shift-JIS text as bytes for the terminal. On UTF-8 every character is converted on its
// own; a double-byte character whose glyph shows one column wide gets a padding blank, one
// with no mapping shows as "??", a single byte with none (0x80, 0xA0, 0xFD..0xFF) as "?".
// On either terminal a control byte and a lead byte without its trail byte show as "?", so
// the text never carries an escape sequence and always takes exactly its own columns.
std::string terminal_text(std::string_view sjis, TerminalEncoding encoding, Cp932& cp932);

}  // namespace tessal
