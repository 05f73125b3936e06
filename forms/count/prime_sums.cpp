// The prime sums G(v) at the points v = floor(Y / k), each chunk's part recorded as its
// primes stream past, the chunks' totals added after; and the sum of N(a) over the a <= Y,
// whose recursion over the small primes gives each G(v) its weight before G is known.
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

SumWeights PrimeSums::weights_above(std::span<const SmallPrime* const> primes,
                                   std::uint64_t n, std::uint64_t after,
                                   std::pmr::memory_resource* memory) const {
  SumWeights w(memory);
  w.weights.assign(points(), 0);
  add_weights(primes, n, 0, after, 1, w);
  return w;
}

// The sum for (n, after) is G(n) - G(after), plus for each small prime p from `first` on with
// p^2 <= n and each power q = p^e with q p <= n: N(p^e) times the sum for (n / q, p), and
// N(p^(e+1)). That whole sum `times` times.
void PrimeSums::add_weights(std::span<const SmallPrime* const> primes, std::uint64_t n,
                            std::size_t first, std::uint64_t after, std::uint64_t times,
                            SumWeights& w) const {
  if (n <= after) return;
  w.weights[point_of(n)] += times;
  w.weights[point_of(after)] -= times;
  for (std::size_t i = first; i < primes.size(); ++i) {
    const SmallPrime& sp = *primes[i];
    const std::uint64_t p = sp.p;
    if (p * p > n) break;
    std::uint64_t q = p;
    for (std::size_t e = 1; q * p <= n && sp.count(e) > 0; ++e, q *= p) {
      add_weights(primes, n / q, i + 1, p, times * sp.count(e), w);
      w.constant += times * sp.count(e + 1);
    }
  }
}

std::uint64_t PrimeSums::weighted(const SumWeights& w) const {
  std::uint64_t sum = w.constant;
  for (std::size_t i = 0; i < sums_.size(); ++i) sum += w.weights[i] * sums_[i];
  return sum;
}

}  // namespace tessal
