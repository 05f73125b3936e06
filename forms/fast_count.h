// The count of reduced forms in O(sqrt D) time and O(D^(1/4)) memory: the same number as
// the straightforward count for every D, non-primitive forms included.
#pragma once

#include <cstdint>

namespace tessal {

// The reduced forms (a, b, c) with b*b - 4ac = -D, |b| <= a <= c and b >= 0 whenever |b| = a
// or a = c. Gives 0 for D = 1 or 2 mod 4, where there are none, and for D < 3.
// requires d <= max_exact (2^53 - 1)
std::uint64_t count_reduced_forms_fast(std::uint64_t d);

}  // namespace tessal
