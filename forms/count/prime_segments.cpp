// Segmented sieve of Eratosthenes over the numbers prime to 30: byte b holds one bit for each
// of 30b + 1, 7, 11, 13, 17, 19, 23, 29. Each window starts as the patterns that 7 ... 73 leave
// on the bytes, ANDed together; every other sieving prime p crosses off its multiples p m with
// m prime to 30, which for each of the eight residues of m is one bit in every p-th byte. The
// primes are read off the window 64 bits at a time, with AVX-512 where the processor has it
// (picked at run time) and plain bit scans otherwise; 2, 3 and 5 are added apart.
#include "forms/count/prime_segments.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <initializer_list>
#if defined(__x86_64__) && defined(__GNUC__) && !defined(TESSAL_NO_DISPATCH)
#include <immintrin.h>
#define TESSAL_DISPATCH 1
#endif

#include "arithmetic/isqrt.h"

namespace tessal {
namespace {

// ---- the wheel of 30 ----

// The residues prime to 30, bit i of a byte standing for 30b + residues[i]; the ninth is the
// first residue of the next byte, so that residues[w + 1] - residues[w] is the gap after w.
constexpr std::uint32_t residues[9] = {1, 7, 11, 13, 17, 19, 23, 29, 31};

// The place of r among the residues, or -1 where r has a factor 2, 3 or 5.
constexpr int place(std::uint32_t r) {
  for (int i = 0; i < 8; ++i) {
    if (residues[i] == r) return i;
  }
  return -1;
}

// For m = r mod 30: how far m is from the next number prime to 30, and that number's place.
struct NextResidue {
  std::uint8_t distance[30];
  std::uint8_t place[30];
};
constexpr NextResidue next_residue = [] {
  NextResidue next{};
  for (std::uint32_t r = 0; r < 30; ++r) {
    std::uint32_t d = 0;
    while (place((r + d) % 30) < 0) ++d;
    next.distance[r] = static_cast<std::uint8_t>(d);
    next.place[r] = static_cast<std::uint8_t>(place((r + d) % 30));
  }
  return next;
}();

// The bytes a window holds at most beyond those kept from the last one, and the bytes a
// segment of window_odds odd numbers spans at most (the ones kept).
constexpr std::uint64_t sieve_bytes = 32768;
constexpr std::uint64_t segment_bytes = 2 * PrimeSegments::window_odds / 30 + 2;
// The periods of p bytes a window must hold for p to cross off eight multiples a round.
constexpr std::uint32_t many_periods = 4;

// The primes sieved by patterns; the patterns clear their own bits too, which are put back.
constexpr std::uint32_t presieved[] = {7,  11, 13, 17, 19, 23, 29, 31, 37,
                                       41, 43, 47, 53, 59, 61, 67, 71, 73};

// ---- the patterns of the small primes ----

// The bits that primes leave on the bytes: bytes()[b] has bit i set where 30b + residues[i]
// has none of them as a factor, for one period (their product) plus a window, so that any
// window is a single slice.
class Pattern {
 public:
  Pattern(std::initializer_list<std::uint32_t> primes) : period_(1) {
    for (const std::uint32_t p : primes) period_ *= p;
    // One period from the odd multiples of each prime, then copies of it.
    bytes_.assign(period_ + sieve_bytes + segment_bytes, 0xFF);
    for (const std::uint64_t p : primes) {
      for (std::uint64_t n = p; n < 30 * period_; n += 2 * p) {
        const int i = place(static_cast<std::uint32_t>(n % 30));
        if (i >= 0) bytes_[n / 30] &= static_cast<std::uint8_t>(~(1u << i));
      }
    }
    for (std::uint64_t b = period_; b < bytes_.size(); ++b) bytes_[b] = bytes_[b - period_];
  }
  const std::uint8_t* from(std::uint64_t b) const { return bytes_.data() + b % period_; }

 private:
  std::uint64_t period_;
  std::vector<std::uint8_t> bytes_;
};

// The patterns ANDed into each window (periods 1001, 7429, 899, 1517, 2021, 3127, 4087 and
// 5183 bytes), in one pass.
constexpr std::size_t pattern_count = 8;
const std::array<Pattern, pattern_count>& patterns() {
  static const std::array<Pattern, pattern_count> patterns{
      Pattern{7, 11, 13}, Pattern{17, 19, 23}, Pattern{29, 31}, Pattern{37, 41},
      Pattern{43, 47},    Pattern{53, 59},     Pattern{61, 67}, Pattern{71, 73}};
  return patterns;
}

void fill_from_patterns(std::uint8_t* __restrict bytes, std::uint64_t first, std::uint64_t count) {
  std::array<const std::uint8_t*, pattern_count> from;
  for (std::size_t k = 0; k < pattern_count; ++k) from[k] = patterns()[k].from(first);
  for (std::uint64_t i = 0; i < count; ++i) {
    std::uint8_t byte = from[0][i];
    for (std::size_t k = 1; k < pattern_count; ++k) byte &= from[k][i];
    bytes[i] = byte;
  }
}

// ---- crossing off ----

// The multiples p m of a prime p = 30q + r, m = 30k + residues[w]: p m lies in byte
// k p + q residues[w] + floor(r residues[w] / 30), at the bit of r residues[w] mod 30. So from
// one multiple to the next the byte moves on by q (residues[w + 1] - residues[w]) plus a step
// that depends on r and w alone, and the eight multiples with one k sit at fixed offsets from
// each other.
template <std::uint32_t r>
struct Crossing {
  static constexpr std::uint8_t clear(int w) {
    return static_cast<std::uint8_t>(~(1u << place(r * residues[w] % 30)));
  }
  static constexpr std::uint32_t step(int w) {
    return r * residues[w + 1] / 30 - r * residues[w] / 30;
  }
  static constexpr std::uint32_t offset(int w) { return r * residues[w] / 30; }
};

// Crosses off the multiples of p = 30q + r from the one in byte b (at place w) up to byte n;
// returns where it stopped, as byte * 8 + place. The multiples come eight at a time, a period
// of p bytes each: the rest of the period b is in, the whole periods, and the period the
// window ends in. The first and the last take all eight places without a branch on where
// they end (a loop one multiple at a time ended on a mispredicted jump at each prime of each
// window): a multiple outside the run goes to bytes[n], a spare byte past the window's end
// that the sieve fills afresh before it is read. A byte store may alias anything, so
// everything stays in locals.
// requires b < n, bytes[n] writable
template <std::uint32_t r>
std::uint32_t cross_off(std::uint8_t* bytes, std::uint32_t n, std::uint32_t q, std::uint32_t b,
                        std::uint32_t w) {
  using C = Crossing<r>;
  constexpr std::uint8_t clear[8] = {C::clear(0), C::clear(1), C::clear(2), C::clear(3),
                                     C::clear(4), C::clear(5), C::clear(6), C::clear(7)};
  constexpr std::uint32_t step[8] = {C::step(0), C::step(1), C::step(2), C::step(3),
                                     C::step(4), C::step(5), C::step(6), C::step(7)};
  const std::uint32_t p = 30 * q + r;
  // Offsets of the eight multiples of a period from its first (place 0), and of the next
  // period's first; the last multiple is below p - q.
  const std::uint32_t d[9] = {0,
                              6 * q + C::offset(1),
                              10 * q + C::offset(2),
                              12 * q + C::offset(3),
                              16 * q + C::offset(4),
                              18 * q + C::offset(5),
                              22 * q + C::offset(6),
                              28 * q + C::offset(7),
                              p};
  if (w != 0) {
    const std::uint32_t period = b - d[w];
    if (period + d[7] >= n) {
      // The run ends inside this period (seldom): one multiple at a time.
      for (; w != 0; w = (w + 1) & 7) {
        if (b >= n) return b * 8 + w;
        bytes[b] &= clear[w];
        b += q * (residues[w + 1] - residues[w]) + step[w];
      }
    } else {
      for (std::uint32_t k = 1; k < 8; ++k) bytes[k >= w ? period + d[k] : n] &= clear[k];
      b = period + p;
    }
  }
  if (n >= p - q) {
    std::size_t i = b;
    for (const std::size_t last = n - (p - q); i <= last; i += p) {
      std::uint8_t* const at = bytes + i;
      at[0] &= clear[0];
      at[d[1]] &= clear[1];
      at[d[2]] &= clear[2];
      at[d[3]] &= clear[3];
      at[d[4]] &= clear[4];
      at[d[5]] &= clear[5];
      at[d[6]] &= clear[6];
      at[d[7]] &= clear[7];
    }
    b = static_cast<std::uint32_t>(i);
  }
  // b starts the period the run ends in (b + p > n): the multiples below n, which come first.
  std::uint32_t crossed = 0;
  for (std::uint32_t k = 0; k < 8; ++k) {
    const bool in = b + d[k] < n;
    bytes[in ? b + d[k] : n] &= clear[k];
    crossed += in;
  }
  return (b + d[crossed]) * 8 + (crossed & 7);
}

// The same tables for every r, for the primes that cross off a few times a window: one
// loop, with no jump on r that could be mispredicted.
struct Steps {
  std::uint8_t clear[8][8];  // [place of r][w]
  std::uint8_t step[8][8];
};
constexpr Steps steps = [] {
  Steps t{};
  for (int i = 0; i < 8; ++i) {
    const std::uint32_t r = residues[i];
    for (int w = 0; w < 8; ++w) {
      t.clear[i][w] = static_cast<std::uint8_t>(~(1u << place(r * residues[w] % 30)));
      t.step[i][w] = static_cast<std::uint8_t>(r * residues[w + 1] / 30 - r * residues[w] / 30);
    }
  }
  return t;
}();

std::uint32_t cross_off_few(std::uint8_t* bytes, std::uint32_t n, std::uint32_t p, std::uint32_t b,
                            std::uint32_t w) {
  const std::uint32_t q = p / 30;
  const int r = next_residue.place[p % 30];
  const std::uint8_t* const clear = steps.clear[r];
  const std::uint8_t* const step = steps.step[r];
  for (; b < n; w = (w + 1) & 7) {
    bytes[b] &= clear[w];
    b += q * (residues[w + 1] - residues[w]) + step[w];
  }
  return b * 8 + w;
}

// Crosses off the multiples of p in bytes[b] ... bytes[n - 1], from the one at place w.
std::uint32_t cross_off(std::uint8_t* bytes, std::uint32_t n, std::uint32_t p, std::uint32_t b,
                        std::uint32_t w) {
  // The loop per r pays for its jump once a window holds a few periods of p.
  if (n < many_periods * p) return cross_off_few(bytes, n, p, b, w);
  const std::uint32_t q = p / 30;
  switch (p % 30) {
    case 1:
      return cross_off<1>(bytes, n, q, b, w);
    case 7:
      return cross_off<7>(bytes, n, q, b, w);
    case 11:
      return cross_off<11>(bytes, n, q, b, w);
    case 13:
      return cross_off<13>(bytes, n, q, b, w);
    case 17:
      return cross_off<17>(bytes, n, q, b, w);
    case 19:
      return cross_off<19>(bytes, n, q, b, w);
    case 23:
      return cross_off<23>(bytes, n, q, b, w);
    default:
      return cross_off<29>(bytes, n, q, b, w);
  }
}

// ---- reading the primes off a window ----

// Writes 30 first + residues[i] + 30 j for every bit i set in byte j < count, in increasing
// order, from `put` on; returns the end. Reads whole 8-byte words (the bytes past `count` in
// the last are taken as 0); either may write up to 16 slots past the end.
using ReadPrimesFn = std::uint32_t* (*)(const std::uint8_t*, std::uint64_t, std::uint32_t,
                                        std::uint32_t*);

inline std::uint64_t load_word(const std::uint8_t* bytes, std::uint64_t w, std::uint64_t count) {
  std::uint64_t bits;
  std::memcpy(&bits, bytes + w, sizeof bits);
  if constexpr (std::endian::native == std::endian::big) bits = __builtin_bswap64(bits);
  if (count - w < 8) bits &= (std::uint64_t{1} << (8 * (count - w))) - 1;
  return bits;
}

// The number of bit i of a word, less that of the word's first byte; the 65th (for a word
// with no bit left) is never kept.
constexpr std::array<std::uint32_t, 65> word_offsets = [] {
  std::array<std::uint32_t, 65> offsets{};
  for (std::uint32_t i = 0; i < 64; ++i) offsets[i] = 30 * (i / 8) + residues[i % 8];
  return offsets;
}();

// A word of 240 numbers holds about 13 primes near 5e7, and how many is a coin toss: the first
// `unrolled` are written without a test (the slots past the last prime are overwritten by the
// next word), so only a word with more primes takes a branch that may go either way.
std::uint32_t* read_primes_scan(const std::uint8_t* bytes, std::uint64_t count, std::uint32_t first,
                                std::uint32_t* put) {
  constexpr int unrolled = 16;
  for (std::uint64_t w = 0; w < count; w += 8) {
    std::uint64_t bits = load_word(bytes, w, count);
    const auto base = static_cast<std::uint32_t>(30 * (first + w));
    // Counted as they are read: the x86-64 baseline has no popcount instruction.
    int primes = 0;
    for (int i = 0; i < unrolled; ++i) {
      put[i] = base + word_offsets[static_cast<unsigned>(std::countr_zero(bits))];
      primes += bits != 0;
      bits &= bits - 1;
    }
    for (; bits != 0; ++primes) {
      put[primes] = base + word_offsets[static_cast<unsigned>(std::countr_zero(bits))];
      bits &= bits - 1;
    }
    put += primes;
  }
  return put;
}

#if defined(TESSAL_DISPATCH)
// The same with AVX-512: 16 bits (two bytes, 60 numbers) at a time, the numbers of the set
// bits packed to the front of a register (vpcompressd), stored whole, and the output moved on
// by the bits' count.
__attribute__((target("avx512f,avx512bw,popcnt"))) std::uint32_t* read_primes_avx512(
    const std::uint8_t* bytes, std::uint64_t count, std::uint32_t first, std::uint32_t* put) {
  const __m512i offsets =
      _mm512_set_epi32(59, 53, 49, 47, 43, 41, 37, 31, 29, 23, 19, 17, 13, 11, 7, 1);
  const __m512i sixty = _mm512_set1_epi32(60);
  __m512i numbers = _mm512_add_epi32(_mm512_set1_epi32(static_cast<int>(30 * first)), offsets);
  for (std::uint64_t w = 0; w < count; w += 8) {
    const std::uint64_t bits = load_word(bytes, w, count);
    for (int i = 0; i < 4; ++i) {
      const auto mask = static_cast<__mmask16>(bits >> (16 * i));
      _mm512_storeu_si512(put, _mm512_maskz_compress_epi32(mask, numbers));
      put += __builtin_popcount(mask);
      numbers = _mm512_add_epi32(numbers, sixty);
    }
  }
  return put;
}
#endif

ReadPrimesFn read_primes(PrimeReading reading) {
#if defined(TESSAL_DISPATCH)
  static const ReadPrimesFn widest = [] {
    __builtin_cpu_init();
    const bool avx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                        __builtin_cpu_supports("popcnt");
    return avx512 ? read_primes_avx512 : read_primes_scan;
  }();
  return reading == PrimeReading::widest ? widest : read_primes_scan;
#else
  (void)reading;
  return read_primes_scan;
#endif
}

}  // namespace

PrimeSegments::PrimeSegments(std::uint64_t limit, PrimeReading reading,
                             std::pmr::memory_resource* memory)
    : limit_(limit),
      odd_count_(odd_count(limit)),
      last_byte_(limit / 30),
      reading_(reading),
      sieving_(memory),
      window_(segment_bytes + sieve_bytes + 8, memory),
      primes_(8 * segment_bytes + 32, memory) {
  const std::uint64_t root = isqrt(limit);
  std::pmr::vector<std::uint8_t> small(root + 1, 1, memory);
  for (std::uint64_t p = 3; p <= root; p += 2) {
    if (!small[p]) continue;
    for (std::uint64_t j = p * p; j <= root; j += 2 * p) small[j] = 0;
    if (p > presieved[std::size(presieved) - 1]) {
      sieving_.push_back({static_cast<std::uint32_t>(p), 0});
    }
  }
  restart(0);
  seek(0, odd_count_);
}

void PrimeSegments::seek(std::uint64_t first, std::uint64_t end, std::uint64_t reach) {
  streak_ = first == end_ ? std::min(streak_ + 1, 16u) : 0;
  low_ = std::min(first, odd_count_);
  end_ = std::min(end, odd_count_);
  reach_ = std::max(std::min(reach, odd_count_), end_);
  // A run that follows the last may well be followed in turn: the sieve reaches past it by
  // as many bytes as the run spans, doubled at each further run that follows.
  const std::uint64_t run_bytes = low_ < end_ ? (2 * end_ - 1) / 30 - (2 * low_ + 1) / 30 + 1 : 0;
  ahead_ = streak_ == 0 ? 0 : std::min(sieve_bytes, run_bytes << (streak_ - 1));
}

// The sieving primes stand at `byte`: the first multiple p m with m >= p, m prime to 30 and
// p m >= 30 byte. The window is empty.
void PrimeSegments::restart(std::uint64_t byte) {
  first_byte_ = end_byte_ = byte;
  for (Sieving& s : sieving_) {
    // 30 byte < 2^32 for a limit below 2^32: the quotient in 32 bits, which divides faster.
    const std::uint32_t p = s.prime;
    const auto low = static_cast<std::uint32_t>(30 * byte);
    std::uint32_t m = std::max(p, low / p + (low % p != 0));
    const std::uint32_t r = m % 30;
    m += next_residue.distance[r];
    s.next = static_cast<std::uint32_t>(std::uint64_t{p} * m / 30 * 8) + next_residue.place[r];
  }
}

// Makes the window hold the bytes first_byte ... last_byte, first_byte_ <= first_byte <=
// end_byte_ <= last_byte: the bytes from first_byte that are there move to the front, and
// the sieve goes on from end_byte_ to the end of the run and `ahead_` bytes further.
void PrimeSegments::extend(std::uint64_t first_byte, std::uint64_t last_byte) {
  const std::uint64_t kept = end_byte_ - first_byte;
  std::memmove(window_.data(), window_.data() + (first_byte - first_byte_), kept);
  first_byte_ = first_byte;
  const std::uint64_t run_end = std::min((2 * end_ - 1) / 30 + 1 + ahead_, (2 * reach_ - 1) / 30 + 1);
  const std::uint64_t to =
      std::min({std::max(last_byte + 1, run_end), last_byte_ + 1, end_byte_ + sieve_bytes});
  sieve(window_.data() + kept, end_byte_, to);
  end_byte_ = to;
}

// Sieves the bytes first <= b < end into bytes[b - first]; the sieving primes stand at first
// and move on to end.
void PrimeSegments::sieve(std::uint8_t* bytes, std::uint64_t first, std::uint64_t end) {
  const std::uint64_t count = end - first;
  fill_from_patterns(bytes, first, count);
  for (const std::uint32_t p : presieved) {
    if (p / 30 >= first && p / 30 < end) {
      bytes[p / 30 - first] |= static_cast<std::uint8_t>(1u << place(p % 30));
    }
  }
  if (first == 0) bytes[0] &= static_cast<std::uint8_t>(~1u);  // 1 is not a prime
  const auto n = static_cast<std::uint32_t>(count);
  for (Sieving& s : sieving_) {
    const std::uint64_t next = s.next >> 3;
    if (next >= end) {
      // Beyond this window; the square of every larger prime is too.
      if (std::uint64_t{s.prime} * s.prime / 30 >= end) break;
      continue;
    }
    const std::uint32_t stop =
        cross_off(bytes, n, s.prime, static_cast<std::uint32_t>(next - first), s.next & 7);
    s.next = static_cast<std::uint32_t>(first * 8) + stop;
  }
}

bool PrimeSegments::next(std::span<const std::uint32_t>& out) {
  out = {};
  if (low_ >= end_) return false;
  const std::uint64_t count = std::min(window_odds, end_ - low_);
  const std::uint64_t lowest = 2 * low_ + 1;             // the segment's first odd number
  const std::uint64_t highest = 2 * (low_ + count) - 1;  // and its last, at most the limit
  const std::uint64_t first_byte = lowest / 30, last_byte = highest / 30;
  if (first_byte < first_byte_ || first_byte > end_byte_) restart(first_byte);
  if (last_byte >= end_byte_) extend(first_byte, last_byte);

  // 2, 3 and 5 first where the segment holds them, then the bits of the bytes that cover the
  // segment, the edge bytes cut to the segment for the reading and put back after.
  std::uint32_t* put = primes_.data();
  if (low_ == 0 && limit_ >= 2) *put++ = 2;
  for (const std::uint32_t p : {3u, 5u}) {
    if (lowest <= p && p <= highest) *put++ = p;
  }
  std::uint8_t* const bytes = window_.data() + (first_byte - first_byte_);
  const std::uint64_t span = last_byte - first_byte + 1;
  const std::uint8_t first_saved = bytes[0], last_saved = bytes[span - 1];
  std::uint8_t below = 0, above = 0;  // the bits outside the segment
  for (int i = 0; i < 8; ++i) {
    below |= static_cast<std::uint8_t>((30 * first_byte + residues[i] < lowest) << i);
    above |= static_cast<std::uint8_t>((30 * last_byte + residues[i] > highest) << i);
  }
  bytes[span - 1] &= static_cast<std::uint8_t>(~above);
  bytes[0] &= static_cast<std::uint8_t>(~below);
  put = read_primes(reading_)(bytes, span, static_cast<std::uint32_t>(first_byte), put);
  bytes[span - 1] = last_saved;
  bytes[0] = first_saved;

  out = {primes_.data(), static_cast<std::size_t>(put - primes_.data())};
  low_ += count;
  return true;
}

}  // namespace tessal
