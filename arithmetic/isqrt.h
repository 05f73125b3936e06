// Exact integer square root. A double sqrt is off by one just below a perfect square for
// large n, so the estimate is corrected both ways.
#pragma once

#include <cmath>
#include <cstdint>

namespace tessal {

// floor(sqrt(n)) for every 64-bit n.
constexpr std::uint64_t isqrt(std::uint64_t n) {
  if (n < 2) return n;
  std::uint64_t r = static_cast<std::uint64_t>(std::sqrt(static_cast<double>(n)));
  if (r > 0xFFFFFFFFull) r = 0xFFFFFFFFull;
  while (r * r > n) --r;
  while (r < 0xFFFFFFFFull && (r + 1) * (r + 1) <= n) ++r;
  return r;
}

}  // namespace tessal
