// number_text for any double bit pattern (the first 8 input bytes). The text has at most 23
// characters; its first is "-" exactly for a negative non-zero value and a blank otherwise;
// the rest is the plain or the D-exponent form with at most 16 significant digits. A finite
// value's text read back through the number conversion lands within one unit in the 16th
// significant digit, unless its 16-digit rounding lies past the largest double (error 6).
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dialogue/conversion.h"
#include "console/number_text.h"

namespace {

[[noreturn]] void fail(const char* what, double x, const std::string& text) {
  std::fprintf(stderr, "number_text_fuzz: %s: %a gives \"%s\"\n", what, x, text.c_str());
  std::abort();
}

bool digit(char c) { return c >= '0' && c <= '9'; }

// The shape of the digits after the sign. Returns E, the decimal exponent of the first
// significant digit plus one (|x| = 0.d1 d2 ... × 10^E), or fails.
int check_shape(double x, const std::string& text) {
  const std::string body = text.substr(1);
  int significant = 0;
  int exponent = 0;
  const std::size_t d = body.find('D');
  if (d == std::string::npos) {
    // Plain: digits, or digits "." digits, or "." digits; no zero before the point.
    const std::size_t point = body.find('.');
    const std::string whole = body.substr(0, point);
    const std::string frac = point == std::string::npos ? "" : body.substr(point + 1);
    for (char c : whole + frac)
      if (!digit(c)) fail("a plain form with a stray character", x, text);
    if (whole.empty() && point == std::string::npos) fail("a plain form without digits", x, text);
    if (!whole.empty() && whole[0] == '0') fail("a zero before the point", x, text);
    if (point != std::string::npos && (frac.empty() || frac.back() == '0'))
      fail("a point without digits after it, or a trailing zero", x, text);
    if (!whole.empty()) {
      exponent = static_cast<int>(whole.size());
      significant = static_cast<int>((whole + frac).find_last_not_of('0') + 1);
    } else {
      const std::size_t first = frac.find_first_not_of('0');
      if (first == std::string::npos) fail("a fraction of zeros", x, text);
      exponent = -static_cast<int>(first);
      significant = static_cast<int>(frac.size() - first);
    }
    if (exponent > 16 || exponent - significant < -16) fail("a plain form outside its range", x, text);
  } else {
    // Exponent: d [. digits] D sign two or three digits.
    const std::string mantissa = body.substr(0, d);
    const std::string tail = body.substr(d + 1);
    if (mantissa.empty() || !digit(mantissa[0]) || mantissa[0] == '0')
      fail("an exponent form that does not start with a digit 1..9", x, text);
    if (mantissa.size() > 1 && (mantissa[1] != '.' || mantissa.size() == 2 || mantissa.back() == '0'))
      fail("an exponent form with a bad fraction", x, text);
    for (std::size_t i = 2; i < mantissa.size(); ++i)
      if (!digit(mantissa[i])) fail("an exponent form with a stray character", x, text);
    if (tail.size() < 3 || (tail[0] != '+' && tail[0] != '-')) fail("an exponent without its sign", x, text);
    for (std::size_t i = 1; i < tail.size(); ++i)
      if (!digit(tail[i])) fail("an exponent with a stray character", x, text);
    const int e = std::atoi(tail.c_str() + 1);
    if ((e >= 100) != (tail.size() == 4) || tail.size() > 4) fail("an exponent with the wrong width", x, text);
    exponent = (tail[0] == '-' ? -e : e) + 1;
    significant = mantissa.size() == 1 ? 1 : static_cast<int>(mantissa.size() - 1);
    if (exponent <= 16 && exponent - significant >= -16) fail("an exponent form for a plain value", x, text);
  }
  if (significant < 1 || significant > 16) fail("more than 16 significant digits", x, text);
  return exponent;
}

void check_read_back(double x, const std::string& text, int exponent) {
  const auto back = tessal::convert_number(text);
  if (!back.value) {
    // Only a value whose 16 digits round past the largest double cannot come back.
    std::string e_form = text;
    for (char& c : e_form)
      if (c == 'D') c = 'E';
    if (back.error == tessal::NumberedError::overflow && std::fabs(std::strtold(e_form.c_str(), nullptr)) > DBL_MAX) return;
    fail("the text does not convert back", x, text);
  }
  const long double unit = std::pow(10.0L, exponent - 16);
  const long double off = std::fabs(static_cast<long double>(*back.value) - static_cast<long double>(x));
  if (off > unit * (1 + 1e-9L)) fail("the text reads back more than one unit off", x, text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < sizeof(double)) return 0;
  double x;
  std::memcpy(&x, data, sizeof x);
  const std::string text = tessal::number_text(x);

  if (text.size() > 23) fail("longer than 23 characters", x, text);
  if (text.size() < 2) fail("no digits", x, text);
  if (std::isnan(x)) return 0;
  const bool negative = std::signbit(x) && x != 0;
  if (text[0] != (negative ? '-' : ' ')) fail("the sign character is wrong", x, text);
  if (!std::isfinite(x)) return 0;
  if (x == 0) {
    if (text != " 0") fail("zero is not \" 0\"", x, text);
    return 0;
  }
  check_read_back(x, text, check_shape(x, text));
  return 0;
}
