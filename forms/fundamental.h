// The search for the next fundamental discriminant -D at or above the typed D, and its report.
#pragma once

#include <cstdint>

#include "arithmetic/factorize.h"
#include "dialogue/console/console.h"

namespace tessal {

struct Fundamental {
  std::int64_t d = 0;       // the accepted D
  FactorList factors;       // of D (D = 3 mod 4) or of D / 4 (4 divides D)
};

// requires d != 0, |d| <= max_exact. The result stays within max_exact.
Fundamental next_fundamental(std::int64_t d, const PrimeTable& table);

// An empty line, "Grundzahl..." with D, then the factor 4 when it divides D, then each prime.
void print_fundamental_report(Display& out, const Fundamental& f);

}  // namespace tessal
