// The leaves of a sieve segment: the primes of a run that have cofactors and a root of -D,
// with their roots, and the ones among them whose root Tonelli-Shanks must still finish. With
// AVX-512 where the processor has it (picked at run time), plain code elsewhere.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tessal {

// A prime waiting for Tonelli-Shanks in one word: its k (p - 1 = 2^k q), its place among
// the leaves and its lane, each below 2^29 (a segment holds at most 2^15 odd numbers).
struct Waiting {
  static std::uint64_t entry(std::uint64_t k, std::uint64_t leaf, std::uint64_t lane) {
    return k << 58 | leaf << 29 | lane;
  }
  static std::size_t k(std::uint64_t e) { return e >> 58; }
  static std::size_t leaf(std::uint64_t e) { return e >> 29 & ((1u << 29) - 1); }
  static std::uint32_t lane(std::uint64_t e) { return e & ((1u << 29) - 1); }
};

// A segment's primes from 5 on and, lane by lane, what the powers of -D gave for them: n =
// 1 + (-D/p), the root r (the root itself where t = 1) and t.
struct SegmentPowers {
  const std::uint32_t *primes, *n, *r, *t;
};

// Where the leaves and the waiting primes go, and how many there are so far. Up to
// collect_slack slots past the last of each may be written too.
struct LeafLists {
  std::uint32_t *q, *w;
  std::uint64_t* waiting;
  std::size_t leaves = 0, waiting_count = 0;
};
constexpr std::size_t collect_slack = 16;

// Appends the lanes i in [first, end) with n != 0 as leaves (q = p, w = r), and those of them
// with n = 2 and t != 1 as waiting entries.
using CollectLeaves = void (*)(const SegmentPowers& s, std::size_t first, std::size_t end,
                               LeafLists& out);

// The plain version, on any processor.
void collect_leaves(const SegmentPowers& s, std::size_t first, std::size_t end, LeafLists& out);

// The fastest version this processor runs.
CollectLeaves pick_collect_leaves();

}  // namespace tessal
