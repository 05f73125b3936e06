// The leaves of a run of a sieve segment: a lane with a root becomes a leaf, and one whose root
// needs Tonelli-Shanks an entry besides. The plain version writes every slot and moves the
// counts only where a lane is kept (no branch on a residue symbol, a coin toss); the AVX-512
// one takes sixteen lanes at a time, compressed in registers (a compressing store to memory is
// slow on some processors) and stored whole.
#include "forms/count/collect_leaves.h"

#include <bit>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "forms/count/residue_powers.h"

#if defined(__x86_64__) && defined(__GNUC__) && !defined(TESSAL_NO_DISPATCH)
#define TESSAL_DISPATCH 1
#endif

namespace tessal {

void collect_leaves(const SegmentPowers& s, std::size_t first, std::size_t end, LeafLists& out) {
  std::size_t leaves = out.leaves, waiting = out.waiting_count;
  for (std::size_t i = first; i < end; ++i) {
    const std::uint32_t p = s.primes[i];
    out.q[leaves] = p;
    out.w[leaves] = s.r[i];
    out.waiting[waiting] =
        Waiting::entry(static_cast<std::uint64_t>(std::countr_zero(p - 1)), leaves, i);
    waiting += (s.n[i] == 2) & (s.t[i] != 1);
    leaves += s.n[i] != 0;
  }
  out.leaves = leaves;
  out.waiting_count = waiting;
}

namespace {

#if defined(TESSAL_DISPATCH)
#define TESSAL_COLLECT "avx512f,popcnt"

// GCC 12's own intrinsics (the shifts and conversions, which start from an undefined vector)
// warn of an uninitialized value once inlined into a function of another target.
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

__attribute__((target(TESSAL_COLLECT))) void collect_leaves_avx512(
    const SegmentPowers& s, std::size_t first, std::size_t end, LeafLists& out) {
  const __m512i iota = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const __m512i one = _mm512_set1_epi32(1), two = _mm512_set1_epi32(2);
  std::size_t leaves = out.leaves, waiting = out.waiting_count;
  for (std::size_t i = first; i < end; i += 16) {
    const auto live = static_cast<__mmask16>(end - i >= 16 ? 0xFFFF : (1u << (end - i)) - 1);
    const __m512i n = _mm512_maskz_loadu_epi32(live, s.n + i);
    const __m512i p = _mm512_maskz_loadu_epi32(live, s.primes + i);
    const __m512i r = _mm512_maskz_loadu_epi32(live, s.r + i);
    const __m512i t = _mm512_maskz_loadu_epi32(live, s.t + i);
    const __mmask16 keep = _mm512_test_epi32_mask(n, n);
    _mm512_storeu_si512(out.q + leaves, _mm512_maskz_compress_epi32(keep, p));
    _mm512_storeu_si512(out.w + leaves, _mm512_maskz_compress_epi32(keep, r));
    const __mmask16 wait =
        _mm512_mask_cmpneq_epi32_mask(_mm512_mask_cmpeq_epi32_mask(keep, n, two), t, one);
    // A kept lane's leaf is the next after those kept before it: its rank among them.
    const __m512i leaf = _mm512_add_epi32(_mm512_set1_epi32(static_cast<int>(leaves)),
                                          _mm512_maskz_expand_epi32(keep, iota));
    const __m512i lane = _mm512_add_epi32(_mm512_set1_epi32(static_cast<int>(i)), iota);
    // k = the place of the lowest set bit of p - 1, read off its exponent as a float.
    const __m512i even = _mm512_sub_epi32(p, one);
    const __m512i low = _mm512_and_si512(even, _mm512_sub_epi32(_mm512_setzero_si512(), even));
    const __m512i k =
        _mm512_sub_epi32(_mm512_srli_epi32(_mm512_castps_si512(_mm512_cvtepi32_ps(low)), 23),
                         _mm512_set1_epi32(127));
    // Waiting::entry in two halves: k << 26 | leaf >> 3 above, leaf << 29 | lane below.
    const __m512i above = _mm512_or_si512(_mm512_slli_epi32(k, 26), _mm512_srli_epi32(leaf, 3));
    const __m512i below = _mm512_or_si512(_mm512_slli_epi32(leaf, 29), lane);
    const __m512i high_half = _mm512_maskz_compress_epi32(wait, above);
    const __m512i low_half = _mm512_maskz_compress_epi32(wait, below);
    // Interleaved as 64-bit entries: low word from `low_half`, high word from `high_half`.
    const __m512i first_eight = _mm512_permutex2var_epi32(
        low_half, _mm512_setr_epi32(0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23),
        high_half);
    const __m512i last_eight = _mm512_permutex2var_epi32(
        low_half, _mm512_setr_epi32(8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31),
        high_half);
    _mm512_storeu_si512(out.waiting + waiting, first_eight);
    _mm512_storeu_si512(out.waiting + waiting + 8, last_eight);
    leaves += static_cast<std::size_t>(_mm_popcnt_u32(keep));
    waiting += static_cast<std::size_t>(_mm_popcnt_u32(wait));
  }
  out.leaves = leaves;
  out.waiting_count = waiting;
}
#pragma GCC diagnostic pop
#endif

}  // namespace

CollectLeaves pick_collect_leaves() {
#if defined(TESSAL_DISPATCH)
  if (lane_width() == 8 && __builtin_cpu_supports("popcnt")) return collect_leaves_avx512;
#endif
  return collect_leaves;
}

}  // namespace tessal
