// The plain count of reduced forms over b and a, about KB * sqrt(D) / 2 steps: the oracle the
// tests and the bench check the fast count against.
#pragma once

#include <cstdint>

namespace tessal {

// The reduced forms (a, b, c) with b*b - 4ac = -D, |b| <= a <= c and b >= 0 whenever |b| = a
// or a = c, non-primitive forms included. requires 3 <= d <= max_exact
std::uint64_t count_reduced_forms_straightforward(std::uint64_t d);

}  // namespace tessal
