// Modular powers in double-precision lanes. A residue is kept as a double in
// (-p/2 - 1, p/2 + 1); a product of two is below 2^50 and exact, and subtracting the nearest
// multiple of p (the quotient rounded by adding and removing 1.5 * 2^52) brings it back into
// that range exactly. The lane code is one template, expanded for SSE2 (the x86-64 baseline),
// AVX2 and AVX-512; the powers of -D have an AVX-512 kernel of their own besides, which
// takes the exponents' bits as 64-lane masks. The widest the processor has is picked once, at
// the first call.
#include "forms/count/residue_powers.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <type_traits>

#if defined(__x86_64__) && defined(__GNUC__) && !defined(TESSAL_NO_DISPATCH)
#include <immintrin.h>
#endif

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
// The instruction sets of the wider entries, by feature so that both GCC and clang take them
// and the run-time check tests exactly what the entries use.
#define TESSAL_AVX2 "avx2,fma"
#define TESSAL_AVX512 "avx512f,avx512dq,avx512vl,avx512bw,avx2,fma"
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

// Stores 1 + e for the symbols e of a block, the first `count` lanes only: a reduced residue
// of 1, 0 or -1 mod p is exactly that double.
template <int W>
[[gnu::always_inline]] inline void store_counts(const Block<W>& b,
                                                const typename Lanes<W>::Value* e,
                                                std::uint32_t* out) {
  typedef std::int32_t Narrow __attribute__((vector_size(4 * W)));
  std::int32_t all[Lanes<W>::count];
  for (int g = 0; g < Lanes<W>::groups; ++g) {
    const Narrow n = __builtin_convertvector(e[g] + 1.0, Narrow);
    std::memcpy(all + g * W, &n, sizeof n);
  }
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
    store_residues<W>(b, r, out.r.data() + first);
    store_residues<W>(b, t, out.t.data() + first);
    store_counts<W>(b, e, out.n.data() + first);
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

#if defined(TESSAL_DISPATCH)
// c = z^q per lane on AVX-512, by the kernel of the powers of -D (below).
__attribute__((target(TESSAL_AVX512))) void power_of_nonresidue_512(
    const Block<8>& b, const Lanes<8>::Value* z, Lanes<8>::Value* c);
#endif

// Tonelli-Shanks in lanes, where p = 1 mod 8; where p = 5 mod 8 one product finishes the
// root from the powers of 2a (see residue_powers). With p - 1 = 2^k q and c = z^q, of order 2^k,
// the steps j = k - 1, ..., 1 each square t j - 1 times: where that gives -1 (t has order 2^j), r
// becomes r c and t becomes t c^2, which halves the order of t; then c becomes c^2. After the last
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
#if defined(TESSAL_DISPATCH)
    if constexpr (W == 8) {
      power_of_nonresidue_512(b, zs, c);
    } else {
      power_lanes<W>(b, zs, c);
    }
#else
    power_lanes<W>(b, zs, c);
#endif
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

#if defined(TESSAL_DISPATCH)
// ---- AVX-512: the masks of the exponent bits made 64 lanes at a time ----

// GCC 12's own intrinsics (the conversions and shifts, which start from an undefined vector)
// warn of an uninitialized value once inlined into a function of another target.
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

// On AVX-512 the block is 64 lanes, eight vectors of eight doubles. A comparison into a mask
// register takes a slot of the multiply pipes on some processors (AMD Zen 4), as much as a
// product; testing the two bits of every digit in each of the eight vectors was a fifth of
// the work of the powers. Here each bit of the exponents is turned into one 64-lane mask by a
// single byte-sign extraction (vpmovb2m) over the exponents' bytes, and each vector's eight
// bits are shifted out of it in the mask registers, which costs no multiply slot.

constexpr int wide_groups = 8;
// The symbol's squarings are taken in the lanes for p - 1 = 2^k q with k up to this.
constexpr int vector_k = 4;
constexpr int wide_lanes = 8 * wide_groups;

[[gnu::always_inline]] __attribute__((target(TESSAL_AVX512))) inline __m512d reduce_512(
    __m512d x, __m512d p, __m512d inv) {
  const __m512d magic = _mm512_set1_pd(round_magic);
  const __m512d q = _mm512_sub_pd(_mm512_fmadd_pd(x, inv, magic), magic);
  return _mm512_fnmadd_pd(q, p, x);
}

// The eight lanes of vector g from a mask of 16 lanes (two vectors).
[[gnu::always_inline]] __attribute__((target(TESSAL_AVX512))) inline __mmask8 group_of_16(
    const __mmask16* m, int g) {
  return static_cast<__mmask8>(g % 2 == 0 ? m[g / 2] : _kshiftri_mask16(m[g / 2], 8));
}

// Byte `c` of each of the 64 exponents, lane l in byte l.
[[gnu::always_inline]] __attribute__((target(TESSAL_AVX512))) inline __m512i exponent_bytes(
    const __m512i* e, int c) {
  const __m128i shift = _mm_cvtsi32_si128(8 * c);
  __m512i bytes = _mm512_castsi128_si512(_mm512_cvtepi32_epi8(_mm512_srl_epi32(e[0], shift)));
  bytes = _mm512_inserti32x4(bytes, _mm512_cvtepi32_epi8(_mm512_srl_epi32(e[1], shift)), 1);
  bytes = _mm512_inserti32x4(bytes, _mm512_cvtepi32_epi8(_mm512_srl_epi32(e[2], shift)), 2);
  return _mm512_inserti32x4(bytes, _mm512_cvtepi32_epi8(_mm512_srl_epi32(e[3], shift)), 3);
}

// Stores the residues x of vector g in [0, p), the lanes of `live` only; the p is added to
// the negative ones in the integers, not by a comparison into a mask.
[[gnu::always_inline]] __attribute__((target(TESSAL_AVX512))) inline void store_residues_512(
    __m512d x, __m256i p, __mmask8 live, std::uint32_t* out) {
  const __m256i n = _mm512_cvtpd_epi32(x);
  const __m256i v = _mm256_add_epi32(n, _mm256_and_si256(p, _mm256_srai_epi32(n, 31)));
  _mm256_mask_storeu_epi32(out, live, v);
}

// The factor 1, base, base^2 or base^3 that the digit of each lane of vector g picks, the
// digit's two bits in bits shift ... shift + 7 of `high` and `low`, and the digit step
// w = w^4 factor mod p. Written out by hand: GCC 12 keeps a single mask register for the
// blends here, moves every other mask through a general register and the stack, and spills
// w; here w, p and 1/p stay in registers and the table is read from memory.
#define TESSAL_PICK_FACTOR                            \
  "kshiftrq %[shift], %[high], %[kh]\n\t"             \
  "kshiftrq %[shift], %[low], %[kl]\n\t"              \
  "vmovapd %[base], %[odd]\n\t"                       \
  "vmovapd %[cube], %[odd]%{%[kh]%}\n\t"              \
  "vmovapd %[one], %[even]\n\t"                       \
  "vmovapd %[square], %[even]%{%[kh]%}\n\t"           \
  "vmovapd %[odd], %[even]%{%[kl]%}\n\t"
// x = x mod p, into (-p/2 - 1, p/2 + 1), with q as scratch.
#define TESSAL_REDUCE_X                               \
  "vmovapd %[magic], %[q]\n\t"                        \
  "vfmadd231pd %[inv], %[x], %[q]\n\t"                \
  "vsubpd %[magic], %[q], %[q]\n\t"                   \
  "vfnmadd231pd %[p], %[q], %[x]\n\t"

[[gnu::always_inline]] __attribute__((target(TESSAL_AVX512))) inline __m512d pick_factor(
    int shift, const __m512d& base, const __m512d& square, const __m512d& cube,
    __mmask64 high, __mmask64 low) {
  const __m512d one = _mm512_set1_pd(1.0);
  __m512d w, odd;
  __mmask8 kh, kl;
  asm(TESSAL_PICK_FACTOR
      : [even] "=&v"(w), [odd] "=&v"(odd), [kh] "=&Yk"(kh), [kl] "=&Yk"(kl)
      : [base] "m"(base), [square] "m"(square), [cube] "m"(cube), [one] "v"(one),
        [high] "k"(high), [low] "k"(low), [shift] "n"(shift));
  return w;
}

// a b mod p, into (-p/2 - 1, p/2 + 1).
[[gnu::always_inline]] __attribute__((target(TESSAL_AVX512))) inline __m512d mul_reduce(
    __m512d a, __m512d b, __m512d p, __m512d inv) {
  const __m512d magic = _mm512_set1_pd(round_magic);
  __m512d x, q;
  asm("vmulpd %[b], %[a], %[x]\n\t" TESSAL_REDUCE_X
      : [x] "=&v"(x), [q] "=&v"(q)
      : [a] "v"(a), [b] "v"(b), [p] "v"(p), [inv] "v"(inv), [magic] "v"(magic));
  return x;
}
#undef TESSAL_PICK_FACTOR
#undef TESSAL_REDUCE_X

// w = base^e per lane for the 64 exponents e < 2^24 in four vectors of 16 (lane l at place
// l mod 16 of vector l / 16), left to right two bits at a time; the first digit picks w from the table 1,
// base, base^2, base^3. The exponents are moved up to bit 31, so that the digits come off
// their top byte first.
[[gnu::always_inline]] __attribute__((target(TESSAL_AVX512))) inline void power_512(
    const __m512i* exponents, const __m512d* p, const __m512d* inv, const __m512d* base,
    const __m512d* square, const __m512d* cube, __m512d* w) {
  constexpr int groups = wide_groups;
  __m512i e[4];
  for (int i = 0; i < 4; ++i) e[i] = exponents[i];
  const __m512i any = _mm512_or_si512(_mm512_or_si512(e[0], e[1]), _mm512_or_si512(e[2], e[3]));
  const int digits =
      (std::bit_width(static_cast<std::uint32_t>(_mm512_reduce_or_epi32(any))) + 1) / 2;
  if (digits == 0) {
    for (int g = 0; g < groups; ++g) w[g] = _mm512_set1_pd(1.0);
    return;
  }
  const __m128i up = _mm_cvtsi32_si128(32 - 2 * digits);
  for (int i = 0; i < 4; ++i) e[i] = _mm512_sll_epi32(e[i], up);
  // The exponents' bytes, made before the digits so that the registers hold w instead.
  __m512i exponent_byte[3];
  for (int c = 0; c < 3; ++c) exponent_byte[c] = exponent_bytes(e, c + 1);
  __m512i bytes = _mm512_setzero_si512();
  for (int digit = 0; digit < digits; ++digit) {
    if (digit % 4 == 0) bytes = exponent_byte[2 - digit / 4];
    const __mmask64 high_bits = _mm512_movepi8_mask(bytes);
    bytes = _mm512_add_epi8(bytes, bytes);
    const __mmask64 low_bits = _mm512_movepi8_mask(bytes);
    bytes = _mm512_add_epi8(bytes, bytes);
    if (digit == 0) {
#pragma GCC unroll 8
      for (int g = 0; g < groups; ++g)
        w[g] = pick_factor(8 * g, base[g], square[g], cube[g], high_bits, low_bits);
      continue;
    }
    // w = w^4 factor, each step for all eight vectors before the next, so that the processor
    // finds the independent products side by side.
#pragma GCC unroll 8
    for (int g = 0; g < groups; ++g) w[g] = mul_reduce(w[g], w[g], p[g], inv[g]);
#pragma GCC unroll 8
    for (int g = 0; g < groups; ++g) w[g] = mul_reduce(w[g], w[g], p[g], inv[g]);
#pragma GCC unroll 8
    for (int g = 0; g < groups; ++g) {
      w[g] = mul_reduce(w[g], pick_factor(8 * g, base[g], square[g], cube[g], high_bits, low_bits),
                        p[g], inv[g]);
    }
  }
}

// c = z^q for the lanes of a block of square_roots_lanes<8>: the table z, z^2, z^3 and the
// exponents q as 64 lanes of 32 bits.
__attribute__((target(TESSAL_AVX512))) void power_of_nonresidue_512(
    const Block<8>& b, const Lanes<8>::Value* z, Lanes<8>::Value* c) {
  __m512d p[wide_groups], inv[wide_groups], base[wide_groups], square[wide_groups],
      cube[wide_groups], w[wide_groups];
  __m512i e[4];
  for (int g = 0; g < wide_groups; ++g) {
    p[g] = b.p[g];
    inv[g] = b.inv[g];
    base[g] = z[g];
    square[g] = reduce_512(_mm512_mul_pd(base[g], base[g]), p[g], inv[g]);
    cube[g] = reduce_512(_mm512_mul_pd(square[g], base[g]), p[g], inv[g]);
  }
  for (int i = 0; i < 4; ++i) {
    __m512i even, odd;
    std::memcpy(&even, &b.exp[2 * i], sizeof even);
    std::memcpy(&odd, &b.exp[2 * i + 1], sizeof odd);
    e[i] = _mm512_inserti64x4(_mm512_castsi256_si512(_mm512_cvtepi64_epi32(even)),
                              _mm512_cvtepi64_epi32(odd), 1);
  }
  power_512(e, p, inv, base, square, cube, w);
  for (int g = 0; g < wide_groups; ++g) c[g] = w[g];
}

// Lanes whose symbol e still needs squarings past 2^vector_k, by their place in the primes:
// n holds 1 + e for them so far, e = t^(2^(vector_k - 1)) as a reduced residue, which must be
// squared while 2^(j+1) < 2^k. Room for two blocks and the whole vectors written past the
// last.
struct Unfinished {
  static constexpr int room = 2 * wide_lanes + 16;
  alignas(64) std::uint32_t at[room];
  int count = 0;

  // Finishes the first m (at most a block) and moves the others to the front.
  __attribute__((target(TESSAL_AVX512))) void finish(int m, std::span<const std::uint32_t> primes,
                                                           std::uint32_t* counts);
};

__attribute__((target(TESSAL_AVX512))) void Unfinished::finish(
    int m, std::span<const std::uint32_t> primes, std::uint32_t* counts) {
  if (m == 0) return;
  alignas(64) std::int32_t prime[wide_lanes], value[wide_lanes];
  std::uint32_t lows = 0;
  for (int i = 0; i < wide_lanes; ++i) {
    // Padding lanes: p = 5 and e = 1, which no squaring changes.
    const bool live = i < m;
    const std::uint32_t p = live ? primes[at[i]] : 5;
    prime[i] = static_cast<std::int32_t>(p);
    value[i] = live ? static_cast<std::int32_t>(counts[at[i]]) - 1 : 1;
    lows |= (p - 1) & (1 - p);
  }
  const std::uint32_t most = std::bit_floor(lows);
  __m512d p[wide_groups], inv[wide_groups], x[wide_groups];
  __m256i low[wide_groups];
  for (int g = 0; g < wide_groups; ++g) {
    const __m256i p32 = _mm256_load_si256(reinterpret_cast<const __m256i*>(prime + 8 * g));
    const __m256i even = _mm256_sub_epi32(p32, _mm256_set1_epi32(1));
    low[g] = _mm256_and_si256(even, _mm256_sub_epi32(_mm256_setzero_si256(), even));
    p[g] = _mm512_cvtepi32_pd(p32);
    x[g] = _mm512_cvtepi32_pd(_mm256_load_si256(reinterpret_cast<const __m256i*>(value + 8 * g)));
    inv[g] = _mm512_div_pd(_mm512_set1_pd(1.0), p[g]);
  }
  for (std::uint32_t power = 1u << vector_k; power < most; power *= 2) {
#pragma GCC unroll 8
    for (int g = 0; g < wide_groups; ++g) {
      const __mmask8 more =
          _mm256_cmpgt_epu32_mask(low[g], _mm256_set1_epi32(static_cast<int>(power)));
      x[g] = _mm512_mask_mov_pd(x[g], more, reduce_512(_mm512_mul_pd(x[g], x[g]), p[g], inv[g]));
    }
  }
  // Now x is the symbol, exactly 1, 0 or -1.
  for (int g = 0; g < wide_groups; ++g) {
    _mm256_store_si256(reinterpret_cast<__m256i*>(value + 8 * g), _mm512_cvtpd_epi32(x[g]));
  }
  for (int i = 0; i < m; ++i) counts[at[i]] = static_cast<std::uint32_t>(1 + value[i]);
  count -= m;
  std::memmove(at, at + m, static_cast<std::size_t>(count) * sizeof at[0]);
}

// 1/p for the block of primes from `first`, the lanes past the end 1/5.
[[gnu::always_inline]] __attribute__((target(TESSAL_AVX512))) inline void divide_block(
    std::span<const std::uint32_t> primes, std::size_t first, double* to) {
  for (int g = 0; g < wide_groups; ++g) {
    const auto live = static_cast<__mmask8>(
        (1u << std::clamp(static_cast<int>(primes.size() - first) - 8 * g, 0, 8)) - 1);
    const __m512d p = _mm512_cvtepi32_pd(
        _mm256_mask_loadu_epi32(_mm256_set1_epi32(5), live, primes.data() + first + 8 * g));
    _mm512_store_pd(to + 8 * g, _mm512_div_pd(_mm512_set1_pd(1.0), p));
  }
}

__attribute__((target(TESSAL_AVX512))) void residue_powers_512(
    std::uint64_t d, std::span<const std::uint32_t> primes, const ResiduePowers& out) {
  constexpr int groups = wide_groups;
  // -D mod p in one step: D is exact in a double (D < 2^53), D / p < 2^51 rounds by the magic
  // number, and the fused D - q p is exact, its value being small. With 1/p rounded
  // correctly, |q - D/p| <= 1/2 + (D/p) 2^-53, so |D - q p| <= p/2 + D 2^-53 < p/2 + 1. The
  // lanes without FMA split D instead.
  const __m512d whole_d = _mm512_set1_pd(static_cast<double>(d));
  const __m512i ones = _mm512_set1_epi32(1);
  const __m512i lane_numbers =
      _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  Unfinished unfinished;
  // The reciprocals 1/p of a block are divided out while the block before takes its powers:
  // the divider works apart from the multiply pipes, and the eight divisions, one after the
  // other, would hold up the start of each block.
  alignas(64) double reciprocals[2][wide_lanes];
  if (!primes.empty()) divide_block(primes, 0, reciprocals[0]);
  for (std::size_t first = 0, block = 0; first < primes.size(); first += wide_lanes, ++block) {
    const auto count = static_cast<int>(std::min<std::size_t>(wide_lanes, primes.size() - first));
    // The primes in four vectors of 16, the lanes past the end 5.
    __m512i p32[4], low[4], e[4];
    __mmask16 live[4];
    for (int i = 0; i < 4; ++i) {
      const int lanes = std::clamp(count - 16 * i, 0, 16);
      live[i] = static_cast<__mmask16>((1u << lanes) - 1);
      p32[i] =
          _mm512_mask_loadu_epi32(_mm512_set1_epi32(5), live[i], primes.data() + first + 16 * i);
      // p - 1 = 2^k q: 2^k is the lowest set bit; k is read off its exponent as a float.
      const __m512i even = _mm512_sub_epi32(p32[i], ones);
      low[i] = _mm512_and_si512(even, _mm512_sub_epi32(_mm512_setzero_si512(), even));
      const __m512i k = _mm512_sub_epi32(
          _mm512_srli_epi32(_mm512_castps_si512(_mm512_cvtepi32_ps(low[i])), 23),
          _mm512_set1_epi32(127));
      // (q - 1) / 2 = (p - 1) >> (k + 1)
      e[i] = _mm512_srlv_epi32(even, _mm512_add_epi32(k, ones));
    }
    __mmask16 five[4];  // p = 5 mod 8 (2^k = 4): the base is 2a
    for (int i = 0; i < 4; ++i) five[i] = _mm512_cmpeq_epi32_mask(low[i], _mm512_set1_epi32(4));
    __m512d p[groups], inv[groups], base[groups], square[groups], cube[groups], w[groups];
    __m256i pi[groups];
#pragma GCC unroll 8
    for (int g = 0; g < groups; ++g) {
      pi[g] = g % 2 == 0 ? _mm512_castsi512_si256(p32[g / 2])
                         : _mm512_extracti64x4_epi64(p32[g / 2], 1);
      p[g] = _mm512_cvtepi32_pd(pi[g]);
      inv[g] = _mm512_load_pd(reciprocals[block % 2] + 8 * g);
      const __m512d a = _mm512_sub_pd(_mm512_setzero_pd(), reduce_512(whole_d, p[g], inv[g]));
      base[g] = _mm512_mask_add_pd(a, group_of_16(five, g), a, a);
      square[g] = reduce_512(_mm512_mul_pd(base[g], base[g]), p[g], inv[g]);
      cube[g] = reduce_512(_mm512_mul_pd(square[g], base[g]), p[g], inv[g]);
    }
    if (first + wide_lanes < primes.size())
      divide_block(primes, first + wide_lanes, reciprocals[(block + 1) % 2]);
    power_512(e, p, inv, base, square, cube, w);
    // r = base^((q+1)/2), t = base^q, and the symbol t^(2^(k-1)): squarings while 2^(j+1) < 2^k.
    __m512d r[groups], t[groups];
#pragma GCC unroll 8
    for (int g = 0; g < groups; ++g) {
      r[g] = reduce_512(_mm512_mul_pd(w[g], base[g]), p[g], inv[g]);
      t[g] = reduce_512(_mm512_mul_pd(w[g], r[g]), p[g], inv[g]);
      store_residues_512(r[g], pi[g], group_of_16(live, g), out.r.data() + first + 8 * g);
      store_residues_512(t[g], pi[g], group_of_16(live, g), out.t.data() + first + 8 * g);
    }
    // In the lanes the squarings for k <= vector_k only: a block runs them to its largest k,
    // which among 64 lanes is about 7, while 15 lanes in 16 have k <= 4.
    const __m512i lows =
        _mm512_or_si512(_mm512_or_si512(low[0], low[1]), _mm512_or_si512(low[2], low[3]));
    const std::uint32_t most =
        std::min(std::bit_floor(static_cast<std::uint32_t>(_mm512_reduce_or_epi32(lows))),
                 std::uint32_t{1} << vector_k);
    for (std::uint32_t power = 2; power < most; power *= 2) {
      __mmask16 more[4];
      for (int i = 0; i < 4; ++i)
        more[i] = _mm512_cmpgt_epu32_mask(low[i], _mm512_set1_epi32(static_cast<int>(power)));
#pragma GCC unroll 8
      for (int g = 0; g < groups; ++g) {
        const __m512d s = reduce_512(_mm512_mul_pd(t[g], t[g]), p[g], inv[g]);
        t[g] = _mm512_mask_blend_pd(group_of_16(more, g), t[g], s);
      }
    }
    // Where p = 5 mod 8 that gave (2a)^((p-1)/2) = -(a/p), as 2 is a non-residue there. The
    // symbol e is then exactly 1, 0 or -1, and n = 1 + e.
#pragma GCC unroll 8
    for (int g = 0; g < groups; ++g) {
      const __m256i symbol = _mm512_cvtpd_epi32(
          _mm512_mask_sub_pd(t[g], group_of_16(five, g), _mm512_setzero_pd(), t[g]));
      _mm256_mask_storeu_epi32(out.n.data() + first + 8 * g, group_of_16(live, g),
                               _mm256_add_epi32(symbol, _mm256_set1_epi32(1)));
    }
    // The lanes with k > vector_k (one in 16) wait for the rest of their squarings, taken in
    // blocks of their own.
    const __m512i past = _mm512_set1_epi32(1 << vector_k);
    for (int i = 0; i < 4; ++i) {
      const __mmask16 more = _mm512_mask_cmpgt_epu32_mask(live[i], low[i], past);
      const __m512i at =
          _mm512_add_epi32(_mm512_set1_epi32(static_cast<int>(first) + 16 * i), lane_numbers);
      _mm512_storeu_si512(unfinished.at + unfinished.count, _mm512_maskz_compress_epi32(more, at));
      unfinished.count += std::popcount(static_cast<unsigned>(more));
    }
    if (unfinished.count >= wide_lanes) unfinished.finish(wide_lanes, primes, out.n.data());
  }
  unfinished.finish(unfinished.count, primes, out.n.data());
}
#pragma GCC diagnostic pop
#endif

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
  static const ResidueFn fn = lane_width() == 8   ? residue_powers_512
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
