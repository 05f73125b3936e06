// The sieve of squares that picks the fundamental D of a window. -D is fundamental when
// D = 3 mod 4 and no odd square divides D, or D = 4 or 8 mod 16 and no odd square divides D
// (then m = D / 4 is 1 or 2 mod 4 and squarefree). Odd squares p^2 with p up to 2^18 are
// sieved out; above (2^18)^2 = 2^36 the survivors are factorized, which finds the larger ones.
#include "table/fundamental_marks.h"

#include <algorithm>
#include <cassert>

#include "arithmetic/factorize.h"
#include "arithmetic/isqrt.h"

namespace tessal {

namespace {

using u64 = std::uint64_t;

// The remainders mod 16 of the D that pass the test of the powers of 2.
constexpr bool passes_mod_16(u64 d) {
  const u64 r = d % 16;
  return r % 4 == 3 || r == 4 || r == 8;
}

}  // namespace

FundamentalMarks::FundamentalMarks() {
  std::vector<bool> composite(sieved_prime_limit + 1, false);
  for (u64 p = 3; p <= sieved_prime_limit; p += 2) {
    if (composite[p]) continue;
    odd_primes_.push_back(static_cast<std::uint32_t>(p));
    for (u64 q = p * p; q <= sieved_prime_limit; q += 2 * p) composite[q] = true;
  }
}

void FundamentalMarks::mark(u64 first, u64 last, std::vector<std::uint8_t>& marks) const {
  assert(first >= 1 && first <= last && last <= static_cast<u64>(max_exact));
  marks.assign(last - first + 1, 0);
  for (u64 d = first; d <= last; ++d) marks[d - first] = passes_mod_16(d) ? 1 : 0;
  for (const std::uint32_t p : odd_primes_) {
    const u64 square = u64{p} * p;
    if (square > last) break;
    for (u64 d = (first + square - 1) / square * square; d <= last; d += square) marks[d - first] = 0;
  }
  // An odd square q^2 with q > 2^18 may still divide what is left.
  if (isqrt(last) <= sieved_prime_limit) return;
  for (u64 d = first; d <= last; ++d) {
    if (marks[d - first] == 0) continue;
    const u64 n = d % 4 == 0 ? d / 4 : d;
    if (!factorize(static_cast<std::int64_t>(n), table_).squarefree()) marks[d - first] = 0;
  }
}

}  // namespace tessal
