// Turns a typed line into the one Number or one text a question asks for, or refuses it.
// Numbers: decimal (sign, digits, point, exponent E or D), radix &H &O &, character codes
// &J &K, then an optional type suffix # ! % &. Full-width letters, digits and number signs
// count as their single-byte forms. Lines are Shift-JIS and are walked character by character.
#include "dialogue/conversion.h"

#include <algorithm>
#include <array>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

#if defined(__SSE__)
#include <immintrin.h>
#endif

#include "console/sjis.h"

namespace tessal {

namespace {

// ---- characters ----

constexpr std::uint8_t kFullWidthLead = 0x81;
constexpr std::uint8_t kFullWidthBlank = 0x40;  // 0x8140

// Blank, TAB and LF all count as blanks where blanks are skipped or ignored.
constexpr bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// The single-byte form of a full-width character that can take part in a number, or 0.
//   0x8140 blank   0x8144 .   0x8149 !   0x817B +   0x817C -   0x8193 %   0x8194 #
//   0x8195 &   0x824F..0x8258 0-9   0x8260..0x8279 A-Z   0x8281..0x829A a-z
// The full-width comma (0x8143) and closing quote (0x8168) are left alone on purpose: they
// never act as a separator or a quote. Other full-width signs cannot be part of a number, so
// they are not mapped either; the line is refused whichever way they read.
char single_byte_form(std::uint8_t lead, std::uint8_t trail) {
  if (lead == 0x81) {
    switch (trail) {
      case 0x40: return ' ';
      case 0x44: return '.';
      case 0x49: return '!';
      case 0x7B: return '+';
      case 0x7C: return '-';
      case 0x93: return '%';
      case 0x94: return '#';
      case 0x95: return '&';
      default: return 0;
    }
  }
  if (lead == 0x82) {
    if (trail >= 0x4F && trail <= 0x58) return static_cast<char>('0' + (trail - 0x4F));
    if (trail >= 0x60 && trail <= 0x79) return static_cast<char>('A' + (trail - 0x60));
    if (trail >= 0x81 && trail <= 0x9A) return static_cast<char>('a' + (trail - 0x81));
  }
  return 0;
}

// The line with every double-byte character folded to one byte: its single-byte form, or its
// lead byte (0x81 or above, which no number rule accepts) when it has none.
std::string single_byte_line(std::string_view line) {
  std::string out;
  for (std::size_t i = 0; i < line.size();) {
    const std::size_t size = sjis::char_size(line, i);
    if (size == 2) {
      const char c = single_byte_form(static_cast<std::uint8_t>(line[i]),
                                      static_cast<std::uint8_t>(line[i + 1]));
      out += c != 0 ? c : line[i];
    } else {
      out += line[i];
    }
    i += size;
  }
  return out;
}

constexpr char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool is_octal(char c) { return c >= '0' && c <= '7'; }

// The value of a hexadecimal digit, or -1.
constexpr int hex_value(char c) {
  c = upper(c);
  if (is_digit(c)) return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads the single-byte line from left to right.
class Cursor {
 public:
  explicit Cursor(std::string_view text) : text_(text) {}

  // The next character, 0 at the end of the line.
  char peek() const { return i_ < text_.size() ? text_[i_] : 0; }
  void next() { ++i_; }
  void skip_blanks() {
    while (i_ < text_.size() && is_blank(text_[i_])) ++i_;
  }
  // Inside a decimal number blanks do not count at all.
  char peek_decimal() {
    skip_blanks();
    return upper(peek());
  }
  bool at_end() const { return i_ >= text_.size(); }

 private:
  std::string_view text_;
  std::size_t i_ = 0;
};

// ---- decimal value ----

constexpr int kExactDigits = 18;  // significant digits taken; later ones only move the point
constexpr int kMinScale = -346;   // below: 10^18 × 10^-346 is far under the smallest double
constexpr int kMaxScale = 314;    // above: 1 × 10^314 is far over the largest double
// Exponent digits stop counting here; the scale is clamped long before.
constexpr std::int64_t kExponentCap = 1'000'000;

static_assert(std::numeric_limits<long double>::digits >= 64,
              "the decimal scaling is done with a 64-bit mantissa");

// 10^k rounded once to long double, for 0 <= k <= 346.
long double power_of_ten(int k) {
  static const auto table = [] {
    std::array<long double, -kMinScale + 1> t{};
    for (int i = 0; i < static_cast<int>(t.size()); ++i) {
      const std::string text = "1e" + std::to_string(i);
      t[i] = std::strtold(text.c_str(), nullptr);
    }
    return t;
  }();
  return table[k];
}

// The SSE control and status register kept for the length of a scope, its sticky exception
// flags cleared inside it. The C library's floating-point environment does not always hold
// it: mingw-w64's feholdexcept and fesetenv save, clear and restore only the x87 unit, so SSE
// went on rounding toward zero after the first conversion, and fetestexcept saw an inexact
// flag that some earlier SSE operation had left (and its fesetexceptflag would unmask every
// SSE exception).
class SseStateKept {
 public:
#if defined(__SSE__)
  static constexpr unsigned exception_flags = 0x3F;
  SseStateKept() : saved_(_mm_getcsr()) { _mm_setcsr(saved_ & ~exception_flags); }
  ~SseStateKept() { _mm_setcsr(saved_); }

 private:
  unsigned saved_;
#endif
};

// m × 10^scale (or m / 10^-scale), formed in long double and rounded to double.
// The long double step rounds toward zero and sets the last mantissa bit when it was inexact
// (round to odd). The rounding to double is then the one rounding that decides: a plain
// nearest-rounded long double could land exactly on a halfway point between two doubles and
// round a second time the wrong way.
// requires 0 < m < 2^63, kMinScale <= scale <= kMaxScale
double scale_decimal(std::uint64_t m, int scale) {
  // The power is looked up before the rounding mode changes: the first lookup builds the
  // table, and that must happen in the default mode and must not leave its inexact flag here.
  volatile long double power = power_of_ten(scale < 0 ? -scale : scale);
  const SseStateKept sse;
  std::fenv_t saved;
  std::feholdexcept(&saved);
  std::fesetround(FE_TOWARDZERO);
  // volatile keeps the operation between the mode switches.
  volatile long double digits = static_cast<long double>(m);
  volatile long double r = scale < 0 ? digits / power : digits * power;
  const bool inexact = std::fetestexcept(FE_INEXACT) != 0;
  std::fesetenv(&saved);

  long double value = r;
  if (inexact) {
    int e = 0;
    const long double mantissa =
        std::ldexp(std::frexp(value, &e), std::numeric_limits<long double>::digits);
    if (std::fmod(mantissa, 2.0L) == 0) value = std::nextafter(value, HUGE_VALL);
  }
  return static_cast<double>(value);
}

// ---- number forms ----

// A parsed number before its suffix: the value, or a numbered error.
struct Parsed {
  double value = 0;
  std::optional<NumberedError> error;
};

// Step 1: sign. Step 2: digits with at most one point. Step 3: exponent.
// Blanks anywhere inside are ignored. No digits at all gives 0; an exponent letter without
// exponent digits makes the whole value 0.
Parsed parse_decimal(Cursor& in) {
  bool negative = false;
  if (in.peek_decimal() == '+' || in.peek_decimal() == '-') {
    negative = in.peek_decimal() == '-';
    in.next();
  }

  std::uint64_t digits = 0;
  int taken = 0;
  std::int64_t scale = 0;
  bool point = false;
  for (char c = in.peek_decimal(); is_digit(c) || (c == '.' && !point); c = in.peek_decimal()) {
    in.next();
    if (c == '.') {
      point = true;
    } else if (taken == 0 && c == '0') {
      if (point) --scale;  // a leading zero after the point still moves it
    } else if (taken < kExactDigits) {
      digits = digits * 10 + static_cast<std::uint64_t>(c - '0');
      ++taken;
      if (point) --scale;
    } else if (!point) {
      ++scale;  // dropped, but it still counts as a place before the point
    }
  }

  bool exponent_missing = false;
  if (in.peek_decimal() == 'E' || in.peek_decimal() == 'D') {
    in.next();
    bool exponent_negative = false;
    if (in.peek_decimal() == '+' || in.peek_decimal() == '-') {
      exponent_negative = in.peek_decimal() == '-';
      in.next();
    }
    std::int64_t exponent = 0;
    bool any = false;
    for (char c = in.peek_decimal(); is_digit(c); c = in.peek_decimal()) {
      in.next();
      any = true;
      exponent = std::min(exponent * 10 + (c - '0'), kExponentCap);
    }
    exponent_missing = !any;
    scale += exponent_negative ? -exponent : exponent;
  }

  // Zero of either sign, too small or not really a number: +0.
  if (digits == 0 || exponent_missing) return {};
  scale = std::clamp<std::int64_t>(scale, kMinScale, kMaxScale);
  const double magnitude = scale_decimal(digits, static_cast<int>(scale));
  if (std::isinf(magnitude)) return {0, NumberedError::overflow};
  if (magnitude == 0) return {};
  return {negative ? -magnitude : magnitude, std::nullopt};
}

// A radix number's digits gathered as unsigned 32 bits (wrapping), read as signed 16 bits when
// they fit in 16 bits and as signed 32 bits otherwise.
double radix_value(std::uint32_t bits) {
  if (bits <= 0xFFFF) return static_cast<std::int16_t>(static_cast<std::uint16_t>(bits));
  return static_cast<std::int32_t>(bits);
}

// The character code number of JIS row and cell (each 1..94), or the syntax error.
Parsed character_code(int row, int cell) {
  if (row < 1 || row > 94 || cell < 1 || cell > 94) return {0, NumberedError::syntax};
  return {256.0 + 94.0 * (row - 1) + (cell - 1), std::nullopt};
}

// Gathers the digits accepted by `value_of` (which returns -1 for a non-digit); no blanks.
template <class ValueOf>
int gather(Cursor& in, ValueOf value_of, int base, std::uint32_t& bits) {
  int count = 0;
  for (int v = value_of(in.peek()); v >= 0; v = value_of(in.peek())) {
    in.next();
    bits = bits * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(v);
    ++count;
  }
  return count;
}

constexpr int octal_value(char c) { return is_octal(c) ? c - '0' : -1; }
constexpr int decimal_value(char c) { return is_digit(c) ? c - '0' : -1; }

// After the ampersand: &H hex, &O octal, & octal digit, &J four hex digits (a JIS code),
// &K four decimal digits (row and cell). Anything else after the ampersand is not a number.
std::optional<Parsed> parse_radix(Cursor& in) {
  std::uint32_t bits = 0;
  const char kind = upper(in.peek());
  if (is_octal(kind)) {
    gather(in, octal_value, 8, bits);
    return Parsed{radix_value(bits), std::nullopt};
  }
  if (kind != 'H' && kind != 'O' && kind != 'J' && kind != 'K') return std::nullopt;
  in.next();
  switch (kind) {
    case 'H':
      gather(in, hex_value, 16, bits);
      return Parsed{radix_value(bits), std::nullopt};
    case 'O':
      gather(in, octal_value, 8, bits);
      return Parsed{radix_value(bits), std::nullopt};
    case 'J':
      if (gather(in, hex_value, 16, bits) != 4) return Parsed{0, NumberedError::syntax};
      return character_code(static_cast<int>(bits >> 8) - 0x20, static_cast<int>(bits & 0xFF) - 0x20);
    default:  // 'K'
      if (gather(in, decimal_value, 10, bits) != 4) return Parsed{0, NumberedError::syntax};
      return character_code(static_cast<int>(bits / 100), static_cast<int>(bits % 100));
  }
}

// ---- type suffix ----

constexpr bool is_whole(double v) { return std::floor(v) == v; }

// "#" and "!" keep the value; "%" asks for a whole 16-bit value, "&" a whole 32-bit one.
// Returns the type mismatch, or nothing when the suffix (or its absence) is fine.
std::optional<NumberedError> take_suffix(Cursor& in, char suffix, double value) {
  bool fits = true;
  switch (suffix) {
    case '#':
    case '!':
      in.next();
      break;
    case '%':
      in.next();
      fits = is_whole(value) && value >= -32768 && value <= 32767;
      break;
    case '&':
      in.next();
      fits = is_whole(value) && value >= -2147483648.0 && value <= 2147483647.0;
      break;
    default:
      break;
  }
  if (fits) return std::nullopt;
  return NumberedError::type_mismatch;
}

// ---- text ----

// A blank where the text rules skip blanks: blank, TAB, LF or the full-width blank; its size
// in bytes, or 0 when the character at i is something else.
std::size_t blank_size(std::string_view line, std::size_t i) {
  if (is_blank(line[i])) return 1;
  if (sjis::char_size(line, i) == 2 && static_cast<std::uint8_t>(line[i]) == kFullWidthLead &&
      static_cast<std::uint8_t>(line[i + 1]) == kFullWidthBlank)
    return 2;
  return 0;
}

std::size_t skip_blanks(std::string_view line, std::size_t i) {
  while (i < line.size()) {
    const std::size_t size = blank_size(line, i);
    if (size == 0) break;
    i += size;
  }
  return i;
}

}  // namespace

Conversion<double> convert_number(std::string_view line) {
  const std::string text = single_byte_line(line);
  Cursor in(text);
  in.skip_blanks();

  Parsed number;
  char suffix = 0;
  if (in.peek() == '&') {
    in.next();
    const std::optional<Parsed> radix = parse_radix(in);
    if (!radix) return {};
    number = *radix;
    suffix = in.peek();  // no blanks inside a radix number, nor before its suffix
  } else {
    number = parse_decimal(in);
    suffix = in.peek_decimal();
  }
  if (number.error) return {std::nullopt, number.error};

  if (const auto error = take_suffix(in, suffix, number.value)) return {std::nullopt, error};
  in.skip_blanks();
  if (!in.at_end()) return {};  // 12abc, 1.2.3, 1,2 and the like
  return {number.value, std::nullopt};
}

Conversion<std::string> convert_text(std::string_view line) {
  std::size_t i = skip_blanks(line, 0);

  if (i < line.size() && line[i] == '"') {
    // Quoted: up to the next double quote, or to the end of the line when there is none.
    const std::size_t start = ++i;
    while (i < line.size() && line[i] != '"') i += sjis::char_size(line, i);
    std::string text(line.substr(start, i - start));
    if (i < line.size()) i = skip_blanks(line, i + 1);
    if (i < line.size()) return {};  // a second item or stray characters after the quote
    return {std::move(text), std::nullopt};
  }

  // Unquoted: up to the first comma, trailing blanks dropped.
  const std::size_t start = i;
  std::size_t end = i;  // just past the last character that is not a blank
  while (i < line.size() && line[i] != ',') {
    const std::size_t size = sjis::char_size(line, i);
    if (blank_size(line, i) == 0) end = i + size;
    i += size;
  }
  if (i < line.size()) return {};  // a comma: a second item
  return {std::string(line.substr(start, end - start)), std::nullopt};
}

}  // namespace tessal
