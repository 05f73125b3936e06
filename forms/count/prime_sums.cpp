// The prime sums G(v) at the points v = floor(Y / k), each chunk's part recorded as its
// primes stream past, the chunks' totals added after; and the recursive sum of N(a) over
// the a <= Y built from them and the small primes' root counts.
#include "forms/count/prime_sums.h"

#include <algorithm>
#include <cassert>

namespace tessal {

void PrimeSums::Chunk::add(std::span<const std::uint32_t> primes,
                           std::span<const std::uint32_t> n) {
  const std::size_t count = primes.size();
  assert(count < std::size_t{1} << 31);
  for (std::size_t i = 0; i < count;) {
    while (primes[i] > next_point_) advance();
    // The primes up to the next point, found by one search and summed in one run.
    const auto end = static_cast<std::size_t>(
        std::upper_bound(primes.begin() + static_cast<std::ptrdiff_t>(i), primes.end(),
                         next_point_) -
        primes.begin());
    // In 32 bits, which the compiler adds four or more to a vector register at a time: each
    // N(p) is at most 2, and a run holds fewer than 2^31 primes (asserted above).
    std::uint32_t run = 0;
    for (; i < end; ++i) run += n[i];
    sum_ += run;
  }
}

void PrimeSums::Chunk::finish() {
  while (next_ < end_) advance();
  sums_.totals_[chunk_] = sum_;
}

void PrimeSums::merge(const Ranges& r) {
  std::uint64_t before = 0, i = 0;
  for (std::uint64_t c = 0; c < totals_.size(); ++c) {
    const std::uint64_t end = first_point_from(r.chunk_end(c) + 1);
    for (; i < end; ++i) sums_[i] += before;
    before += totals_[c];
  }
}

std::uint64_t sum_above(const PrimeSums& g, const std::vector<const SmallPrime*>& primes,
                        std::uint64_t n, std::size_t first, std::uint64_t after) {
  if (n <= after) return 0;
  std::uint64_t sum = g(n) - g(after);
  for (std::size_t i = first; i < primes.size(); ++i) {
    const SmallPrime& sp = *primes[i];
    const std::uint64_t p = sp.p;
    if (p * p > n) break;
    std::uint64_t q = p;
    for (std::size_t e = 1; q * p <= n && sp.count(e) > 0; ++e, q *= p) {
      sum += sp.count(e) * sum_above(g, primes, n / q, i + 1, p) + sp.count(e + 1);
    }
  }
  return sum;
}

}  // namespace tessal
