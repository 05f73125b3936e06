// Scalar modular arithmetic for the fast count: inverses by the extended Euclidean
// algorithm, square roots modulo a prime by Tonelli-Shanks, and the lifting of the roots of
// x^2 = -D from one prime power to the next (Hensel's step where it applies).
#include "forms/count/modular.h"

#include <bit>
#include <cassert>

namespace tessal {

std::uint64_t inverse_mod(std::uint64_t a, std::uint64_t m) {
  std::int64_t r0 = static_cast<std::int64_t>(m), r1 = static_cast<std::int64_t>(a % m);
  std::int64_t s0 = 0, s1 = 1;
  while (r1 != 0) {
    const std::int64_t q = r0 / r1;
    const std::int64_t r2 = r0 - q * r1;
    r0 = r1;
    r1 = r2;
    const std::int64_t s2 = s0 - q * s1;
    s0 = s1;
    s1 = s2;
  }
  assert(r0 == 1);
  return static_cast<std::uint64_t>(s0 < 0 ? s0 + static_cast<std::int64_t>(m) : s0);
}

namespace {

// base^exp mod m for 2 <= m < 2^32: every product fits 64 bits and is reduced by one
// Barrett step, where pow_mod takes a 128-bit division.
std::uint64_t pow_mod_small(std::uint64_t base, std::uint64_t exp, const BarrettModulus& mod) {
  std::uint64_t result = 1;
  base = mod(base);
  for (; exp != 0; exp >>= 1) {
    if (exp & 1) result = mod(result * base);
    base = mod(base * base);
  }
  return result;
}

}  // namespace

std::uint64_t least_nonresidue(std::uint64_t p) {
  if (p < (std::uint64_t{1} << 32)) {
    const BarrettModulus mod(p);
    for (std::uint64_t z = 2;; ++z) {
      if (pow_mod_small(z, (p - 1) / 2, mod) == p - 1) return z;
    }
  }
  for (std::uint64_t z = 2;; ++z) {
    if (pow_mod(z, (p - 1) / 2, p) == p - 1) return z;
  }
}

std::uint64_t finish_square_root(std::uint64_t p, int k, std::uint64_t r, std::uint64_t t,
                                 std::uint64_t c) {
  // p = 5 mod 8, a quarter of the primes: t = -1 and c has order 4, so one round gives r c.
  if (k == 2) return t == 1 ? r : r * c % p;
  // Invariant: r^2 = a t and t has order dividing 2^(k-1); each round halves the order of t.
  const BarrettModulus mod(p);
  while (t != 1) {
    int i = 0;
    for (std::uint64_t u = t; u != 1; u = mod(u * u)) ++i;
    assert(i < k);
    std::uint64_t b = c;
    for (int j = 0; j < k - i - 1; ++j) b = mod(b * b);
    k = i;
    c = mod(b * b);
    t = mod(t * c);
    r = mod(r * b);
  }
  return r;
}

std::int64_t square_root_mod_prime(std::uint64_t a, std::uint64_t p) {
  const BarrettModulus mod(p);
  a = mod(a);
  if (a == 0) return 0;
  if (pow_mod_small(a, (p - 1) / 2, mod) != 1) return -1;
  const int k = std::countr_zero(p - 1);
  const std::uint64_t q = (p - 1) >> k;
  const std::uint64_t r = pow_mod_small(a, (q + 1) / 2, mod);
  const std::uint64_t t = pow_mod_small(a, q, mod);
  const std::uint64_t c = pow_mod_small(least_nonresidue(p), q, mod);
  return static_cast<std::int64_t>(finish_square_root(p, k, r, t, c));
}

void lift_roots(std::uint64_t d, std::uint64_t p, std::uint64_t e,
                std::span<const std::uint64_t> previous, Roots& roots) {
  roots.clear();
  if (p == 2) {
    // x mod 2^(e+1) with x^2 = -D mod 2^(e+2); each reduces mod 2^e to a root one level down.
    if (e == 0) {
      roots.push_back(d % 2);
      return;
    }
    const std::uint64_t half = std::uint64_t{1} << e;
    const std::uint64_t check = half << 2;
    for (const std::uint64_t x : previous) {
      for (const std::uint64_t y : {x, x + half}) {
        if ((mul_mod(y, y, check) + d % check) % check == 0) roots.push_back(y);
      }
    }
    return;
  }
  if (e == 1) {
    const std::int64_t r = square_root_mod_prime(p - d % p, p);
    if (r == 0) roots.push_back(0);
    if (r > 0) roots.insert(roots.end(), {static_cast<std::uint64_t>(r),
                                          p - static_cast<std::uint64_t>(r)});
    return;
  }
  std::uint64_t below = 1;
  for (std::uint64_t i = 1; i < e; ++i) below *= p;
  const std::uint64_t modulus = below * p;
  const std::uint64_t nd = modulus - d % modulus;  // -D mod p^e
  if (d % p != 0) {
    // Hensel: a simple root lifts to exactly one root, x - (x^2 + D) / (2x).
    for (const std::uint64_t x : previous) {
      const std::uint64_t f = (mul_mod(x, x, modulus) + modulus - nd) % modulus;
      const std::uint64_t step = mul_mod(f, inverse_mod(2 * x % modulus, modulus), modulus);
      roots.push_back((x + modulus - step) % modulus);
    }
    return;
  }
  for (const std::uint64_t x : previous) {
    for (std::uint64_t y = x; y < modulus; y += below) {
      if (mul_mod(y, y, modulus) == nd % modulus) roots.push_back(y);
    }
  }
}

Roots lift_roots(std::uint64_t d, std::uint64_t p, std::uint64_t e,
                 std::span<const std::uint64_t> previous) {
  Roots roots;
  lift_roots(d, p, e, previous, roots);
  return roots;
}

void combine_roots(std::span<const std::uint64_t> u, std::uint64_t m1,
                   std::span<const std::uint64_t> w, std::uint64_t m2,
                   Roots& out) {
  out.clear();
  if (u.empty() || w.empty()) return;
  if (m2 < (std::uint64_t{1} << 32)) {
    const BarrettModulus mod(m2);
    combine_roots(u, m1, w, mod, inverse_mod(mod(m1), m2), out);
    return;
  }
  const std::uint64_t inv = inverse_mod(m1 % m2, m2);
  for (const std::uint64_t x : u) {
    const std::uint64_t xm = x % m2;
    for (const std::uint64_t y : w) {
      const std::uint64_t k = mul_mod((y + m2 - xm) % m2, inv, m2);
      out.push_back(x + m1 * k);
    }
  }
}

void combine_roots(std::span<const std::uint64_t> u, std::uint64_t m1,
                   std::span<const std::uint64_t> w, const BarrettModulus& mod,
                   std::uint64_t m1_inverse, Roots& out) {
  // (y - x) m1^-1 with both factors below m2 < 2^32: the product fits 64 bits, and each
  // reduction is one Barrett step instead of a 128-bit division.
  const std::uint64_t m2 = mod.modulus();
  out.resize(u.size() * w.size());
  std::uint64_t* next = out.data();
  for (const std::uint64_t x : u) {
    const std::uint64_t minus_x = m2 - mod(x);  // in [1, m2]
    for (const std::uint64_t y : w) {
      const std::uint64_t difference = y + minus_x;  // y < m2: below 2 m2
      const std::uint64_t reduced = difference >= m2 ? difference - m2 : difference;
      *next++ = x + m1 * mod(reduced * m1_inverse);
    }
  }
}

}  // namespace tessal
