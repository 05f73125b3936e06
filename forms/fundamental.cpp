// The search that moves the typed D up to the first D for which -D is a fundamental
// discriminant ("Grundzahl"). Negative D
// take the same steps; they pass at the first candidate with the right remainders, since a
// negative number is listed as its own single factor.
#include "forms/fundamental.h"

#include <cassert>

namespace tessal {

namespace {

// x - m * floor(x / m): the remainder that keeps the sign of m, so that -D is taken modulo 4
// as the mathematics does. requires m > 0
constexpr std::int64_t floor_mod(std::int64_t x, std::int64_t m) { return ((x % m) + m) % m; }

// r, the remainder of -D modulo 4, and s, that of -D / 4 modulo 4, both in exact integers
// with floor_mod. For whole |D| < 2^53 they equal r = (-D) - 4 floor(-D / 4) and
// s = (-D) / 4 - 4 floor(-D / 16) worked in double, every step of which is exact there.
bool is_grundzahl(std::int64_t d, const PrimeTable& table, FactorList& factors) {
  const std::int64_t r = floor_mod(-d, 4);
  if (r == 1) {  // -D = 1 mod 4: -D itself must be squarefree
    factors = factorize(d, table);
    return factors.squarefree();
  }
  if (r == 0) {  // -D = 4m with -m = 2 or 3 mod 4, m squarefree
    const std::int64_t s = floor_mod(-d / 4, 4);
    if (s != 2 && s != 3) return false;
    factors = factorize(d / 4, table);
    return factors.squarefree();
  }
  return false;
}

}  // namespace

Fundamental next_fundamental(std::int64_t d, const PrimeTable& table) {
  assert(d != 0 && d <= max_exact && d >= -max_exact);
  // The search ends at max_exact at the latest: 2^53 - 1 = 6361 * 69431 * 20394401 is 3 mod
  // 4 and squarefree. It ends before 0 too, since -1 always passes.
  Fundamental f;
  while (!is_grundzahl(d, table, f.factors)) ++d;
  f.d = d;
  return f;
}

}  // namespace tessal
