// The ranges of a in the count of reduced forms of one D, and the chunks the prime range up
// to X is cut into for sharing it out.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "forms/count/leaf_count.h"
#include "forms/count/prime_segments.h"

namespace tessal {

// The chunks of `windows_per_chunk` sieve windows that the odd numbers up to x fill.
std::uint64_t whole_chunks(std::uint64_t x, std::uint64_t windows_per_chunk);

struct Ranges {
  std::uint64_t d;
  std::uint64_t root;   // isqrt(D)
  std::uint64_t y;      // the largest a with 4a^2 <= D: every root counts up to here
  std::uint64_t x;      // the largest a with 3a^2 <= D: no reduced form has a larger a
  std::uint64_t small;  // primes up to here are small: max(isqrt(x), 3)
  std::uint64_t m_max;  // the largest cofactor m of a = m p in the window with p large
  // The primes up to X are sieved in chunks, one thread a chunk at a time: chunk c holds the
  // odd numbers 2j + 1 with starts[c] <= j < starts[c + 1]. The chunks have `windows_per_chunk`
  // sieve windows, but the first of that size is cut in 32: a prime just above `small` has
  // cofactors all the way to m_max, so the first chunk holds far more forms than any other.
  std::vector<std::uint64_t> starts;
  std::uint64_t chunks;
  std::uint64_t full_chunks;  // the chunks there would be without the cuts: the most threads

  // requires windows_per_chunk >= 1
  Ranges(std::uint64_t d_, std::uint64_t windows_per_chunk);

  Discriminant discriminant() const { return {d, root}; }

  // The largest integer of chunk c.
  std::uint64_t chunk_end(std::uint64_t c) const { return std::min(2 * starts[c + 1], x); }
};

}  // namespace tessal
