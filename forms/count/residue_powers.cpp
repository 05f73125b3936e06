// Modular powers in double-precision lanes. A residue is kept as a double in
// (-p/2 - 1, p/2 + 1); a product of two is below 2^50 and exact, and subtracting the nearest
// multiple of p (the quotient rounded by adding and removing 1.5 * 2^52) brings it back into
// that range exactly. The lane code is one template, expanded for SSE2 (the x86-64 baseline),
// AVX2 and AVX-512; the widest the processor has is picked once, at the first call.
#include "forms/count/residue_powers.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <type_traits>

// The lane helpers return vectors wider than the baseline's registers; they are always
// inlined into the entry built for that width, so no call ever crosses that ABI.
#pragma GCC diagnostic ignored "-Wpsabi"

// Rounding by adding and removing 1.5 * 2^52 only works while the compiler keeps every
// floating-point step as written.
#if defined(__FAST_MATH__) || defined(__FINITE_MATH_ONLY__) && __FINITE_MATH_ONLY__
#error "the lanes need IEEE arithmetic as written: build without -ffast-math and its kin"
#endif

namespace tessal {
namespace {

#if defined(__x86_64__) && defined(__GNUC__) && !defined(TESSAL_NO_DISPATCH)
#define TESSAL_DISPATCH 1
#endif

constexpr double round_magic = 6755399441055744.0;  // 1.5 * 2^52: x + it - it rounds x

// W doubles in one register, and the mask a comparison of two gives.
template <int W>
struct Lanes {
  typedef double Value __attribute__((vector_size(8 * W)));
  typedef std::int64_t Mask __attribute__((vector_size(8 * W)));
  // Independent vectors per block, to hide the multiply latency: about as many as the
  // registers hold (AVX-512 has 32, the others 16); measured best at 8 and 6.
  static constexpr int groups = W == 8 ? 8 : 6;
  static constexpr int count = W * groups;  // lanes per block
};

// One block of lanes: primes (padded with 5), their reciprocals and the exponents: integers,
// whose bits are tested directly, or on SSE2 (no 64-bit integer comparison) doubles, whose
// bits are peeled off by subtracting powers of two.
template <int W>
struct Block {
  using Value = typename Lanes<W>::Value;
  using Exponent = std::conditional_t<W == 2, Value, typename Lanes<W>::Mask>;
  static constexpr int groups = Lanes<W>::groups;
  Value p[groups], inv[groups];
  Exponent exp[groups];
  int count;
};

// x - p * round(x / p), for |x| < 2^52 and |x / p| < 2^50.
template <typename Value>
[[gnu::always_inline]] inline Value reduce(const Value& x, const Value& p, const Value& inv) {
  return x - ((x * inv + round_magic) - round_magic) * p;
}

// Fills the primes and reciprocals of a block from primes[first...], padding with 5.
template <int W>
[[gnu::always_inline]] inline void load_primes(Block<W>& b, std::span<const std::uint32_t> primes,
                                               std::size_t first) {
  typedef std::int32_t Narrow __attribute__((vector_size(4 * W)));
  constexpr int n = Lanes<W>::count;
  b.count = static_cast<int>(std::min<std::size_t>(n, primes.size() - first));
  // A whole block is read in place; only the last, short one is copied and padded (a copy
  // of a length known only at run time is a slow `rep movs`).
  std::uint32_t padded[n];
  const std::uint32_t* from = primes.data() + first;
  if (b.count < n) {
    std::fill(padded, padded + n, 5u);
    std::memcpy(padded, from, static_cast<std::size_t>(b.count) * sizeof padded[0]);
    from = padded;
  }
  for (int g = 0; g < Lanes<W>::groups; ++g) {
    Narrow v;
    std::memcpy(&v, from + g * W, sizeof v);
    b.p[g] = __builtin_convertvector(v, typename Lanes<W>::Value);
    b.inv[g] = 1.0 / b.p[g];
  }
}

// Stores the residues of a block in [0, p), the first `count` lanes only.
template <int W>
[[gnu::always_inline]] inline void store_residues(const Block<W>& b,
                                                  const typename Lanes<W>::Value* x,
                                                  std::uint32_t* out) {
  using Value = typename Lanes<W>::Value;
  using Mask = typename Lanes<W>::Mask;
  typedef std::int32_t Narrow __attribute__((vector_size(4 * W)));
  constexpr int groups = Lanes<W>::groups;
  std::int32_t all[Lanes<W>::count];
  for (int g = 0; g < groups; ++g) {
    const Mask negative = x[g] < 0;
    const Value v = x[g] + (negative ? b.p[g] : Value{});
    const Narrow n = __builtin_convertvector(v, Narrow);
    std::memcpy(all + g * W, &n, sizeof n);
  }
  // The whole block with a copy of fixed length, which the compiler turns into vector stores.
  if (b.count == Lanes<W>::count) {
    std::memcpy(out, all, sizeof all);
  } else {
    std::memcpy(out, all, static_cast<std::size_t>(b.count) * sizeof(std::uint32_t));
  }
}

// The bits set in any exponent of a block.
template <int W>
[[gnu::always_inline]] inline std::uint64_t any_bits(const typename Block<W>::Exponent* v) {
  std::uint64_t bits = 0;
  for (int g = 0; g < Lanes<W>::groups; ++g) {
    for (int i = 0; i < W; ++i) bits |= static_cast<std::uint64_t>(v[g][i]);
  }
  return bits;
}

// w = base^exp per lane, left to right over the largest exponent two bits at a time: two
// squarings, then one multiplication by 1, base, base^2 or base^3 as the two bits say (three
// products a digit where one bit at a time takes four). The two bits are tested in the
// integer exponents, one mask each (on AVX-512 one vptestmq); on SSE2 they are peeled off
// the exponents in doubles, which `b` is left with at 0.
template <int W>
[[gnu::always_inline]] inline void power_lanes(Block<W>& b, const typename Lanes<W>::Value* base,
                                               typename Lanes<W>::Value* w) {
  using Value = typename Lanes<W>::Value;
  using Mask = typename Lanes<W>::Mask;
  constexpr int groups = Lanes<W>::groups;
  Value square[groups], cube[groups];
  for (int g = 0; g < groups; ++g) {
    w[g] = Value{} + 1.0;
    square[g] = reduce<Value>(base[g] * base[g], b.p[g], b.inv[g]);
    cube[g] = reduce<Value>(square[g] * base[g], b.p[g], b.inv[g]);
  }
  const std::uint64_t most = any_bits<W>(b.exp);
  for (int low = (std::bit_width(most) + 1) / 2 * 2 - 2; low >= 0; low -= 2) {
    const Mask high_digit = Mask{} + (std::int64_t{2} << low);
    const Mask low_digit = Mask{} + (std::int64_t{1} << low);
    const double one = static_cast<double>(std::uint64_t{1} << low);
    for (int g = 0; g < groups; ++g) {
      const Value s = reduce<Value>(w[g] * w[g], b.p[g], b.inv[g]);
      const Value s2 = reduce<Value>(s * s, b.p[g], b.inv[g]);
      Mask high, low_bit;
      if constexpr (W == 2) {
        const Value high_rest = b.exp[g] - 2 * one;
        high = high_rest >= 0;
        b.exp[g] = high ? high_rest : b.exp[g];
        const Value low_rest = b.exp[g] - one;
        low_bit = low_rest >= 0;
        b.exp[g] = low_bit ? low_rest : b.exp[g];
      } else {
        high = (b.exp[g] & high_digit) != 0;
        low_bit = (b.exp[g] & low_digit) != 0;
      }
      const Value odd = high ? cube[g] : base[g];
      const Value even = high ? square[g] : Value{} + 1.0;
      w[g] = reduce<Value>(s2 * (low_bit ? odd : even), b.p[g], b.inv[g]);
    }
  }
}

template <int W>
[[gnu::always_inline]] inline void residue_powers_lanes(std::uint64_t d,
                                                        std::span<const std::uint32_t> primes,
                                                        const ResiduePowers& out) {
  using Value = typename Lanes<W>::Value;
  using Mask = typename Lanes<W>::Mask;
  typedef std::int32_t Narrow __attribute__((vector_size(4 * W)));
  constexpr int n = Lanes<W>::count;
  constexpr int groups = Lanes<W>::groups;
  // D = hi * 2^27 + lo: hi reduces exactly, then hi' * 2^27 + lo stays below 2^53.
  const double hi = static_cast<double>(d >> 27);
  const double lo = static_cast<double>(d & ((std::uint64_t{1} << 27) - 1));
  Block<W> b{};
  Value a[groups] = {}, base[groups] = {}, w[groups] = {}, r[groups] = {}, t[groups] = {};
  Value e[groups] = {}, low[groups] = {};
  for (std::size_t first = 0; first < primes.size(); first += n) {
    load_primes<W>(b, primes, first);
    // p - 1 = 2^k q: 2^k is the lowest set bit, and (q - 1) / 2 = (p - 1) / 2^(k+1) - 1/2,
    // both exact in doubles. 2^-k is taken from the bits of 2^k (exponent field 1023 + k
    // becomes 1023 - k), not by a division, which would cost more than the rest of this loop.
    // The powers 2^k of the block ORed together: the highest bit is the largest.
    decltype(__builtin_convertvector(b.p[0], Narrow)) lows{};
    for (int g = 0; g < groups; ++g) {
      const Narrow even = __builtin_convertvector(b.p[g], Narrow) - 1;
      lows |= even & -even;
      low[g] = __builtin_convertvector(even & -even, Value);
      const Mask inverse_bits = (Mask{} + 0x7FE0000000000000) - std::bit_cast<Mask>(low[g]);
      const Value exp = (b.p[g] - 1) * (0.5 * std::bit_cast<Value>(inverse_bits)) - 0.5;
      if constexpr (W == 2) {
        b.exp[g] = exp;
      } else {
        b.exp[g] = __builtin_convertvector(exp, Mask);
      }
    }
    // The base is a, or 2a where p = 5 mod 8 (2^k = 4): |2a| < p + 2, so the base squared is
    // below 2^53 and exact, and every other product below 2^51.
    for (int g = 0; g < groups; ++g) {
      const Value h = reduce<Value>(Value{} + hi, b.p[g], b.inv[g]);
      a[g] = -reduce<Value>(h * 134217728.0 + lo, b.p[g], b.inv[g]);
      base[g] = low[g] == 4.0 ? a[g] + a[g] : a[g];
    }
    power_lanes<W>(b, base, w);
    for (int g = 0; g < groups; ++g) {
      r[g] = reduce<Value>(w[g] * base[g], b.p[g], b.inv[g]);
      t[g] = reduce<Value>(w[g] * r[g], b.p[g], b.inv[g]);
      e[g] = t[g];
    }
    // a^((p-1)/2) = t^(2^(k-1)): square while 2^(j+1) < 2^k.
    std::uint32_t all_lows = 0;
    for (int i = 0; i < W; ++i) all_lows |= static_cast<std::uint32_t>(lows[i]);
    const auto most = static_cast<double>(std::bit_floor(all_lows));
    for (double power = 2; power < most; power *= 2) {
      for (int g = 0; g < groups; ++g) {
        const Value s = reduce<Value>(e[g] * e[g], b.p[g], b.inv[g]);
        const Mask more = low[g] > power;
        e[g] = more ? s : e[g];
      }
    }
    // Where p = 5 mod 8 that gave (2a)^((p-1)/2) = -(a/p), as 2 is a non-residue there.
    for (int g = 0; g < groups; ++g) e[g] = low[g] == 4.0 ? -e[g] : e[g];
    store_residues<W>(b, a, out.a.data() + first);
    store_residues<W>(b, r, out.r.data() + first);
    store_residues<W>(b, t, out.t.data() + first);
    store_residues<W>(b, e, out.euler.data() + first);
  }
}

// v = the numbers from[first...] of one block, the lanes past `count` 1.
template <int W>
[[gnu::always_inline]] inline void load_lanes(typename Lanes<W>::Value* v,
                                              std::span<const std::uint32_t> from,
                                              std::size_t first, int count) {
  typedef std::int32_t Narrow __attribute__((vector_size(4 * W)));
  constexpr int n = Lanes<W>::count;
  std::uint32_t padded[n];
  const std::uint32_t* in = from.data() + first;
  if (count < n) {
    std::fill(padded, padded + n, 1u);
    std::memcpy(padded, in, static_cast<std::size_t>(count) * sizeof padded[0]);
    in = padded;
  }
  for (int g = 0; g < Lanes<W>::groups; ++g) {
    Narrow x;
    std::memcpy(&x, in + g * W, sizeof x);
    v[g] = __builtin_convertvector(x, typename Lanes<W>::Value);
  }
}

// Tonelli-Shanks in lanes, where p = 1 mod 8; where p = 5 mod 8 one product finishes the
// root from the powers of 2a (see residue_powers). With p - 1 = 2^k q and c = z^q, of order 2^k, the steps
// j = k - 1, ..., 1 each square t j - 1 times: where that gives -1 (t has order 2^j), r becomes
// r c and t becomes t c^2, which halves the order of t; then c becomes c^2. After the last
// step t = 1, so r^2 = a t = a. Each lane takes the steps of its own k only, while the block
// runs to its largest k. A residue that is 1 or -1 mod p is held exactly as 1 or -1.
template <int W>
[[gnu::always_inline]] inline void square_roots_lanes(std::span<const std::uint32_t> z,
                                                      std::span<const std::uint32_t> r,
                                                      std::span<const std::uint32_t> t,
                                                      std::span<const std::uint32_t> primes,
                                                      std::span<std::uint32_t> out) {
  using Value = typename Lanes<W>::Value;
  using Mask = typename Lanes<W>::Mask;
  typedef std::int32_t Narrow __attribute__((vector_size(4 * W)));
  constexpr int n = Lanes<W>::count;
  constexpr int groups = Lanes<W>::groups;
  Block<W> b{};
  Value zs[groups] = {}, c[groups] = {}, rs[groups] = {}, ts[groups] = {}, low[groups] = {};
  Value atkin[groups] = {};
  for (std::size_t first = 0; first < primes.size(); first += n) {
    load_primes<W>(b, primes, first);
    // The padding lanes (p = 5) take z = r = t = 1, which no step changes.
    load_lanes<W>(zs, z, first, b.count);
    load_lanes<W>(rs, r, first, b.count);
    load_lanes<W>(ts, t, first, b.count);
    decltype(__builtin_convertvector(b.p[0], Narrow)) lows{};
    for (int g = 0; g < groups; ++g) {
      // 2^k and q = (p - 1) 2^-k, as in residue_powers_lanes.
      const Narrow even = __builtin_convertvector(b.p[g], Narrow) - 1;
      lows |= even & -even;
      low[g] = __builtin_convertvector(even & -even, Value);
      const Mask inverse_bits = (Mask{} + 0x7FE0000000000000) - std::bit_cast<Mask>(low[g]);
      const Value exp = (b.p[g] - 1) * std::bit_cast<Value>(inverse_bits);
      if constexpr (W == 2) {
        b.exp[g] = exp;
      } else {
        b.exp[g] = __builtin_convertvector(exp, Mask);
      }
      // Where p = 5 mod 8, r = 2a v and t = i: the root is a v (i - 1) = (r / 2)(t - 1).
      const Value half = (b.p[g] + 1) * 0.5;
      atkin[g] = reduce<Value>(rs[g] * reduce<Value>((ts[g] - 1) * half, b.p[g], b.inv[g]),
                               b.p[g], b.inv[g]);
      // Into (-p/2 - 1, p/2 + 1), where t = -1 mod p is -1.
      ts[g] = reduce<Value>(ts[g], b.p[g], b.inv[g]);
    }
    std::uint32_t all_lows = 0;
    for (int i = 0; i < W; ++i) all_lows |= static_cast<std::uint32_t>(lows[i]);
    if (all_lows == 4) {
      // Every lane has p = 5 mod 8 (the padding too): no steps to take.
      for (int g = 0; g < groups; ++g) rs[g] = reduce<Value>(atkin[g], b.p[g], b.inv[g]);
      store_residues<W>(b, rs, out.data() + first);
      continue;
    }
    power_lanes<W>(b, zs, c);
    const auto most = static_cast<double>(std::bit_floor(all_lows));
    // top = 2^j; a lane takes step j when 2^(j+1) <= 2^k.
    Value order[groups];
    for (double top = most / 2; top >= 2; top /= 2) {
      for (int g = 0; g < groups; ++g) order[g] = ts[g];
      for (double s = 2; s < top; s *= 2) {
        for (int g = 0; g < groups; ++g) {
          order[g] = reduce<Value>(order[g] * order[g], b.p[g], b.inv[g]);
        }
      }
      // A lane past its own steps (2^(j+1) > 2^k) has t^(2^(j-1)) = 1, which leaves r and t
      // as they are: only c must wait for the lane's first step. The comparisons stand inside
      // the selects: GCC 12 builds a comparison kept in a mask variable here lane by lane, in
      // scalar code that took three times as long as all the rest.
      for (int g = 0; g < groups; ++g) {
        const Value c2 = reduce<Value>(c[g] * c[g], b.p[g], b.inv[g]);
        const Value r_step = reduce<Value>(rs[g] * c[g], b.p[g], b.inv[g]);
        const Value t_step = reduce<Value>(ts[g] * c2, b.p[g], b.inv[g]);
        rs[g] = order[g] == 1.0 ? rs[g] : r_step;
        ts[g] = order[g] == 1.0 ? ts[g] : t_step;
        c[g] = low[g] >= 2 * top ? c2 : c[g];
      }
    }
    // r may have come in as is (a lane with t = 1 from the start): into [0, p) either way.
    for (int g = 0; g < groups; ++g) {
      rs[g] = reduce<Value>(low[g] == 4.0 ? atkin[g] : rs[g], b.p[g], b.inv[g]);
    }
    store_residues<W>(b, rs, out.data() + first);
  }
}

// ---- one entry per instruction set ----

using ResidueFn = void (*)(std::uint64_t, std::span<const std::uint32_t>, const ResiduePowers&);
using RootFn = void (*)(std::span<const std::uint32_t>, std::span<const std::uint32_t>,
                        std::span<const std::uint32_t>, std::span<const std::uint32_t>,
                        std::span<std::uint32_t>);

void residue_powers_2(std::uint64_t d, std::span<const std::uint32_t> primes,
                      const ResiduePowers& out) {
  residue_powers_lanes<2>(d, primes, out);
}
void square_roots_2(std::span<const std::uint32_t> z, std::span<const std::uint32_t> r,
                    std::span<const std::uint32_t> t, std::span<const std::uint32_t> primes,
                    std::span<std::uint32_t> out) {
  square_roots_lanes<2>(z, r, t, primes, out);
}

#if defined(TESSAL_DISPATCH)
// The instruction sets of the wider entries, by feature so that both GCC and clang take them
// and the run-time check tests exactly what the entries use.
#define TESSAL_AVX2 "avx2,fma"
#define TESSAL_AVX512 "avx512f,avx512dq,avx512vl,avx512bw,avx2,fma"

__attribute__((target(TESSAL_AVX2))) void residue_powers_4(
    std::uint64_t d, std::span<const std::uint32_t> primes, const ResiduePowers& out) {
  residue_powers_lanes<4>(d, primes, out);
}
__attribute__((target(TESSAL_AVX2))) void square_roots_4(
    std::span<const std::uint32_t> z, std::span<const std::uint32_t> r,
    std::span<const std::uint32_t> t, std::span<const std::uint32_t> primes,
    std::span<std::uint32_t> out) {
  square_roots_lanes<4>(z, r, t, primes, out);
}
__attribute__((target(TESSAL_AVX512))) void residue_powers_8(
    std::uint64_t d, std::span<const std::uint32_t> primes, const ResiduePowers& out) {
  residue_powers_lanes<8>(d, primes, out);
}
__attribute__((target(TESSAL_AVX512))) void square_roots_8(
    std::span<const std::uint32_t> z, std::span<const std::uint32_t> r,
    std::span<const std::uint32_t> t, std::span<const std::uint32_t> primes,
    std::span<std::uint32_t> out) {
  square_roots_lanes<8>(z, r, t, primes, out);
}
#endif

}  // namespace

int lane_width() {
#if defined(TESSAL_DISPATCH)
  __builtin_cpu_init();
  const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  if (avx2 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
      __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512bw")) {
    return 8;
  }
  if (avx2) return 4;
#endif
  return 2;
}

void residue_powers(std::uint64_t d, std::span<const std::uint32_t> primes,
                    const ResiduePowers& out) {
#if defined(TESSAL_DISPATCH)
  static const ResidueFn fn = lane_width() == 8   ? residue_powers_8
                              : lane_width() == 4 ? residue_powers_4
                                                  : residue_powers_2;
#else
  static const ResidueFn fn = residue_powers_2;
#endif
  fn(d, primes, out);
}

void square_roots(std::span<const std::uint32_t> z, std::span<const std::uint32_t> r,
                  std::span<const std::uint32_t> t, std::span<const std::uint32_t> primes,
                  std::span<std::uint32_t> out) {
#if defined(TESSAL_DISPATCH)
  static const RootFn fn = lane_width() == 8   ? square_roots_8
                           : lane_width() == 4 ? square_roots_4
                                               : square_roots_2;
#else
  static const RootFn fn = square_roots_2;
#endif
  fn(z, r, t, primes, out);
}

}  // namespace tessal
