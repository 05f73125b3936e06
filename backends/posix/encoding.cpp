// The terminal encoding, decided from the locale, and the per-character CP932 conversions
// through glibc's iconv, to UTF-8 or to whatever codeset the locale names. CP932 rather than
// SHIFT_JIS: it keeps 0x5C and 0x7E as '\' and '~' and accepts the wave dash, the minus sign
// and the other characters a UTF-8 keyboard types.
#include "backends/posix/encoding.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <wchar.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <initializer_list>

#include "backends/common/char_width.h"
#include "console/sjis.h"

namespace tessal {

// ---- deciding the encoding ----

namespace {

// Whether the name holds one of the tags, ignoring case, '-' and '_'.
bool names_any(std::string_view name, std::initializer_list<std::string_view> tags) {
  std::string upper;
  for (char c : name)
    if (c != '-' && c != '_') upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return std::any_of(tags.begin(), tags.end(),
                     [&](std::string_view tag) { return upper.find(tag) != std::string::npos; });
}

bool names_shift_jis(std::string_view name) {
  return names_any(name, {"SJIS", "SHIFTJIS", "CP932", "WINDOWS31J", "MSKANJI"});
}

std::string_view env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

bool names_euc_jp(std::string_view name) { return names_any(name, {"EUCJP", "UJIS"}); }

}  // namespace

TerminalEncoding encoding_from_locale(std::string_view codeset, std::string_view lc_all,
                                      std::string_view lc_ctype, std::string_view lang) {
  if (names_any(codeset, {"UTF8"})) return TerminalEncoding::utf8;
  if (names_shift_jis(codeset)) return TerminalEncoding::shift_jis;
  if (!codeset.empty() && codeset != "ANSI_X3.4-1968")
    return {TerminalEncoding::Kind::other, std::string(codeset)};
  // The variables in the order the C library reads them: the first one set decides.
  for (std::string_view v : {lc_all, lc_ctype, lang}) {
    if (v.empty()) continue;
    if (names_shift_jis(v)) return TerminalEncoding::shift_jis;
    if (names_euc_jp(v)) return {TerminalEncoding::Kind::other, "EUC-JP"};
    return TerminalEncoding::utf8;
  }
  return TerminalEncoding::utf8;
}

TerminalEncoding detect_terminal_encoding() {
  // A locale that is not installed leaves "C", whose codeset says nothing about the terminal;
  // then the variables themselves decide.
  const char* set = std::setlocale(LC_CTYPE, "");
  const std::string codeset = set ? nl_langinfo(CODESET) : "";
  // Back to "C": the program's own byte tests (digits, letters) must not follow the locale.
  std::setlocale(LC_CTYPE, "C");
  TerminalEncoding encoding = encoding_from_locale(codeset, env("LC_ALL"), env("LC_CTYPE"), env("LANG"));
  if (encoding.kind == TerminalEncoding::Kind::other) {
    const iconv_t cd = iconv_open(encoding.codeset.c_str(), "CP932");
    if (cd == reinterpret_cast<iconv_t>(-1)) return TerminalEncoding::utf8;
    iconv_close(cd);
  }
  return encoding;
}

// ---- one character through iconv ----

namespace {

// One call of iconv over in, from a clean shift state, into a buffer large enough for one
// character in any codeset.
struct Converted {
  std::size_t rc = static_cast<std::size_t>(-1);
  int error = 0;             // errno when rc is -1
  std::size_t in_left = 0;   // bytes of in not converted
  std::string out;
};

std::optional<Converted> convert_once(void* handle, std::string_view in) {
  const auto cd = static_cast<iconv_t>(handle);
  if (cd == reinterpret_cast<iconv_t>(-1) || in.empty()) return std::nullopt;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  std::string source(in);
  char out[16];
  char* in_ptr = source.data();
  std::size_t in_left = source.size();
  char* out_ptr = out;
  std::size_t out_left = sizeof out;
  Converted c;
  c.rc = iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left);
  c.error = c.rc == static_cast<std::size_t>(-1) ? errno : 0;
  c.in_left = in_left;
  c.out.assign(out, out_ptr);
  return c;
}

std::optional<std::string> convert(void* handle, std::string_view in) {
  const auto c = convert_once(handle, in);
  if (!c || c->rc == static_cast<std::size_t>(-1) || c->in_left != 0 || c->out.empty())
    return std::nullopt;
  return c->out;
}

// Exactly one Shift-JIS character: a single byte that is no lead byte, or a lead byte and a
// trail byte.
bool one_sjis_char(std::string_view sjis) {
  return !sjis.empty() && sjis.size() <= 2 && sjis::char_size(sjis, 0) == sjis.size() &&
         !(sjis.size() == 1 && sjis::is_lead(static_cast<std::uint8_t>(sjis[0])));
}

void close_handle(void* h) {
  if (static_cast<iconv_t>(h) != reinterpret_cast<iconv_t>(-1)) iconv_close(static_cast<iconv_t>(h));
}

void* no_handle() { return reinterpret_cast<void*>(reinterpret_cast<iconv_t>(-1)); }

// The code point of a UTF-8 character that iconv produced (so it is well formed).
char32_t code_point(std::string_view utf8) {
  const auto b = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(utf8[i])); };
  switch (utf8.size()) {
    case 1: return b(0);
    case 2: return (b(0) & 0x1F) << 6 | (b(1) & 0x3F);
    case 3: return (b(0) & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F);
    case 4: return (b(0) & 0x07) << 18 | (b(1) & 0x3F) << 12 | (b(2) & 0x3F) << 6 | (b(3) & 0x3F);
  }
  return 0;
}

}  // namespace

Cp932::Cp932()
    : to_utf8_(iconv_open("UTF-8", "CP932")),
      from_utf8_(iconv_open("CP932", "UTF-8")),
      to_codeset_(no_handle()),
      codeset_to_utf8_(no_handle()),
      ctype_(newlocale(LC_CTYPE_MASK, "", nullptr)) {}

Cp932::~Cp932() {
  for (void* h : {to_utf8_, from_utf8_, to_codeset_, codeset_to_utf8_}) close_handle(h);
  if (ctype_) freelocale(static_cast<locale_t>(ctype_));
}

// The program's own locale stays "C" (its byte tests must not follow the locale): the
// terminal's is used for this one question and put back.
int Cp932::columns(char32_t c, int otherwise) const {
  if (!ctype_) return otherwise;
  const locale_t before = uselocale(static_cast<locale_t>(ctype_));
  const int width = wcwidth(static_cast<wchar_t>(c));
  uselocale(before);
  return width >= 1 ? width : otherwise;
}

void Cp932::open_codeset(const std::string& codeset) {
  if (codeset == codeset_) return;
  close_handle(to_codeset_);
  close_handle(codeset_to_utf8_);
  codeset_ = codeset;
  to_codeset_ = iconv_open(codeset.c_str(), "CP932");
  codeset_to_utf8_ = iconv_open("UTF-8", codeset.c_str());
}

std::optional<std::string> Cp932::to_codeset(std::string_view sjis_char, const std::string& codeset) {
  open_codeset(codeset);
  return convert(to_codeset_, sjis_char);
}

TypedChar Cp932::from_codeset(std::string_view chars, const std::string& codeset) {
  using Result = TypedChar::Result;
  open_codeset(codeset);
  // Step 1: the codeset's own rule, through its conversion to Unicode: a whole character, the
  // start of one, or none. A character without a Shift-JIS form is still whole here.
  const auto c = convert_once(codeset_to_utf8_, chars);
  if (!c) return {};
  if (c->rc == static_cast<std::size_t>(-1) && c->error == EINVAL && c->out.empty()) return {Result::incomplete, {}};
  if (c->rc == static_cast<std::size_t>(-1) || c->in_left != 0 || c->out.empty()) return {};
  // Step 2: its Shift-JIS form, one that goes back to these very bytes.
  auto sjis = convert(from_utf8_, c->out);
  if (!sjis || !one_sjis_char(*sjis) || convert(to_codeset_, *sjis) != chars) return {Result::no_form, {}};
  return {Result::character, std::move(*sjis)};
}

std::optional<std::string> Cp932::to_utf8(std::string_view sjis_char) { return convert(to_utf8_, sjis_char); }

std::optional<std::string> Cp932::from_utf8(std::string_view utf8_char) {
  auto sjis = convert(from_utf8_, utf8_char);
  if (!sjis || !one_sjis_char(*sjis) || convert(to_utf8_, *sjis) != utf8_char) return std::nullopt;
  return sjis;
}

// ---- Shift-JIS text for the terminal ----

std::string terminal_text(std::string_view sjis, const TerminalEncoding& encoding, Cp932& cp932) {
  using Kind = TerminalEncoding::Kind;
  std::string out;
  out.reserve(sjis.size() * 2);
  for (std::size_t i = 0; i < sjis.size();) {
    const std::size_t n = sjis::char_size(sjis, i);
    const std::string_view ch = sjis.substr(i, n);
    i += n;
    const auto b = static_cast<std::uint8_t>(ch[0]);
    if (n == 1 && (b < 0x20 || b == 0x7F || sjis::is_lead(b))) {
      out += '?';  // a control byte, or half a character
    } else if (encoding.kind == Kind::shift_jis || (n == 1 && b < 0x80)) {
      out += ch;
    } else if (encoding.kind == Kind::utf8) {
      if (auto utf8 = cp932.to_utf8(ch)) {
        out += *utf8;
        const int shown = cp932.columns(code_point(*utf8), terminal_width(code_point(*utf8)));
        for (int pad = static_cast<int>(n) - shown; pad > 0; --pad) out += ' ';
      } else {
        out.append(n, '?');
      }
    } else if (auto bytes = cp932.to_codeset(ch, encoding.codeset)) {
      // The multibyte codesets of East Asia show a character of two bytes or more as wide as
      // Shift-JIS does (half-width katakana stay one column), an 8-bit codeset shows one,
      // unless the locale says otherwise.
      out += *bytes;
      const auto utf8 = cp932.to_utf8(ch);
      const int by_bytes = bytes->size() >= 2 ? static_cast<int>(n) : 1;
      const int shown = utf8 ? cp932.columns(code_point(*utf8), by_bytes) : by_bytes;
      for (int pad = static_cast<int>(n) - shown; pad > 0; --pad) out += ' ';
    } else {
      out.append(n, '?');
    }
  }
  return out;
}

}  // namespace tessal
