// The primes up to a limit in increasing order, one segment at a time, from a segmented
// sieve of Eratosthenes over the odd numbers: memory stays at one fixed window plus the
// sieving primes up to the square root of the limit. Any run of windows can be sieved on its
// own, so that threads can share the range.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace tessal {

class PrimeSegments {
 public:
  // Odd numbers per window at most: a window fits the L1 cache.
  static constexpr std::uint64_t window_odds = 32768;

  // The odd numbers up to `limit`: 2j + 1 for j < odd_count(limit).
  static std::uint64_t odd_count(std::uint64_t limit) { return limit == 0 ? 0 : (limit - 1) / 2 + 1; }

  // Every odd number up to the limit, from 1. requires limit < 2^32
  explicit PrimeSegments(std::uint64_t limit);

  // From now on the run of odd numbers 2j + 1 with first <= j < end, cut off at the limit, in
  // windows of at most window_odds from the first.
  void seek(std::uint64_t first, std::uint64_t end);

  // Points `out` at the primes of the next window of the run, in increasing order (2 comes
  // first in the window that starts at 1); they stay until the next call. False once the
  // whole run has been given out.
  bool next(std::span<const std::uint32_t>& out);

 private:
  std::uint64_t limit_;
  std::uint64_t odd_count_;  // the odd numbers up to the limit
  std::uint64_t low_ = 0;    // the next window starts at the odd number 2 * low_ + 1
  std::uint64_t end_ = 0;    // the run ends before the odd number 2 * end_ + 1
  std::vector<std::uint32_t> sieving_;  // odd primes above the pre-sieved ones
  std::vector<std::uint64_t> next_multiple_;  // per sieving prime, as an odd-number index
  std::vector<std::uint8_t> window_;
  std::vector<std::uint32_t> primes_;  // room for a window's primes and a word's overrun
};

}  // namespace tessal
