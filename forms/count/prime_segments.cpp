// Segmented sieve of Eratosthenes over the odd numbers, one byte per odd number. Each
// window starts as the patterns left by 3, 5, 7, 11, 13 (period 15015 odd numbers) and by
// 17, 19, 23 (period 7429) ANDed together; the other sieving primes cross off from their
// saved next multiple. The primes are read off the window 64 odd numbers at a time, with
// AVX-512 where the processor has it (picked at run time) and plain bit scans otherwise.
#include "forms/count/prime_segments.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <initializer_list>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__) && !defined(TESSAL_NO_DISPATCH)
#include <immintrin.h>
#define TESSAL_DISPATCH 1
#endif

#include "arithmetic/isqrt.h"

namespace tessal {
namespace {

constexpr std::uint64_t window_size = PrimeSegments::window_odds;
constexpr std::uint32_t presieved[] = {3, 5, 7, 11, 13, 17, 19, 23};

// The pattern that primes leave on the odd numbers: bytes()[j] says whether 2j + 1 has none of
// them as a factor, for one period (their product) plus a window, so that any window is a
// single slice.
class Pattern {
 public:
  Pattern(std::initializer_list<std::uint32_t> primes) : period_(1) {
    for (const std::uint32_t p : primes) period_ *= p;
    bytes_.assign(period_ + window_size, 1);
    for (const std::uint32_t p : primes) {
      for (std::uint64_t j = (p - 1) / 2; j < bytes_.size(); j += p) bytes_[j] = 0;
    }
  }
  const std::uint8_t* from(std::uint64_t j) const { return bytes_.data() + j % period_; }

 private:
  std::uint64_t period_;
  std::vector<std::uint8_t> bytes_;
};

// Two patterns (periods 15015 and 7429), ANDed into each window.
const Pattern& first_pattern() {
  static const Pattern pattern{3, 5, 7, 11, 13};
  return pattern;
}
const Pattern& second_pattern() {
  static const Pattern pattern{17, 19, 23};
  return pattern;
}

// One bit per byte of 64 bytes that are each 0 or 1: bit i is byte i.
inline std::uint64_t gather_bits(const std::uint8_t* bytes) {
#if defined(__SSE2__)
  std::uint64_t bits = 0;
  for (int i = 0; i < 4; ++i) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * i));
    const auto mask = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_slli_epi16(v, 7)));
    bits |= static_cast<std::uint64_t>(mask & 0xFFFF) << (16 * i);
  }
  return bits;
#else
  std::uint64_t bits = 0;
  for (int i = 0; i < 64; ++i) bits |= static_cast<std::uint64_t>(bytes[i]) << i;
  return bits;
#endif
}

// ---- reading the primes off a window ----

// Writes base + 2j for every j < window_size with bytes[j] = 1, in increasing order, from
// `put` on; returns the end. Either may write up to 16 slots past the end.
using ReadPrimesFn = std::uint32_t* (*)(const std::uint8_t*, std::uint32_t, std::uint32_t*);

// Gathers one bit per odd number, 64 at a time, then reads the primes off the set bits. A
// word holds about 8 primes, and how many is a coin toss: the first `unrolled` are written
// without a test (the slots past the last prime are overwritten by the next word), so only a
// word with more primes takes a branch that may go either way.
std::uint32_t* read_primes_scan(const std::uint8_t* bytes, std::uint32_t base, std::uint32_t* put) {
  constexpr int unrolled = 16;
  for (std::uint64_t w = 0; w < window_size; w += 64) {
    std::uint64_t bits = gather_bits(bytes + w);
    const auto first = static_cast<std::uint32_t>(base + 2 * w);
    // Counted as they are read: the x86-64 baseline has no popcount instruction.
    int primes = 0;
    for (int i = 0; i < unrolled; ++i) {
      put[i] = first + 2 * static_cast<std::uint32_t>(std::countr_zero(bits));
      primes += bits != 0;
      bits &= bits - 1;
    }
    for (; bits != 0; ++primes) {
      put[primes] = first + 2 * static_cast<std::uint32_t>(std::countr_zero(bits));
      bits &= bits - 1;
    }
    put += primes;
  }
  return put;
}

#if defined(TESSAL_DISPATCH)
// The same with AVX-512: a byte mask of 64 odd numbers, then 16 at a time the odd numbers of
// the set bits packed to the front of a register (vpcompressd), stored whole, and the output
// moved on by the bits' count.
__attribute__((target("avx512f,avx512bw,popcnt"))) std::uint32_t* read_primes_avx512(
    const std::uint8_t* bytes, std::uint32_t base, std::uint32_t* put) {
  const __m512i steps = _mm512_set_epi32(30, 28, 26, 24, 22, 20, 18, 16, 14, 12, 10, 8, 6, 4, 2, 0);
  for (std::uint64_t w = 0; w < window_size; w += 64) {
    const __m512i v = _mm512_loadu_si512(bytes + w);
    const std::uint64_t bits = _mm512_test_epi8_mask(v, v);
    for (int i = 0; i < 4; ++i) {
      const auto mask = static_cast<__mmask16>(bits >> (16 * i));
      const auto first = static_cast<int>(base + 2 * (w + 16 * static_cast<std::uint64_t>(i)));
      const __m512i odds = _mm512_add_epi32(_mm512_set1_epi32(first), steps);
      _mm512_storeu_si512(put, _mm512_maskz_compress_epi32(mask, odds));
      put += __builtin_popcount(mask);
    }
  }
  return put;
}
#endif

std::uint32_t* read_primes(const std::uint8_t* bytes, std::uint32_t base, std::uint32_t* put) {
#if defined(TESSAL_DISPATCH)
  static const ReadPrimesFn fn = [] {
    __builtin_cpu_init();
    const bool avx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                        __builtin_cpu_supports("popcnt");
    return avx512 ? read_primes_avx512 : read_primes_scan;
  }();
#else
  static const ReadPrimesFn fn = read_primes_scan;
#endif
  return fn(bytes, base, put);
}

}  // namespace

PrimeSegments::PrimeSegments(std::uint64_t limit)
    : limit_(limit), odd_count_(odd_count(limit)), window_(window_size),
      primes_(window_size + 64) {
  const std::uint64_t root = isqrt(limit);
  std::vector<std::uint8_t> small(root + 1, 1);
  for (std::uint64_t p = 3; p <= root; p += 2) {
    if (!small[p]) continue;
    for (std::uint64_t j = p * p; j <= root; j += 2 * p) small[j] = 0;
    if (p > presieved[std::size(presieved) - 1]) sieving_.push_back(static_cast<std::uint32_t>(p));
  }
  next_multiple_.resize(sieving_.size());
  seek(0, odd_count_);
}

void PrimeSegments::seek(std::uint64_t first, std::uint64_t end) {
  low_ = std::min(first, odd_count_);
  end_ = std::min(end, odd_count_);
  // Odd number 2j + 1; the first odd multiple of p that is at least p^2 and in the run.
  for (std::size_t i = 0; i < sieving_.size(); ++i) {
    const std::uint64_t p = sieving_[i];
    const std::uint64_t square = (p * p - 1) / 2;
    if (square >= low_) {
      next_multiple_[i] = square;
    } else {
      // j = (p - 1) / 2 mod p are the odd multiples; the first at or after low_. The
      // remainder in 32 bits (low_ < 2^31 for a limit below 2^32), which divides faster.
      const auto offset = static_cast<std::uint32_t>(low_ + p - (p - 1) / 2) %
                          static_cast<std::uint32_t>(p);  // low_ - that class, mod p
      next_multiple_[i] = offset == 0 ? low_ : low_ + p - offset;
    }
  }
}

bool PrimeSegments::next(std::span<const std::uint32_t>& out) {
  out = {};
  if (low_ >= end_) return false;
  const std::uint64_t count = std::min(window_size, end_ - low_);
  const std::uint64_t high = 2 * (low_ + count) - 1;  // the largest odd number in the window

  // A byte store may alias anything, so the window is reached through a local pointer: the
  // crossing-off loop then keeps everything in registers. Four crossings a round while the
  // prime is small against the window.
  std::uint8_t* const window = window_.data();
  const std::uint8_t* first = first_pattern().from(low_);
  const std::uint8_t* second = second_pattern().from(low_);
  for (std::uint64_t j = 0; j < window_size; ++j) window[j] = first[j] & second[j];
  for (std::size_t i = 0; i < sieving_.size(); ++i) {
    const std::uint64_t p = sieving_[i];
    if (p * p > high) break;
    std::uint64_t j = next_multiple_[i] - low_;
    for (; j + 3 * p < count; j += 4 * p) {
      window[j] = 0;
      window[j + p] = 0;
      window[j + 2 * p] = 0;
      window[j + 3 * p] = 0;
    }
    for (; j < count; j += p) window[j] = 0;
    next_multiple_[i] = low_ + j;
  }
  std::fill(window_.begin() + static_cast<std::ptrdiff_t>(count), window_.end(), 0);
  std::uint32_t* put = primes_.data();
  if (low_ == 0) {
    if (limit_ >= 2) *put++ = 2;
    window_[0] = 0;  // 1
    for (const std::uint32_t p : presieved) {
      if (p <= limit_) window_[(p - 1) / 2] = 1;
    }
  }

  put = read_primes(window_.data(), static_cast<std::uint32_t>(2 * low_ + 1), put);
  out = {primes_.data(), static_cast<std::size_t>(put - primes_.data())};
  low_ += count;
  return true;
}

}  // namespace tessal
