// Factorization of a whole number below 2^53 into distinct primes with exponents. Trial
// division against the prime table comes first; whatever cofactor it leaves has no prime
// factor up to 3391 and is proven prime (deterministic Miller-Rabin) or split (Pollard's rho,
// Brent's variant), so the list is exact, not just "the cofactor taken as one prime".
#include "arithmetic/factorize.h"

#include <algorithm>
#include <cassert>
#include <numeric>

#include "arithmetic/mod_arith.h"

namespace tessal {

bool FactorList::squarefree() const {
  return std::all_of(begin(), end(), [](const Factor& f) { return f.exponent == 1; });
}

namespace {

// ---- list building ----

// Appends prime p, or raises the last exponent when p is the last prime again. Primes come
// in increasing order.
void add_prime(FactorList& list, std::int64_t p) {
  if (list.count > 0 && list.factors[static_cast<std::size_t>(list.count - 1)].prime == p) {
    ++list.factors[static_cast<std::size_t>(list.count - 1)].exponent;
    return;
  }
  assert(list.count < FactorList::capacity);
  assert(list.count == 0 || list.factors[static_cast<std::size_t>(list.count - 1)].prime < p);
  list.factors[static_cast<std::size_t>(list.count++)] = Factor{p, 1};
}

using u64 = std::uint64_t;

// ---- primality ----

// Miller-Rabin with the first twelve primes as bases is exact for every n below 3.3 * 10^24,
// far beyond 2^53. requires n odd, n > 37
bool is_prime_odd(u64 n) {
  u64 d = n - 1;
  int s = 0;
  while ((d & 1) == 0) {
    d >>= 1;
    ++s;
  }
  for (u64 a : {2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37}) {
    u64 x = pow_mod(a, d, n);
    if (x == 1 || x == n - 1) continue;
    bool composite = true;
    for (int r = 1; r < s && composite; ++r) {
      x = mul_mod(x, x, n);
      composite = x != n - 1;
    }
    if (composite) return false;
  }
  return true;
}

// ---- splitting ----

// A proper divisor of n by Brent's cycle search on x -> x^2 + c, products of differences
// taken in batches of 128 before each gcd. A batch that overshoots to gcd = n is walked
// again step by step; a cycle that still gives n is retried with the next c.
// requires n composite, odd, with no prime factor up to 37
u64 find_divisor(u64 n) {
  constexpr u64 batch = 128;
  for (u64 c = 1;; ++c) {
    const auto step = [n, c](u64 v) { return (mul_mod(v, v, n) + c) % n; };
    u64 y = 2, x = y, saved = y, g = 1, q = 1;
    for (u64 r = 1; g == 1; r <<= 1) {
      x = y;
      for (u64 i = 0; i < r; ++i) y = step(y);
      for (u64 k = 0; k < r && g == 1; k += batch) {
        saved = y;
        for (u64 i = 0; i < std::min(batch, r - k); ++i) {
          y = step(y);
          q = mul_mod(q, x > y ? x - y : y - x, n);
        }
        g = std::gcd(q, n);
      }
    }
    if (g == n) {
      do {
        saved = step(saved);
        g = std::gcd(x > saved ? x - saved : saved - x, n);
      } while (g == 1);
    }
    if (g != n) return g;
  }
}

// The prime factors beyond the table, as the cofactor splits into them.
using CofactorPrimes = std::array<u64, FactorList::capacity>;

// Appends the prime factors of m to `out`, unsorted. requires m a prime, or a product of
// primes above 3391 (then m < 2^53 has at most four of them)
void split_cofactor(u64 m, CofactorPrimes& out, int& count) {
  constexpr u64 smallest_beyond_table = 3407;
  if (m < smallest_beyond_table * smallest_beyond_table || is_prime_odd(m)) {
    assert(count < FactorList::capacity);
    out[static_cast<std::size_t>(count++)] = m;
    return;
  }
  const u64 d = find_divisor(m);
  split_cofactor(d, out, count);
  split_cofactor(m / d, out, count);
}

}  // namespace

// ---- factorization ----

FactorList factorize(std::int64_t n, const PrimeTable& table) {
  assert(n != 0 && n <= max_exact && n >= -max_exact);
  FactorList list;
  // Step 1: 1 and the negative numbers have no table divisor: they stand alone.
  if (n == 1 || n < 0) {
    add_prime(list, n);
    return list;
  }
  // Step 2: divide out table primes while one divides what is left. The search stops at
  // p * p > m, so the last prime factor up to 3391 stays in m rather than leaving m = 1.
  std::int64_t m = n;
  for (std::int64_t p; (p = table.smallest_divisor(m)) != 1; m /= p) add_prime(list, p);
  // Step 3: m is now a prime or a product of primes above 3391; they all are at least the
  // last table prime listed, so sorting them keeps the list increasing.
  CofactorPrimes rest{};
  int count = 0;
  split_cofactor(static_cast<u64>(m), rest, count);
  std::sort(rest.begin(), rest.begin() + count);
  for (auto p = rest.begin(); p != rest.begin() + count; ++p) {
    add_prime(list, static_cast<std::int64_t>(*p));
  }
  return list;
}

}  // namespace tessal
