// The reduced-form sieve. A reduced form (a, b, c) of discriminant -D has D = 4ac - b^2, so
// with m = ac - floor(b^2 / 4) it is D = 4m - 1 for odd b and D = 4m for even b. For each
// block of m, for each a, for each c, the b with m in the block are one contiguous run (m
// falls as |b| grows), whose ends move up as c grows; +b and -b reach the same D, so b >= 0
// is counted twice, once where b = 0, |b| = a or a = c. Even b gives D = 4m, fundamental
// only for m = 1 or 2 mod 4; since m = ac - (b/2)^2, the b/2 of the wrong parity are skipped.
#include "table/form_sieve.h"

#include <algorithm>
#include <cassert>
#include <bit>
#include <cstddef>

#include "arithmetic/isqrt.h"

namespace tessal {

namespace {

using u64 = std::uint64_t;
using i64 = std::int64_t;

// The blocks: 2^15 to 2^18 m (two arrays of 128 KB to 1 MB), about 4 sqrt(D): each block
// costs every pair (a, c) that reaches it, about D / 24 of them from the large a alone, so
// a block should hold many times sqrt(D) m (measured at 10^8 and 10^9: 4 to 6 sqrt(D) was
// fastest, a quarter of it took twice as long).
constexpr u64 min_block = u64{1} << 15;
constexpr u64 max_block = u64{1} << 18;
constexpr u64 block_per_root = 4;
// How often (in values of a) a block looks at the stop flag.
constexpr u64 stop_check_mask = 63;

// The largest beta with beta * (beta + 1) <= x.
u64 largest_odd_beta(u64 x) { return (isqrt(4 * x + 1) - 1) / 2; }

// The smallest beta with beta^2 >= y (y >= 0).
u64 smallest_even_beta(u64 y) {
  const u64 r = isqrt(y);
  return r * r == y ? r : r + 1;
}

// The smallest beta with beta * (beta + 1) >= y.
u64 smallest_odd_beta(u64 y) { return y == 0 ? 0 : largest_odd_beta(y - 1) + 1; }

// ---- runs of b ----

// Adds w at index - beta^2 for beta = lo, lo + s, ... up to hi (s is 1 or 2): the forms with
// even b = 2 beta.
inline void add_even_run(std::uint32_t* counts, i64 index, u64 lo, u64 hi, u64 s, std::uint32_t w) {
  index -= static_cast<i64>(lo * lo);
  i64 step = static_cast<i64>(s == 1 ? 2 * lo + 1 : 4 * lo + 4);
  const i64 grow = static_cast<i64>(2 * s * s);
  for (u64 beta = lo; beta <= hi; beta += s) {
    counts[index] += w;
    index -= step;
    step += grow;
  }
}

// Adds w at index - beta (beta + 1) for beta = lo ... hi: the forms with odd b = 2 beta + 1.
inline void add_odd_run(std::uint32_t* counts, i64 index, u64 lo, u64 hi, std::uint32_t w) {
  index -= static_cast<i64>(lo * lo + lo);
  i64 step = static_cast<i64>(2 * lo + 2);
  for (u64 beta = lo; beta <= hi; ++beta) {
    counts[index] += w;
    index -= step;
    step += 2;
  }
}

// The first even-b beta at or above lo whose m = n - beta^2 is 1 or 2 mod 4, and the step
// between such beta (0: none). beta^2 = beta mod 4 for the parity of beta that matters.
struct EvenPick {
  u64 first, step;
};
inline EvenPick even_pick(u64 n, u64 lo) {
  switch (n & 3) {
    case 1: return {lo + (lo & 1), 2};        // beta even: m = 1
    case 2: return {lo, 1};                   // beta even: m = 2, odd: m = 1
    case 3: return {lo + 1 - (lo & 1), 2};    // beta odd: m = 2
    default: return {lo, 0};                  // m = 0 or 3
  }
}
inline bool even_picked(u64 n, u64 beta) {
  switch (n & 3) {
    case 1: return (beta & 1) == 0;
    case 2: return true;
    case 3: return (beta & 1) == 1;
    default: return false;
  }
}

}  // namespace

u64 FormSieve::block_length(u64 last) {
  return std::clamp<u64>(std::bit_ceil(block_per_root * isqrt(last) + 1), min_block, max_block);
}

bool FormSieve::count(u64 first, u64 last, std::span<std::uint32_t> counts, const std::atomic<bool>& stop) {
  assert(first >= 1 && first <= last && last <= form_sieve_max_d);
  assert(counts.size() == last - first + 1);
  // D = 4m - 1 and D = 4m for m from ceil(first / 4) to floor((last + 1) / 4).
  const u64 m_first = std::max<u64>(1, (first + 3) / 4);
  const u64 m_last = (last + 1) / 4;
  const u64 block = block_length(last);
  if (odd_.size() < block) {
    odd_.assign(block, 0);
    even_.assign(block, 0);
  }
  for (u64 m0 = m_first; m0 <= m_last; m0 += block) {
    const u64 length = std::min(block, m_last - m0 + 1);
    std::fill_n(odd_.begin(), length, 0);
    std::fill_n(even_.begin(), length, 0);
    if (!count_block(m0, length, stop)) return false;
    for (u64 i = 0; i < length; ++i) {
      const u64 d = 4 * (m0 + i);
      if (d - 1 >= first && d - 1 <= last) counts[d - 1 - first] = odd_[i];
      if (d >= first && d <= last) counts[d - first] = even_[i];
    }
  }
  return true;
}

bool FormSieve::count_block(u64 m0, u64 length, const std::atomic<bool>& stop) {
  const u64 m1 = m0 + length - 1;
  const u64 d_max = 4 * m1;
  std::uint32_t* const odd = odd_.data();
  std::uint32_t* const even = even_.data();
  for (u64 a = 1; 3 * a * a <= d_max; ++a) {
    if ((a & stop_check_mask) == 0 && stop.load(std::memory_order_relaxed)) return false;
    // b = 2 beta <= a and b = 2 beta + 1 <= a; t = floor(b^2 / 4) at the largest of each.
    const u64 even_top = a / 2, odd_top = (a - 1) / 2;
    const u64 even_t = even_top * even_top, odd_t = odd_top * (odd_top + 1);
    u64 c = std::max(a, (m0 + a - 1) / a);
    const u64 c_end = (m1 + std::max(even_t, odd_t)) / a;
    if (c > c_end) continue;
    u64 n = a * c;
    // The runs of beta with m = n - t(beta) in [m0, m1]: lo the first with t >= n - m1,
    // hi the last (at most the top) with t <= n - m0. Both only grow with c.
    u64 even_lo = n > m1 ? smallest_even_beta(n - m1) : 0;
    u64 odd_lo = n > m1 ? smallest_odd_beta(n - m1) : 0;
    u64 even_hi = std::min(even_top, isqrt(n - m0));
    u64 odd_hi = std::min(odd_top, largest_odd_beta(n - m0));
    for (; c <= c_end; ++c, n += a) {
      while (even_lo * even_lo + m1 < n) ++even_lo;
      while (odd_lo * odd_lo + odd_lo + m1 < n) ++odd_lo;
      while (even_hi < even_top && (even_hi + 1) * (even_hi + 1) + m0 <= n) ++even_hi;
      while (odd_hi < odd_top && (odd_hi + 1) * (odd_hi + 2) + m0 <= n) ++odd_hi;
      const i64 index = static_cast<i64>(n - m0);
      const EvenPick pick = even_pick(n, even_lo);
      // a = c: every b >= 0 once.
      const std::uint32_t w = c == a ? 1 : 2;
      if (pick.step != 0 && pick.first <= even_hi) {
        add_even_run(even, index, pick.first, even_hi, pick.step, w);
        if (w == 2) {
          if (even_lo == 0 && even_picked(n, 0)) even[index] -= 1;  // b = 0
          if ((a & 1) == 0 && even_hi == even_top && even_picked(n, even_top))
            even[index - static_cast<i64>(even_t)] -= 1;  // b = a
        }
      }
      if (odd_lo <= odd_hi) {
        add_odd_run(odd, index, odd_lo, odd_hi, w);
        if (w == 2 && (a & 1) == 1 && odd_hi == odd_top) odd[index - static_cast<i64>(odd_t)] -= 1;  // b = a
      }
    }
  }
  return true;
}

}  // namespace tessal
