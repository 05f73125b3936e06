// The ranges of a for one D: isqrt(D), Y, X, the small-prime bound, the largest cofactor,
// and the cut of the odd numbers up to X into chunks of sieve windows.
#include "forms/count/ranges.h"

#include "arithmetic/isqrt.h"

namespace tessal {

std::uint64_t whole_chunks(std::uint64_t x, std::uint64_t windows_per_chunk) {
  const std::uint64_t size = windows_per_chunk * PrimeSegments::window_odds;
  return (PrimeSegments::odd_count(x) + size - 1) / size;
}

Ranges::Ranges(std::uint64_t d_, std::uint64_t windows_per_chunk)
    : d(d_),
      root(isqrt(d_)),
      y(root / 2),
      x(isqrt(d_ / 3)),
      small(std::max<std::uint64_t>(isqrt(x), 3)),
      m_max(x / (small + 1)) {
  const std::uint64_t odds = PrimeSegments::odd_count(x);
  const std::uint64_t size = windows_per_chunk * PrimeSegments::window_odds;
  const std::uint64_t first_size = std::max<std::uint64_t>(size / 32, 1);
  for (std::uint64_t j = 0; j < odds; j += j < size ? first_size : size) starts.push_back(j);
  chunks = starts.size();
  starts.push_back(odds);
  full_chunks = whole_chunks(x, windows_per_chunk);
}

}  // namespace tessal
