// The count of reduced forms (a, b, c) with b*b - 4ac = -D: |b| <= a <= c, b >= 0 whenever
// |b| = a or a = c, non-primitive forms included; for a fundamental -D, the class number.
#pragma once

#include <cstdint>

namespace tessal {

// KB = floor(sqrt(D / 3)). requires d >= 0
std::int64_t reduced_form_bound(std::int64_t d);

// The count the program uses. requires 3 <= d <= max_exact
std::uint64_t count_reduced_forms(std::uint64_t d);

}  // namespace tessal
