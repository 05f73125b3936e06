// The count's pass over the primes up to X, chunk by chunk: N(p) of every prime for the prime
// sums, and the forms of every a = m p in the window (Y, X] with p large (p > isqrt(X), so
// m < p and m <= m_max), from the cofactor table and one square root of -D mod p.
#pragma once

#include <cstdint>
#include <memory_resource>
#include <span>
#include <vector>

#include "forms/count/falling_quotient.h"
#include "forms/count/leaf_count.h"
#include "forms/count/non_residues.h"
#include "forms/count/prime_segments.h"
#include "forms/count/prime_sums.h"
#include "forms/count/ranges.h"
#include "forms/count/small_roots.h"

namespace tessal {

// Streams the primes up to X: reports N(p) for the prime sums, and counts the forms for
// every a = m p in the window with p large (so m < p and m <= m_max).
class LargePrimePass {
 public:
  // Its buffers from `memory`, room for the largest segment taken at once.
  LargePrimePass(const Ranges& r, const std::vector<SmallPrime>& small,
                 const NonResidues& non_residues, std::pmr::memory_resource* memory);

  // Adds N(p) of the primes of chunk c to `sums`, a run at a time in increasing order;
  // returns the forms, from the roots of the cofactors in `cofactors`. The chunks c + 1 ...
  // run_end - 1 are the next this pass is given, and those only: the sieve reaches no further
  // ahead.
  // requires c < run_end <= r.chunks
  std::uint64_t run(std::uint64_t c, std::uint64_t run_end, PrimeSums::Chunk& sums,
                    const CofactorRoots& cofactors);

  // Sieves the first few numbers, which builds what every sieve window starts from (once a
  // process, a few hundred microseconds): done early, so that no member waits for it later.
  void warm_up();

 private:
  // Step 1: the powers of -D modulo every prime from 5 on give N(p) and, where t = 1, the
  // square root r. Step 2: Tonelli-Shanks for the other large primes that have cofactors,
  // in lanes again from z^q (z a non-residue). Leaves `leaves_` in increasing order of q.
  void find_roots(std::span<const std::uint32_t> lanes, PrimeSums::Chunk& sums);
  // Step 3: for each cofactor m the primes q with m q in (Y, X] are a run of `leaves_`.
  std::uint64_t count_segment();

  const Ranges& r_;
  const std::vector<SmallPrime>& small_;
  const NonResidues& non_residues_;
  const CofactorRoots* m_ = nullptr;  // while run() runs
  PrimeSegments segments_;
  FallingQuotient y_over_p_{r_.y}, x_over_p_{r_.x};
  // Per segment, reused: the lane inputs and outputs, the roots to finish.
  std::pmr::vector<std::uint32_t> n_, root_, t_;
  std::pmr::vector<std::uint32_t> pending_primes_, zs_, rs_, ts_, square_roots_;
  std::pmr::vector<std::uint64_t> pending_, sorted_;  // entries of primes waiting for their roots
  Leaves leaves_;
  LeafScratch prefix_;
};

}  // namespace tessal
