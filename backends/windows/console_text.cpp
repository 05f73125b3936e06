// Code-page text through MultiByteToWideChar and WideCharToMultiByte, one character at a
// time: Shift-JIS to UTF-16 (code page 932, invalid bytes refused), UTF-16 to the output code
// page without best fit, and back for the typed keys.
#include "backends/windows/console_text.h"

#include <cstdint>

#include "backends/common/char_width.h"
#include "backends/windows/win32.h"
#include "console/sjis.h"

namespace tessal {

namespace {

// The single bytes of code page 932 that are no character.
bool unassigned_single(std::uint8_t b) { return b == 0x80 || b == 0xA0 || b >= 0xFD; }

std::optional<std::u16string> utf16_of(std::string_view sjis_char) {
  wchar_t wide[4];
  const int n = MultiByteToWideChar(shift_jis_code_page, MB_ERR_INVALID_CHARS, sjis_char.data(),
                                    static_cast<int>(sjis_char.size()), wide, 4);
  if (n <= 0) return std::nullopt;
  return std::u16string(reinterpret_cast<const char16_t*>(wide), static_cast<std::size_t>(n));
}

// UTF-16 in a code page, without best fit: nothing when any of it has no form there.
std::optional<std::string> in_code_page(std::u16string_view wide, unsigned code_page) {
  char out[16];
  BOOL defaulted = FALSE;
  // UTF-8 takes neither a default character nor WC_NO_BEST_FIT_CHARS: it has every character.
  const bool utf8 = code_page == utf8_code_page;
  const int n = WideCharToMultiByte(code_page, utf8 ? 0 : WC_NO_BEST_FIT_CHARS,
                                    reinterpret_cast<const wchar_t*>(wide.data()), static_cast<int>(wide.size()), out,
                                    sizeof out, nullptr, utf8 ? nullptr : &defaulted);
  if (n <= 0 || defaulted) return std::nullopt;
  return std::string(out, static_cast<std::size_t>(n));
}

char32_t code_point(std::u16string_view wide) {
  if (wide.size() == 2) return 0x10000 + ((static_cast<char32_t>(wide[0]) - 0xD800) << 10) + (wide[1] - 0xDC00);
  return wide.empty() ? 0 : wide[0];
}

}  // namespace

std::string code_page_text(std::string_view sjis, unsigned code_page) {
  std::string out;
  out.reserve(sjis.size() * 2);
  for (std::size_t i = 0; i < sjis.size();) {
    const std::size_t n = sjis::char_size(sjis, i);
    const std::string_view ch = sjis.substr(i, n);
    i += n;
    const auto b = static_cast<std::uint8_t>(ch[0]);
    if (n == 1 && (b < 0x20 || b == 0x7F || sjis::is_lead(b) || unassigned_single(b))) {
      out += '?';
      continue;
    }
    if (n == 1 && b < 0x80) {
      out += ch;
      continue;
    }
    const auto wide = utf16_of(ch);
    if (!wide) {
      out.append(n, '?');
      continue;
    }
    if (code_page == shift_jis_code_page) {
      out += ch;
      continue;
    }
    const auto bytes = in_code_page(*wide, code_page);
    if (!bytes) {
      out.append(n, '?');
      continue;
    }
    out += *bytes;
    // UTF-8: the glyph's own width; a double-byte code page shows a character of two bytes
    // as wide as Shift-JIS does; a single-byte code page shows one column.
    const int shown = code_page == utf8_code_page ? terminal_width(code_point(*wide))
                                                  : (bytes->size() >= 2 ? static_cast<int>(n) : 1);
    for (int pad = static_cast<int>(n) - shown; pad > 0; --pad) out += ' ';
  }
  return out;
}

std::optional<std::string> shift_jis_of(std::u16string_view typed) {
  if (typed.empty()) return std::nullopt;
  auto sjis = in_code_page(typed, shift_jis_code_page);
  if (!sjis || sjis->empty() || sjis->size() > 2) return std::nullopt;
  const auto b = static_cast<std::uint8_t>((*sjis)[0]);
  if (sjis->size() == 1 && unassigned_single(b)) return std::nullopt;
  if (sjis->size() == 2 && !(sjis::is_lead(b) && sjis::is_trail(static_cast<std::uint8_t>((*sjis)[1]))))
    return std::nullopt;
  // Kept only when it comes back as the same character: no table's near match stands in.
  const auto back = utf16_of(*sjis);
  if (!back || *back != typed) return std::nullopt;
  return sjis;
}

}  // namespace tessal
