// Which D of a window have -D a fundamental discriminant, by a sieve of squares: D = 3 mod 4
// with D squarefree, or D = 4m with m = 1 or 2 mod 4 and m squarefree.
#pragma once

#include <cstdint>
#include <vector>

#include "arithmetic/prime_table.h"

namespace tessal {

class FundamentalMarks {
 public:
  // The odd primes up to sieved_prime_limit, found once.
  FundamentalMarks();

  // Squares of primes up to here are sieved out (2^18); a D whose square root lies beyond
  // gets its one possible larger square factor ruled out by factorization.
  static constexpr std::uint64_t sieved_prime_limit = std::uint64_t{1} << 18;

  // marks[D - first] = 1 where -D is fundamental, 0 elsewhere.
  // requires 1 <= first <= last <= max_exact
  void mark(std::uint64_t first, std::uint64_t last, std::vector<std::uint8_t>& marks) const;

 private:
  std::vector<std::uint32_t> odd_primes_;
  PrimeTable table_;
};

}  // namespace tessal
