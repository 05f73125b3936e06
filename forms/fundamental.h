// The search for the next fundamental discriminant -D at or above the typed D.
#pragma once

#include <cstdint>

#include "arithmetic/factorize.h"

namespace tessal {

struct Fundamental {
  std::int64_t d = 0;       // the accepted D
  FactorList factors;       // of D (D = 3 mod 4) or of D / 4 (4 divides D)
};

// requires d != 0, |d| <= max_exact. The result stays within max_exact.
Fundamental next_fundamental(std::int64_t d, const PrimeTable& table);

}  // namespace tessal
