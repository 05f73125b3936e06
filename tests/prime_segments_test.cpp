// The segmented sieve against a plain sieve of Eratosthenes: runs with awkward ends, limits
// next to the small primes and the wheel's edges, runs taken out of order on one object, and
// the whole range the count of 2^53 - 1 streams; each with both ways of reading the primes.
#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "forms/count/prime_segments.h"

namespace tessal {
namespace {

std::vector<bool> plain_sieve(std::uint64_t limit) {
  std::vector<bool> prime(limit + 1, true);
  prime[0] = false;
  if (limit >= 1) prime[1] = false;
  for (std::uint64_t p = 2; p * p <= limit; ++p) {
    if (!prime[p]) continue;
    for (std::uint64_t j = p * p; j <= limit; j += p) prime[j] = false;
  }
  return prime;
}

// The primes of the run of odd numbers 2j + 1, first <= j < end, cut at the limit (2 with the
// run that starts at 0), from the plain sieve.
std::vector<std::uint32_t> plain_run(const std::vector<bool>& prime, std::uint64_t first,
                                     std::uint64_t end) {
  std::vector<std::uint32_t> primes;
  const std::uint64_t limit = prime.size() - 1;
  if (first == 0 && first < end && limit >= 2) primes.push_back(2);
  for (std::uint64_t j = first; j < end && 2 * j + 1 <= limit; ++j) {
    if (prime[2 * j + 1]) primes.push_back(static_cast<std::uint32_t>(2 * j + 1));
  }
  return primes;
}

std::vector<std::uint32_t> segments_run(PrimeSegments& segments, std::uint64_t first,
                                        std::uint64_t end) {
  segments.seek(first, end);
  std::vector<std::uint32_t> primes;
  std::span<const std::uint32_t> piece;
  while (segments.next(piece)) primes.insert(primes.end(), piece.begin(), piece.end());
  return primes;
}

const char* name(PrimeReading reading) {
  return reading == PrimeReading::widest ? "widest reading" : "portable reading";
}

constexpr PrimeReading readings[] = {PrimeReading::widest, PrimeReading::portable};

TEST(PrimeSegments, NoPrimeMissedOrAddedNearSmallLimits) {
  // Around the small primes, the bytes' ends, the squares of the first sieving primes (79 is
  // the first past the patterns; 79 * 83 = 6557) and the ends of the patterns' periods 1001,
  // 5183 and 7429 bytes (30030, 155519, 222871).
  const std::vector<std::uint64_t> limits = {
      0,  1,  2,   3,   4,    5,    6,    7,    8,    11,    23,     24,
      25, 29, 30,  31,  32,   48,   49,   50,   59,   60,    61,     89,
      90, 91, 120, 841, 5329, 6240, 6241, 6242, 6557, 30030, 155519, 222871};
  for (const PrimeReading reading : readings) {
    for (const std::uint64_t limit : limits) {
      const std::vector<bool> prime = plain_sieve(limit);
      PrimeSegments segments(limit, reading);
      const std::uint64_t odds = PrimeSegments::odd_count(limit);
      EXPECT_EQ(segments_run(segments, 0, odds), plain_run(prime, 0, odds))
          << "limit " << limit << ", whole run, " << name(reading);
      // Every run of one odd number, and of three, from every start.
      for (std::uint64_t j = 0; j < odds && j < 200; ++j) {
        EXPECT_EQ(segments_run(segments, j, j + 1), plain_run(prime, j, j + 1))
            << "limit " << limit << ", the odd number " << 2 * j + 1 << " alone, " << name(reading);
        EXPECT_EQ(segments_run(segments, j, j + 3), plain_run(prime, j, j + 3))
            << "limit " << limit << ", three odd numbers from " << 2 * j + 1 << ", "
            << name(reading);
      }
    }
  }
}

TEST(PrimeSegments, NoPrimeMissedOrAddedAtTheEndsOfRuns) {
  struct Row {
    std::uint64_t first, end;
    const char* what;
  };
  constexpr std::uint64_t limit = 3'000'017;  // a prime, and not at a byte's end
  constexpr std::uint64_t w = PrimeSegments::window_odds;
  const std::uint64_t odds = PrimeSegments::odd_count(limit);
  // Taken in this order on one object: runs that follow one another, jumps back and forth,
  // runs inside and across the bytes already sieved.
  const Row rows[] = {
      {0, 1024, "the first 1024 odd numbers"},
      {1024, 2048, "the next 1024, not at a multiple of 30"},
      {2048, 3072, "and the next"},
      {3072, 2 * w, "to the end of two windows"},
      {2 * w, 4 * w, "two windows that follow"},
      {4 * w, 6 * w, "and two more"},
      {1, 1024, "from 3, back to the start"},
      {2, 1025, "from 5"},
      {3, 1026, "from 7"},
      {7 * w + 1, 7 * w + 1025, "a jump ahead, 1024 odd numbers"},
      {7 * w + 500, 9 * w + 3, "back into the bytes sieved, out past them"},
      {9 * w + 3, 9 * w + 4, "one odd number that follows"},
      {9 * w + 4, 20 * w + 17, "many windows that follow"},
      {20 * w + 17, 21 * w + 17, "one window that follows"},
      {5 * w + 999, 6 * w + 1001, "far back"},
      {odds - 1024, odds, "1024 odd numbers that end at the limit"},
      {odds - 5000, odds + 5000, "a run past the limit"},
      {odds, odds + 10, "a run above the limit"},
      {700, 700, "an empty run"},
      {0, odds, "the whole range"},
  };
  const std::vector<bool> prime = plain_sieve(limit);
  for (const PrimeReading reading : readings) {
    PrimeSegments segments(limit, reading);
    for (const Row& row : rows) {
      EXPECT_EQ(segments_run(segments, row.first, row.end), plain_run(prime, row.first, row.end))
          << row.what << " (" << row.first << " to " << row.end << "), " << name(reading);
    }
  }
}

// The count streams the primes up to X = floor(sqrt(D / 3)) for D = 2^53 - 1 in chunks of two
// windows, the first cut in 32; here the chunks in an order that jumps about, with and without
// the end of each block of chunks given as how far the sieve may reach.
TEST(PrimeSegments, NoPrimeMissedOrAddedUpToTheLargestLimit) {
  constexpr std::uint64_t limit = 54'794'158;
  const std::vector<bool> prime = plain_sieve(limit);
  std::uint64_t plain_count = 0, plain_sum = 0;
  for (std::uint64_t n = 0; n <= limit; ++n) {
    if (prime[n]) ++plain_count, plain_sum += n;
  }
  const std::uint64_t odds = PrimeSegments::odd_count(limit);
  const std::uint64_t size = 2 * PrimeSegments::window_odds;
  std::vector<std::uint64_t> starts;
  for (std::uint64_t j = 0; j < odds; j += j < size ? size / 32 : size) starts.push_back(j);
  starts.push_back(odds);
  const std::size_t chunks = starts.size() - 1;
  for (const PrimeReading reading : readings) {
    for (const int mode : {0, 1, 2}) {
      const bool jumping = mode > 0, reaching = mode == 2;
      PrimeSegments segments(limit, reading);
      std::uint64_t count = 0, sum = 0, out_of_order = 0;
      // Jumping: blocks of three chunks that follow one another, every fifth block in turn.
      std::vector<std::size_t> order;
      for (std::size_t o = 0; o < (jumping ? 5 : 1); ++o) {
        const std::size_t block = jumping ? 3 : chunks, stride = jumping ? 15 : chunks;
        for (std::size_t c = block * o; c < chunks; c += stride) {
          for (std::size_t k = c; k < c + block && k < chunks; ++k) order.push_back(k);
        }
      }
      ASSERT_EQ(order.size(), chunks);
      for (const std::size_t c : order) {
        const std::size_t block_end = std::min<std::size_t>(c / 3 * 3 + 3, chunks);
        if (reaching) segments.seek(starts[c], starts[c + 1], starts[block_end]);
        else segments.seek(starts[c], starts[c + 1]);
        std::uint32_t last = 0;
        std::span<const std::uint32_t> piece;
        while (segments.next(piece)) {
          for (const std::uint32_t p : piece) {
            out_of_order += p <= last;
            last = p;
            ++count;
            sum += p;
          }
        }
      }
      const std::string what =
          std::string(name(reading)) + (jumping ? ", chunks out of order" : "") +
          (reaching ? ", each block's end given" : "");
      EXPECT_EQ(count, plain_count) << what;
      EXPECT_EQ(sum, plain_sum) << what;
      EXPECT_EQ(out_of_order, 0u) << what;
    }
  }
}

}  // namespace
}  // namespace tessal
