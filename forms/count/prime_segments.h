// The primes up to a limit in increasing order, one segment at a time, from a segmented
// sieve of Eratosthenes over the odd numbers: memory stays at one fixed window plus the
// sieving primes up to the square root of the limit.
#pragma once

#include <cstdint>
#include <vector>

namespace tessal {

class PrimeSegments {
 public:
  // requires limit < 2^32
  explicit PrimeSegments(std::uint64_t limit);

  // Replaces `out` with the primes of the next segment (2 comes first); false once every
  // prime up to the limit has been given out.
  bool next(std::vector<std::uint32_t>& out);

 private:
  std::uint64_t limit_;
  std::uint64_t low_ = 0;  // the next segment starts at the odd number 2 * low_ + 1
  std::vector<std::uint32_t> sieving_;  // odd primes above the pre-sieved ones
  std::vector<std::uint64_t> next_multiple_;  // per sieving prime, as an odd-number index
  std::vector<std::uint8_t> window_;
};

}  // namespace tessal
