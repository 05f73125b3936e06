// The count of reduced forms in O(sqrt D). A form has a <= X = floor(sqrt(D/3)); for a given
// a its middle coefficients are the roots b in (-a, a] of b^2 = -D (mod 4a). Up to
// Y = floor(sqrt(D)/2) every root gives c >= a, so those a contribute the sum of a
// multiplicative function, found from its prime sums (Min_25's method). Between Y and X each
// root is built and tested: a with a prime factor above sqrt(X) while the sieve passes that
// prime, the others by a walk over small prime powers. The work is shared by a team of
// threads: chunks of the prime range, items of the walk, blocks of the set-up; every part
// gives an exact integer count, so the sum is the same for every team size.
#include "forms/fast_count.h"

#include <algorithm>
#include <cfenv>
#include <cstdlib>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "arithmetic/factorize.h"
#include "arithmetic/isqrt.h"
#include "forms/count/large_prime_pass.h"
#include "forms/count/prime_sums.h"
#include "forms/count/ranges.h"
#include "forms/count/residue_powers.h"
#include "forms/count/small_roots.h"
#include "forms/count/smooth_walk.h"
#include "forms/count/team.h"
#include "forms/count/work_share.h"

namespace tessal {
namespace {

// Round-to-nearest for the lanes while a count runs; the threads take the caller's mode.
class RoundToNearest {
 public:
  RoundToNearest() : old_(std::fegetround()) {
    if (old_ != FE_TONEAREST) std::fesetround(FE_TONEAREST);
  }
  ~RoundToNearest() {
    if (old_ != FE_TONEAREST) std::fesetround(old_);
  }
  RoundToNearest(const RoundToNearest&) = delete;
  RoundToNearest& operator=(const RoundToNearest&) = delete;

 private:
  int old_;
};

// Pieces of the set-up and of the walk handed out at a time.
constexpr std::uint64_t small_primes_per_piece = 16;
constexpr std::uint64_t cofactors_per_block = 512;
constexpr std::uint64_t walk_steps_per_piece = 1;

}  // namespace

unsigned count_threads(std::uint64_t d) {
  if (const char* fixed = std::getenv("TESSAL_THREADS")) {
    char* end = nullptr;
    const unsigned long n = std::strtoul(fixed, &end, 10);
    if (end != fixed && *end == '\0' && n >= 1 && n <= max_count_threads) return static_cast<unsigned>(n);
  }
  if (d < threads_from) return 1;
  const unsigned cores = std::clamp(std::thread::hardware_concurrency(), 1u, max_count_threads);
  const std::uint64_t chunks = whole_chunks(isqrt(d / 3), default_windows_per_chunk);
  return static_cast<unsigned>(std::min<std::uint64_t>(cores, team_base + chunks / chunks_per_member));
}

std::uint64_t count_reduced_forms_fast(std::uint64_t d) {
  return count_reduced_forms_fast(d, count_threads(d));
}

std::uint64_t count_reduced_forms_fast(std::uint64_t d, unsigned threads,
                                       std::uint64_t windows_per_chunk) {
  // The lanes are exact for primes below 2^26 only, which every D up to max_exact keeps to.
  if (d > static_cast<std::uint64_t>(max_exact)) {
    throw std::domain_error("count of reduced forms: D = " + std::to_string(d) + " above 2^53 - 1");
  }
  if (d < 3 || d % 4 == 1 || d % 4 == 2) return 0;
  const Ranges r(d, std::max<std::uint64_t>(windows_per_chunk, 1));
  static_assert(3 * max_lane_prime * max_lane_prime > static_cast<std::uint64_t>(max_exact));
  const RoundToNearest rounding;
  threads = static_cast<unsigned>(std::clamp<std::uint64_t>(threads, 1, r.full_chunks));

  // Step 1: the roots for the small primes and the cofactors of the large ones.
  SmallSieve sieve = sieve_small_primes(r);
  std::vector<SmallPrime>& small = sieve.primes;
  const std::uint64_t m_blocks = (r.m_max + cofactors_per_block - 1) / cofactors_per_block;
  std::vector<CofactorBlock> blocks(m_blocks);
  CofactorRoots cofactors;
  PrimeSums sums(r.y, r.chunks);
  Dispenser small_pieces(small_primes_per_piece), m_pieces(1), walk_pieces(walk_steps_per_piece),
      chunk_pieces(1);
  std::vector<std::uint64_t> counts(threads, 0);

  run_team(threads, [&](unsigned member, TeamSteps& steps) {
    for (std::uint64_t i; (i = small_pieces.take()) < small.size();) {
      const std::uint64_t end = std::min<std::uint64_t>(i + small_primes_per_piece, small.size());
      for (; i < end; ++i) find_small_roots(r, small[i]);
    }
    if (!steps.next()) return;
    for (std::uint64_t b; (b = m_pieces.take()) < m_blocks;) {
      const std::uint64_t first = 1 + b * cofactors_per_block;
      blocks[b] = cofactor_block(sieve, first, std::min(first + cofactors_per_block - 1, r.m_max));
    }
    if (!steps.next()) return;
    if (member == 0) cofactors = join_cofactor_blocks(r, blocks);

    // Step 2: the window's a with small prime factors only, the walk shared out in pieces.
    std::uint64_t count = SmoothWalk(r, small, walk_pieces).run(small[0]);
    if (!steps.next()) return;  // the cofactor table is complete

    // Step 3: the primes up to X chunk by chunk; each chunk fills its part of the prime sums
    // and counts the window's a that have a large prime factor in it.
    LargePrimePass large(r, small, cofactors);
    for (std::uint64_t c; (c = chunk_pieces.take()) < r.chunks;) {
      PrimeSums::Chunk chunk(sums, c, c == 0 ? 0 : r.chunk_end(c - 1) + 1, r.chunk_end(c));
      count += large.run(c, chunk);
      chunk.finish();
    }
    counts[member] = count;
  });
  std::uint64_t h = 0;
  for (const std::uint64_t count : counts) h += count;

  // Step 4: every a <= Y, with all its roots.
  sums.merge(r);
  if (r.y >= 1) {
    std::vector<const SmallPrime*> useful;
    for (const SmallPrime& sp : small) {
      if (sp.p * sp.p <= r.y && sp.count(1) > 0) useful.push_back(&sp);
    }
    h += 1 + sum_above(sums, useful, r.y, 0, 1);
  }
  return h;
}

}  // namespace tessal
