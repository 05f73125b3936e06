// The built-in table of the first 478 primes, 2 to 3391, filled once at start-up.
#pragma once

#include <array>
#include <cstdint>

namespace tessal {

class PrimeTable {
 public:
  static constexpr int size = 478;
  static constexpr std::int64_t largest = 3391;

  PrimeTable();  // fills slots 1..478 from the built-in list

  // requires 1 <= i <= size
  std::int64_t operator[](int i) const { return slots_[static_cast<std::size_t>(i)]; }

  // The smallest table prime p with p * p <= m that divides m, or 1 when there is none
  // (m is 1, a prime, negative, or has no factor in the table).
  std::int64_t smallest_divisor(std::int64_t m) const;

 private:
  std::array<std::int64_t, 501> slots_{};  // slot 0 and 479..500 stay 0
};

}  // namespace tessal
