// The printed form of a Number: a sign character, then at most 16 significant digits in plain
// form (23, .5, .00000025) or exponent form (1.5D-16, 1D+100).
// The rounding to 16 digits works on the exact decimal expansion of the double (glibc's printf
// prints it exactly when asked for enough digits), so an exact half is seen as exactly a half.
#include "console/number_text.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tessal {

namespace {

constexpr int kDigits = 16;  // significant digits shown
// The exact expansion of a finite double has at most 767 significant digits (the subnormals);
// asking for more only adds zeros.
constexpr int kExactDigits = 770;

// |x| = 0.d1 d2 ... dn × 10^exponent with d1 != 0 and 1 <= n <= 16, trailing zeros dropped.
struct Digits {
  std::array<char, kDigits> d{};
  int n = 0;
  int exponent = 0;
};

// ---- rounding ----

// requires x finite and not zero
Digits round_to_16(double x) {
  // Step 1: the exact expansion, "d.ddd...e+XX".
  std::array<char, kExactDigits + 16> buf;
  std::snprintf(buf.data(), buf.size(), "%.*e", kExactDigits - 1, std::fabs(x));
  const char* e = std::strchr(buf.data(), 'e');
  Digits out;
  out.exponent = std::atoi(e + 1) + 1;

  std::array<char, kExactDigits> all{};
  int count = 0;
  for (const char* p = buf.data(); p != e; ++p)
    if (*p != '.') all[count++] = *p;

  // Step 2: keep 16 digits; round up only when the rest is more than a half, so an exact half
  // goes down.
  bool up = all[kDigits] > '5';
  if (all[kDigits] == '5')
    for (int i = kDigits + 1; i < count && !up; ++i) up = all[i] != '0';
  for (int i = 0; i < kDigits; ++i) out.d[i] = all[i];
  if (up) {
    int i = kDigits - 1;
    while (i >= 0 && out.d[i] == '9') out.d[i--] = '0';
    if (i >= 0) {
      ++out.d[i];
    } else {  // 9999999999999999 carried over into 1000000000000000
      out.d[0] = '1';
      ++out.exponent;
    }
  }

  // Step 3: drop trailing zeros.
  out.n = kDigits;
  while (out.n > 1 && out.d[out.n - 1] == '0') --out.n;
  return out;
}

// ---- layout ----

std::string plain_form(const Digits& v) {
  std::string s;
  if (v.exponent >= 1) {
    for (int i = 0; i < v.exponent; ++i) s += i < v.n ? v.d[i] : '0';
    if (v.n > v.exponent) {
      s += '.';
      s.append(v.d.data() + v.exponent, v.n - v.exponent);
    }
  } else {
    s += '.';
    s.append(-v.exponent, '0');
    s.append(v.d.data(), v.n);
  }
  return s;
}

std::string exponent_form(const Digits& v) {
  std::string s(1, v.d[0]);
  if (v.n > 1) {
    s += '.';
    s.append(v.d.data() + 1, v.n - 1);
  }
  const int e = v.exponent - 1;
  const std::string magnitude = std::to_string(std::abs(e));  // 2 or 3 digits for a double
  s += e < 0 ? "D-" : "D+";
  if (magnitude.size() < 2) s += '0';
  return s + magnitude;
}

}  // namespace

std::string number_text(double x) {
  // Never produced by the program's arithmetic; shown in the same sign-first shape.
  if (std::isnan(x)) return " NAN";
  const std::string sign = std::signbit(x) && x != 0 ? "-" : " ";
  if (std::isinf(x)) return sign + "INF";
  if (x == 0) return " 0";

  const Digits v = round_to_16(x);
  const bool plain = v.exponent <= kDigits && v.exponent - v.n >= -kDigits;
  return sign + (plain ? plain_form(v) : exponent_form(v));
}

}  // namespace tessal
