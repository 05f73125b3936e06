// The roots of x^2 = -D for the small primes' powers, and from them the table of the roots
// b mod 2m of b^2 = -D (mod 4m) for every cofactor m of a large prime, built in blocks of m
// that a team can share.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory_resource>
#include <optional>
#include <span>
#include <vector>

#include "forms/count/modular.h"
#include "forms/count/ranges.h"

namespace tessal {

// The roots of x^2 = -D for every power p^e <= X of one small prime, e = 0, 1, ...: modulo
// p^e for odd p, modulo 2^(e+1) (squares taken mod 2^(e+2)) for p = 2. The lists end at the
// first power without roots: every higher power has none either. They are kept end to end
// in a SmallRootsRun, which the prime points into once they are found.
class SmallPrime {
 public:
  explicit SmallPrime(std::uint64_t prime) : p(prime) {}

  std::uint64_t p;

  // The lists e = 0 ... powers() - 1.
  std::size_t powers() const { return powers_; }
  std::span<const std::uint64_t> roots(std::size_t e) const {
    if (e >= powers_) return {};
    return {roots_ + start_[e], roots_ + start_[e + 1]};
  }
  std::uint64_t count(std::size_t e) const { return e < powers_ ? start_[e + 1] - start_[e] : 0; }

  // The lists are `powers` lists of `roots`, list e at [start[e], start[e + 1]).
  void attach(const std::uint64_t* roots, const std::uint32_t* start, std::size_t powers) {
    roots_ = roots;
    start_ = start;
    powers_ = powers;
  }

 private:
  const std::uint64_t* roots_ = nullptr;
  const std::uint32_t* start_ = nullptr;
  std::size_t powers_ = 0;
};

// The small primes without their roots yet, and for every n up to the small bound the index
// of its least prime factor in that list.
struct SmallSieve {
  std::vector<SmallPrime> primes;
  std::vector<std::uint32_t> least_factor;
};

SmallSieve sieve_small_primes(const Ranges& r);

// The roots of a run of small primes' powers up to X, end to end: for each prime in turn,
// starts holds its number of lists n and then the n + 1 places in `roots` where they start
// (and the last ends).
struct SmallRootsRun {
  explicit SmallRootsRun(std::pmr::memory_resource* memory) : roots(memory), starts(memory) {}
  Roots roots;
  std::pmr::vector<std::uint32_t> starts;
};

// The run's memory, what it uses meanwhile included, from `memory`.
SmallRootsRun find_small_roots(const Ranges& r, std::span<const SmallPrime> primes,
                               std::pmr::memory_resource* memory);

// Points each of `primes` at its lists in `run`, which was found for them and must stay
// where it is.
void attach_small_roots(std::span<SmallPrime> primes, const SmallRootsRun& run);

// The roots b mod 2m of b^2 = -D (mod 4m) for every m <= m_max, end to end.
struct CofactorRoots {
  explicit CofactorRoots(std::pmr::memory_resource* memory)
      : start(memory), roots(memory), next(memory), below(memory) {}

  std::pmr::vector<std::uint32_t> start;  // roots of m at [start[m], start[m + 1])
  Roots roots;
  std::pmr::vector<std::uint32_t> next;   // next[m]: the least m' >= m with roots (m_max + 1: none)
  std::pmr::vector<std::uint32_t> below;  // below[m]: how many m' < m have roots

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
  explicit CofactorBlock(std::pmr::memory_resource* memory) : start(memory), roots(memory) {}
  std::pmr::vector<std::uint32_t> start;
  Roots roots;
};

// The block's memory, what it uses meanwhile included, from `memory`.
// requires the roots of every small prime found, 1 <= first <= last <= m_max
CofactorBlock cofactor_block(const SmallSieve& sieve, std::uint64_t first, std::uint64_t last,
                             std::pmr::memory_resource* memory);

// The table from its blocks, in order of m, its memory from `memory`.
// requires every block made, the blocks covering 1 ... m_max
CofactorRoots join_cofactor_blocks(const Ranges& r,
                                   const std::vector<std::optional<CofactorBlock>>& blocks,
                                   std::pmr::memory_resource* memory);

}  // namespace tessal
