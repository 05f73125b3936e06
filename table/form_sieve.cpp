// The reduced-form sieve. A reduced form (a, b, c) of discriminant -D has D = 4ac - b^2, so
// with m = ac - floor(b^2 / 4) it is D = 4m - 1 for odd b and D = 4m for even b. For each
// block of m, for each a, for each b from 0 to a, the c >= a with m in the block are one
// stride of a through the block, counted in place. +b and -b reach the same D, so each
// b >= 0 counts twice, once where b = 0, b = a or c = a. Even b gives D = 4m, fundamental
// only for m = 1 or 2 mod 4: so no c when 4 divides a, and every second or two in four c
// otherwise, a stride of 4a. (Looping over c and then the run of b for each (a, c) took 1.4
// times as long: its bookkeeping per pair costs far more than a stride's.)
#include "table/form_sieve.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstddef>

#include "arithmetic/isqrt.h"

namespace tessal {

namespace {

using u64 = std::uint64_t;

// The blocks: 2^15 to 2^19 m (two arrays of 128 KB to 2 MB), about 4 sqrt(D): each block
// costs every pair (a, b) with b <= a up to sqrt(D / 3), about D / 6 of them, so a block
// should hold many times sqrt(D) m; but each form is an update in the block, and the
// smaller the block, the nearer the cache (measured on one thread: 4 sqrt(D) was fastest at
// 10^8, 10^9 and 10^10; a quarter of it took 1.3 to 1.7 times as long).
constexpr u64 min_block = u64{1} << 15;
constexpr u64 max_block = u64{1} << 19;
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

// x mod a for x < 3a (the steps of t(beta) are at most a + 1).
inline u64 mod_small(u64 x, u64 a) {
  x = x >= a ? x - a : x;
  return x >= a ? x - a : x;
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
  const u64 block = std::min(block_length(last), m_last - m_first + 1);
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

// Odd b and even b write to arrays of their own, one after the other: each pass keeps half
// the block in the cache (at 10^8 and 10^9 on one thread, 10 to 15 % fewer cycles than both
// in one pass over a).
bool FormSieve::count_block(u64 m0, u64 length, const std::atomic<bool>& stop) {
  return count_odd_b(m0, length, stop) && count_even_b(m0, length, stop);
}

// Odd b = 2 beta + 1 <= a, t = beta (beta + 1): D = 4m - 1.
bool FormSieve::count_odd_b(u64 m0, u64 length, const std::atomic<bool>& stop) {
  const u64 m1 = m0 + length - 1;
  std::uint32_t* const odd = odd_.data();
  for (u64 a = 1; 3 * a * a <= 4 * m1; ++a) {
    if ((a & stop_check_mask) == 0 && stop.load(std::memory_order_relaxed)) return false;
    const u64 square = a * a;
    // The beta with m = a c - t(beta) <= m1 for some c >= a: t(beta) >= a^2 - m1.
    const u64 top = (a - 1) / 2;
    u64 beta = smallest_odd_beta(square > m1 ? square - m1 : 0);
    u64 t = beta * (beta + 1);
    u64 r = (m0 + t) % a;
    for (; beta <= top; t += 2 * beta + 2, r = mod_small(r + 2 * beta + 2, a), ++beta) {
      const std::uint32_t w = 2 * beta + 1 == a ? 1 : 2;
      u64 i = r == 0 ? 0 : a - r;  // the first m = a c - t >= m0
      if (square >= t + m0) {
        i = square - t - m0;  // c = a counts once
        if (i >= length) continue;
        odd[i] += 1;
        i += a;
      }
      for (; i < length; i += a) odd[i] += w;
    }
  }
  return true;
}

// Even b = 2 beta <= a, t = beta^2: D = 4m. m = a c - t must be 1 or 2 mod 4, so no c at all
// when 4 divides a, every other c when a = 2 mod 4, two c in four when a is odd: strides of
// 4a from the first four c.
bool FormSieve::count_even_b(u64 m0, u64 length, const std::atomic<bool>& stop) {
  const u64 m1 = m0 + length - 1;
  std::uint32_t* const even = even_.data();
  for (u64 a = 1; 3 * a * a <= 4 * m1; ++a) {
    if ((a & stop_check_mask) == 0 && stop.load(std::memory_order_relaxed)) return false;
    if ((a & 3) == 0) continue;
    const u64 square = a * a;
    const u64 top = a / 2;
    u64 beta = smallest_even_beta(square > m1 ? square - m1 : 0);
    u64 t = beta * beta;
    u64 r = (m0 + t) % a;
    const u64 stride = 4 * a;
    for (; beta <= top; t += 2 * beta + 1, r = mod_small(r + 2 * beta + 1, a), ++beta) {
      const std::uint32_t w = beta == 0 || 2 * beta == a ? 1 : 2;
      u64 i = r == 0 ? 0 : a - r;
      bool c_is_a = false;
      if (square >= t + m0) {
        i = square - t - m0;
        c_is_a = true;
      }
      for (u64 k = 0; k < 4; ++k, i += a) {
        if (((m0 + i + 3) & 3) >= 2) continue;  // m = 0 or 3 mod 4
        u64 j = i;
        if (c_is_a && k == 0 && j < length) {
          even[j] += 1;  // c = a counts once
          j += stride;
        }
        for (; j < length; j += stride) even[j] += w;
      }
    }
  }
  return true;
}

}  // namespace tessal
