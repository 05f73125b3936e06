// The indices of the non-zero values of a run: one store an index and a count that moves
// only on a kept one (no branch on a value that is a coin toss), or sixteen at a time with
// AVX-512, compressed in a register.
#include "forms/count/keep_indices.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "forms/count/residue_powers.h"

#if defined(__x86_64__) && defined(__GNUC__) && !defined(TESSAL_NO_DISPATCH)
#define TESSAL_DISPATCH 1
#endif

namespace tessal {

std::size_t keep_indices(const std::uint32_t* n, std::size_t first, std::size_t end,
                         std::uint32_t* out) {
  std::size_t kept = 0;
  for (std::size_t j = first; j < end; ++j) {
    out[kept] = static_cast<std::uint32_t>(j);
    kept += n[j] != 0;
  }
  return kept;
}

namespace {

#if defined(TESSAL_DISPATCH)
// Sixteen at a time: the indices compressed in a register (a compressing store to memory is
// slow on some processors) and stored whole.
__attribute__((target("avx512f,popcnt"))) std::size_t keep_indices_avx512(
    const std::uint32_t* n, std::size_t first, std::size_t end, std::uint32_t* out) {
  const __m512i all = _mm512_set1_epi32(-1);
  const __m512i sixteen = _mm512_set1_epi32(16);
  __m512i index = _mm512_add_epi32(_mm512_set1_epi32(static_cast<int>(first)),
                                   _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12,
                                                     13, 14, 15));
  std::size_t kept = 0, j = first;
  for (; j + 16 <= end; j += 16) {
    const __mmask16 has = _mm512_test_epi32_mask(_mm512_loadu_si512(n + j), all);
    _mm512_storeu_si512(out + kept, _mm512_maskz_compress_epi32(has, index));
    kept += static_cast<std::size_t>(_mm_popcnt_u32(has));
    index = _mm512_add_epi32(index, sixteen);
  }
  if (j < end) {
    const auto live = static_cast<__mmask16>((1u << (end - j)) - 1);
    const __m512i tail = _mm512_maskz_loadu_epi32(live, n + j);
    const __mmask16 has = _mm512_mask_test_epi32_mask(live, tail, all);
    _mm512_storeu_si512(out + kept, _mm512_maskz_compress_epi32(has, index));
    kept += static_cast<std::size_t>(_mm_popcnt_u32(has));
  }
  return kept;
}
#endif

}  // namespace

KeepIndices pick_keep_indices() {
#if defined(TESSAL_DISPATCH)
  // lane_width() says whether the AVX-512 the lanes use is there and worth running.
  if (lane_width() == 8 && __builtin_cpu_supports("popcnt")) return keep_indices_avx512;
#endif
  return keep_indices;
}

}  // namespace tessal
