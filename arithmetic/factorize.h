// Factorization into distinct primes with their exponents: the prime table first, then any
// cofactor it leaves is proven prime or split, so the list is exact for 2 <= n < 2^53.
#pragma once

#include <array>
#include <cstdint>

#include "arithmetic/prime_table.h"

namespace tessal {

constexpr std::int64_t max_exact = (std::int64_t{1} << 53) - 1;

struct Factor {
  std::int64_t prime = 0;
  int exponent = 0;
  friend bool operator==(const Factor&, const Factor&) = default;
};

struct FactorList {
  static constexpr int capacity = 20;  // a number below 2^53 has at most 13 distinct primes
  int count = 0;
  std::array<Factor, capacity> factors{};

  const Factor* begin() const { return factors.data(); }
  const Factor* end() const { return factors.data() + count; }
  bool squarefree() const;
};

// requires -max_exact <= n <= max_exact, n != 0. n = 1 and n < 0 give one entry: n itself
// with exponent 1.
FactorList factorize(std::int64_t n, const PrimeTable& table);

}  // namespace tessal
