// The straightforward count in exact 64-bit integers: every b from 0 to KB, every divisor a
// of (b*b + D) / 4 from b to its square root. Exact over the whole accepted range of D, with
// no counter limit.
#include "forms/straightforward_count.h"

#include <algorithm>

#include "arithmetic/isqrt.h"

namespace tessal {

std::uint64_t count_reduced_forms_straightforward(std::uint64_t d) {
  const auto kb = static_cast<std::int64_t>(isqrt(d / 3));
  std::uint64_t h = 0;
  for (std::int64_t b = 0; b <= kb; ++b) {
    const std::uint64_t t = static_cast<std::uint64_t>(b * b) + d;
    if (t % 4 != 0) continue;
    const std::uint64_t ac = t / 4;
    // a <= c means a <= sqrt(ac); a > sqrt(ac) only has c < a, which never counts.
    const auto lim = static_cast<std::int64_t>(isqrt(ac));
    for (std::int64_t a = std::max<std::int64_t>(b, 1); a <= lim; ++a) {
      if (ac % static_cast<std::uint64_t>(a) != 0) continue;
      const auto c = static_cast<std::int64_t>(ac / static_cast<std::uint64_t>(a));
      // +b always counts (b <= a <= c); -b only when b is neither a nor c's equal.
      ++h;
      if (b != 0 && b != a && a != c) ++h;
    }
  }
  return h;
}

}  // namespace tessal
