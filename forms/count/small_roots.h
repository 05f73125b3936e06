// The roots of x^2 = -D for the small primes' powers, and from them the table of the roots
// b mod 2m of b^2 = -D (mod 4m) for every cofactor m of a large prime, built in blocks of m
// that a team can share.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "forms/count/ranges.h"

namespace tessal {

using Roots = std::vector<std::uint64_t>;

// The roots of x^2 = -D for every power p^e <= X of one small prime, e = 0, 1, ...: modulo
// p^e for odd p, modulo 2^(e+1) (squares taken mod 2^(e+2)) for p = 2. The list ends at the
// first power without roots: every higher power has none either.
struct SmallPrime {
  std::uint64_t p;
  std::vector<Roots> roots;

  std::uint64_t count(std::size_t e) const { return e < roots.size() ? roots[e].size() : 0; }
};

// The small primes without their roots yet, and for every n up to the small bound the index
// of its least prime factor in that list.
struct SmallSieve {
  std::vector<SmallPrime> primes;
  std::vector<std::uint32_t> least_factor;
};

SmallSieve sieve_small_primes(const Ranges& r);

// The roots of one small prime's powers up to X.
void find_small_roots(const Ranges& r, SmallPrime& sp);

// The roots b mod 2m of b^2 = -D (mod 4m) for every m <= m_max, end to end.
struct CofactorRoots {
  std::vector<std::uint32_t> start;  // roots of m at [start[m], start[m + 1])
  Roots roots;
  std::vector<std::uint32_t> next;  // next[m]: the least m' >= m with roots (m_max + 1: none)
  std::vector<std::uint32_t> below;  // below[m]: how many m' < m have roots

  std::span<const std::uint64_t> of(std::uint64_t m) const {
    return {roots.data() + start[m], roots.data() + start[m + 1]};
  }
  std::uint64_t next_from(std::uint64_t m) const {
    return m < next.size() ? next[m] : next.size();
  }
  bool any_between(std::uint64_t lo, std::uint64_t hi) const {
    hi = std::min<std::uint64_t>(hi + 1, below.size() - 1);
    return below[hi] > below[std::min(lo, hi)];
  }
};

// The roots of every m in [first, last], end to end, with their starts as offsets into the
// block.
struct CofactorBlock {
  std::vector<std::uint32_t> start;
  Roots roots;
};

// requires the roots of every small prime found, 1 <= first <= last <= m_max
CofactorBlock cofactor_block(const SmallSieve& sieve, std::uint64_t first, std::uint64_t last);

// The table from its blocks, in order of m. requires the blocks to cover 1 ... m_max
CofactorRoots join_cofactor_blocks(const Ranges& r, const std::vector<CofactorBlock>& blocks);

}  // namespace tessal
