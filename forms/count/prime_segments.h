// The primes up to a limit in increasing order, one segment at a time, from a segmented
// sieve of Eratosthenes over the numbers prime to 30 (one bit each, eight to a byte of 30
// numbers): memory stays at one fixed window plus the sieving primes up to the square root
// of the limit. Any run of odd numbers can be sieved on its own, so that threads can share
// the range.
#pragma once

#include <cstdint>
#include <memory_resource>
#include <span>
#include <vector>

namespace tessal {

// How the primes are read off the sieve's bits: with the widest vector instructions the
// processor has (picked at run time), or with plain bit scans on any processor.
enum class PrimeReading { widest, portable };

class PrimeSegments {
 public:
  // Odd numbers per segment handed out at most.
  static constexpr std::uint64_t window_odds = 32768;

  // The odd numbers up to `limit`: 2j + 1 for j < odd_count(limit).
  static std::uint64_t odd_count(std::uint64_t limit) {
    return limit == 0 ? 0 : (limit - 1) / 2 + 1;
  }

  // Every odd number up to the limit, from 1, the buffers from `memory`.
  // requires limit < 2^32
  explicit PrimeSegments(std::uint64_t limit, PrimeReading reading = PrimeReading::widest,
                         std::pmr::memory_resource* memory = std::pmr::get_default_resource());

  // From now on the run of odd numbers 2j + 1 with first <= j < end, cut off at the limit, in
  // segments of at most window_odds from the first. A run that follows on from the last is
  // sieved ahead of its end, for the runs that may follow it in turn, but never past the odd
  // number 2 reach - 1: a caller that knows where its runs stop following on says so, and no
  // window is sieved that no run of its will read.
  void seek(std::uint64_t first, std::uint64_t end, std::uint64_t reach = ~std::uint64_t{0});

  // Points `out` at the primes of the next segment of the run, in increasing order (2 comes
  // first in the segment that starts at 1); they stay until the next call. False once the
  // whole run has been given out.
  bool next(std::span<const std::uint32_t>& out);

 private:
  // A sieving prime and where it crosses off next: the byte of its next multiple p m (the
  // whole bytes from the first) times 8, plus the place of m mod 30 among the eight residues
  // prime to 30.
  struct Sieving {
    std::uint32_t prime;
    std::uint32_t next;
  };

  void restart(std::uint64_t byte);
  void extend(std::uint64_t first_byte, std::uint64_t last_byte);
  void sieve(std::uint8_t* bytes, std::uint64_t first, std::uint64_t end);

  std::uint64_t limit_;
  std::uint64_t odd_count_;  // the odd numbers up to the limit
  std::uint64_t last_byte_;  // the byte that holds the limit
  PrimeReading reading_;
  std::uint64_t low_ = 0;  // the next segment starts at the odd number 2 * low_ + 1
  std::uint64_t end_ = 0;  // the run ends before the odd number 2 * end_ + 1
  std::uint64_t reach_ = 0;  // and is sieved ahead at most to the odd number 2 * reach_ - 1
  // Runs that each began where the one before ended: the sieve then reaches `ahead_` bytes
  // past the end of the run, more the longer the streak.
  unsigned streak_ = 0;
  std::uint64_t ahead_ = 0;
  std::pmr::vector<Sieving> sieving_;  // the primes from 7 on that the patterns leave out
  // The sieved bytes first_byte_ <= b < end_byte_ (each byte b holds 30b + 1 ... 30b + 29),
  // window_[b - first_byte_]; the sieving primes stand at end_byte_.
  std::uint64_t first_byte_ = 0;
  std::uint64_t end_byte_ = 0;
  std::pmr::vector<std::uint8_t> window_;
  std::pmr::vector<std::uint32_t> primes_;  // room for a segment's primes and a vector's overrun
};

}  // namespace tessal
