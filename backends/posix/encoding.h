// The terminal's character encoding, and the conversions between it and the program's own
// Shift-JIS texts. The encoding is decided once at start; the conversions keep the columns of
// the screen true: a double-byte character always takes two columns, a single byte one.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "backends/common/char_width.h"

namespace tessal {

// The terminal's codeset, decided once at start. Three kinds: UTF-8 (the program's texts
// converted, each double-byte character padded to two columns), Shift-JIS (the bytes as they
// are) and any other codeset iconv knows, such as EUC-JP (converted through iconv).
struct TerminalEncoding {
  enum class Kind { utf8, shift_jis, other };
  Kind kind = Kind::utf8;
  std::string codeset = "UTF-8";  // iconv's name for it

  static const TerminalEncoding utf8;
  static const TerminalEncoding shift_jis;
  friend bool operator==(const TerminalEncoding&, const TerminalEncoding&) = default;
};
inline const TerminalEncoding TerminalEncoding::utf8{Kind::utf8, "UTF-8"};
inline const TerminalEncoding TerminalEncoding::shift_jis{Kind::shift_jis, "CP932"};

// The rule, with the locale's codeset and the variables LC_ALL, LC_CTYPE and LANG (empty when
// unset): a UTF-8 codeset gives utf8, a Shift-JIS one (SJIS, SHIFT_JIS, CP932, WINDOWS-31J)
// shift_jis, and any other real codeset (EUC-JP, ISO-8859-1, ...) that codeset. Plain ASCII
// (the C and POSIX locales, or a locale that is not installed) says nothing about the
// terminal: the first variable set decides, shift_jis when it names Shift-JIS, the codeset
// when it names EUC-JP, else utf8, what nearly every terminal speaks today.
TerminalEncoding encoding_from_locale(std::string_view codeset, std::string_view lc_all,
                                      std::string_view lc_ctype, std::string_view lang);

// The rule applied to this process: CODESET after setlocale(LC_CTYPE, ""), and the
// environment. A codeset iconv cannot convert to gives utf8.
TerminalEncoding detect_terminal_encoding();

// What a character typed in the terminal's codeset gives.
struct TypedChar {
  enum class Result {
    character,   // a whole character with its Shift-JIS form
    incomplete,  // the start of a character, by the codeset's own rule
    invalid,     // bytes that are no character of the codeset
    no_form,     // a whole character with no Shift-JIS form that shows as itself
  };
  Result result = Result::invalid;
  std::string sjis;  // for a character: its Shift-JIS bytes (1 or 2)
};

// The program's own codeset, CP932 (Shift-JIS), converted character by character through
// glibc's iconv: to and from UTF-8 (opened at once), and to and from any other terminal
// codeset (opened at the first use). When iconv cannot open a conversion every conversion
// fails, and the callers fall back to their harmless forms.
class Cp932 {
 public:
  Cp932();
  ~Cp932();
  Cp932(const Cp932&) = delete;
  Cp932& operator=(const Cp932&) = delete;

  // One Shift-JIS character (1 byte, or a lead and a trail byte) as UTF-8; nothing when CP932
  // has no mapping for it.
  std::optional<std::string> to_utf8(std::string_view sjis_char);
  // One UTF-8 character as Shift-JIS bytes (1 or 2); nothing when it has no Shift-JIS form,
  // or when that form converts back to another character. The conversion is one table both
  // ways: CP932 takes U+301C and U+FF5E alike to 0x8160, which shows as U+FF5E, so that
  // U+301C has no form here (nor U+2212, U+2016, U+00A2, U+00A3, U+00AC, U+2014, and U+00A5
  // and U+203E, which CP932 takes to '\\' and '~').
  std::optional<std::string> from_utf8(std::string_view utf8_char);

  // The same with any codeset iconv knows.
  std::optional<std::string> to_codeset(std::string_view sjis_char, const std::string& codeset);
  // The bytes typed so far of one character in the codeset, by the codeset's own rule (its
  // trail bytes may be ASCII bytes: GBK, BIG5, JOHAB, GB18030's digits): a whole character
  // with its Shift-JIS form (one that converts back to these very bytes), not yet whole, no
  // character, or a whole character with no such form.
  TypedChar from_codeset(std::string_view chars, const std::string& codeset);

  // How many columns the terminal gives a code point, by its own convention: the wcwidth of
  // the locale the environment names, where that locale knows the character (an ambiguous
  // one, such as ①, is two columns wide in some); `otherwise` where it does not (no such
  // locale installed, or the C locale).
  int columns(char32_t c, int otherwise) const;

 private:
  void open_codeset(const std::string& codeset);

  void* to_utf8_;    // iconv_t
  void* from_utf8_;  // iconv_t
  std::string codeset_;
  void* to_codeset_;          // iconv_t, CP932 to codeset_
  void* codeset_to_utf8_;     // iconv_t, codeset_ to UTF-8: the codeset's own rule
  void* ctype_;               // locale_t of the environment's LC_CTYPE, or null
};

// The Shift-JIS text as bytes for the terminal. On UTF-8 and other codesets every character
// is converted on its own; a double-byte character whose glyph shows one column wide gets a
// padding blank (by Cp932::columns: the locale's wcwidth, else on UTF-8 terminal_width and in
// other codesets when it becomes a single byte), one with no form in the codeset shows as "??", a single byte with none (0x80, 0xA0,
// 0xFD..0xFF, or half-width katakana in a codeset without them) as "?". On every terminal a
// control byte and a lead byte without its trail byte show as "?", so the text never carries
// an escape sequence and always takes exactly its own columns.
std::string terminal_text(std::string_view sjis, const TerminalEncoding& encoding, Cp932& cp932);

}  // namespace tessal
