// One root x of b^2 = -D mod 4a taken as the b of a form (a, b, c): whether that form is
// reduced, for the counts that walk the roots of one a.
#pragma once

#include <cstdint>

namespace tessal {

// x in [0, 2a) stands for b = x or x - 2a, whichever lies in (-a, a]; with t = 4a^2 - D the
// form counts when c >= a, that is b^2 > t, and on c = a (b^2 = t) only for b >= 0. Written
// without short circuits: the outcome is a coin toss per root, and a branch on it would be
// mispredicted half the time. Gives 0 or 1.
// requires 0 <= x < 2a, 4a^2 < 2^63
inline std::uint64_t reduced_at_root(std::int64_t x, std::int64_t a, std::int64_t t) {
  const std::int64_t b = x <= a ? x : x - 2 * a;
  return (b * b > t) | ((b * b == t) & (b >= 0));
}

}  // namespace tessal
