// Scalar modular arithmetic for the fast count: products, powers and inverses modulo a
// 64-bit modulus, square roots modulo an odd prime and the roots of x^2 = -D modulo prime
// powers, merged across coprime moduli by the Chinese remainder theorem.
#pragma once

#include <cstdint>
#include <memory_resource>
#include <span>
#include <vector>

#include "arithmetic/mod_arith.h"

namespace tessal {

// A list of roots, its memory from a resource of the caller's (a member's own, in a team).
using Roots = std::pmr::vector<std::uint64_t>;

// x mod m by one multiplication with a stored reciprocal (Barrett): floor(2^64 / m) gives a
// quotient at most one short, so one subtraction finishes it. Any 64-bit x.
class BarrettModulus {
 public:
  explicit constexpr BarrettModulus(std::uint64_t m) : m_(m), reciprocal_(~std::uint64_t{0} / m) {}
  constexpr std::uint64_t modulus() const { return m_; }
  constexpr std::uint64_t operator()(std::uint64_t x) const {
    const auto q = static_cast<std::uint64_t>(
        (static_cast<unsigned __int128>(x) * reciprocal_) >> 64);
    const std::uint64_t r = x - q * m_;
    return r >= m_ ? r - m_ : r;
  }

 private:
  std::uint64_t m_, reciprocal_;
};

// x mod m for x < 2^32 and m < 2^32, by Lemire's method: with c = ceil(2^64 / m), c x mod 2^64
// is the fractional part of x / m in 64 bits, and times m its high word is the remainder;
// no correction step.
class LemireModulus {
 public:
  explicit constexpr LemireModulus(std::uint64_t m) : m_(m), fraction_(~std::uint64_t{0} / m + 1) {}
  constexpr std::uint64_t modulus() const { return m_; }
  constexpr std::uint64_t operator()(std::uint64_t x) const { return from_fraction(fraction(x)); }

  // The two halves of operator(): fraction(x) = c x mod 2^64, and the remainder from it.
  // fraction() is a ring map modulo 2^64, so fraction(x - y) z = (fraction(x) - fraction(y)) z
  // and a remainder can be built from fractions taken earlier (still only for the x < 2^32 it
  // stands for).
  constexpr std::uint64_t fraction(std::uint64_t x) const { return fraction_ * x; }
  constexpr std::uint64_t from_fraction(std::uint64_t f) const {
    return static_cast<std::uint64_t>((static_cast<unsigned __int128>(f) * m_) >> 64);
  }

 private:
  std::uint64_t m_, fraction_;
};

// a^-1 mod m. requires gcd(a, m) = 1, 1 <= m < 2^62
std::uint64_t inverse_mod(std::uint64_t a, std::uint64_t m);

// The smallest quadratic non-residue modulo an odd prime p.
std::uint64_t least_nonresidue(std::uint64_t p);

// Tonelli-Shanks from its first powers: p - 1 = 2^k q with q odd, r = a^((q+1)/2),
// t = a^q and c = z^q for a non-residue z. Returns x with x^2 = a mod p.
// requires p odd prime, a a non-zero quadratic residue mod p, p < 2^32
std::uint64_t finish_square_root(std::uint64_t p, int k, std::uint64_t r, std::uint64_t t,
                                 std::uint64_t c);

// Some x with x^2 = a mod p, or -1 when a is a non-residue. requires p odd prime < 2^32
std::int64_t square_root_mod_prime(std::uint64_t a, std::uint64_t p);

// The roots of x^2 = -D for one prime power, the pieces the roots for any a are built from.
// For an odd prime p: the x mod p^e with x^2 = -D mod p^e. For p = 2: the x mod 2^(e+1) with
// x^2 = -D mod 2^(e+2), so that the roots for a = 2^e * (odd) are the b mod 2a with
// b^2 = -D mod 4a. Each list is lifted from the one before it; the first is e = 1 (e = 0 for
// p = 2, one root: D mod 2). requires p < 2^32, the moduli below 2^40
Roots lift_roots(std::uint64_t d, std::uint64_t p, std::uint64_t e,
                 std::span<const std::uint64_t> previous);
// The same into `roots`, which is cleared first and must not hold `previous`.
void lift_roots(std::uint64_t d, std::uint64_t p, std::uint64_t e,
                std::span<const std::uint64_t> previous, Roots& roots);

// The roots modulo m1 * m2 of a root system given modulo coprime m1 and m2: every pair
// (u, w) gives the x with x = u mod m1 and x = w mod m2. requires m1 * m2 < 2^63, every u
// below m1 and every w below m2
void combine_roots(std::span<const std::uint64_t> u, std::uint64_t m1,
                   std::span<const std::uint64_t> w, std::uint64_t m2,
                   Roots& out);

// The same for m2 = mod.modulus() < 2^32, with m1^-1 mod m2 already known.
void combine_roots(std::span<const std::uint64_t> u, std::uint64_t m1,
                   std::span<const std::uint64_t> w, const BarrettModulus& mod,
                   std::uint64_t m1_inverse, Roots& out);

}  // namespace tessal
