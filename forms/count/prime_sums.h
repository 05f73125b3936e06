// The count's sum over a <= Y: G(v), the sum of N(p) over the primes p <= v, at every
// v = floor(Y / k), filled chunk by chunk of the prime range; and from it the sum of N(a)
// over the a whose prime factors all exceed a bound (Min_25's second phase). That sum is a
// constant plus a sum of the G(v), each taken some number of times that the small primes
// alone decide: those weights are found while the prime range is still being sieved, and
// the sum itself is then one pass over the points.
#pragma once

#include <cstdint>
#include <memory_resource>
#include <span>
#include <vector>

#include "arithmetic/isqrt.h"
#include "forms/count/ranges.h"
#include "forms/count/small_roots.h"

namespace tessal {

// The sum of N(a) over 2 <= a <= n whose prime factors all exceed a bound, as `constant` plus
// the sum of weights[i] G(v_i) over the points v_i of the prime sums (PrimeSums::weighted). A
// weight may count down as well as up: both are taken modulo 2^64, which the exact sum, below
// 2^64, comes out of whole.
struct SumWeights {
  explicit SumWeights(std::pmr::memory_resource* memory) : weights(memory) {}
  std::uint64_t constant = 0;
  std::pmr::vector<std::uint64_t> weights;
};

// Each chunk of the prime range is filled by one thread, which sees its primes in increasing
// order and records its own partial sums at the points inside the chunk; merge() then adds
// the totals of the chunks before.
class PrimeSums {
 public:
  PrimeSums(std::uint64_t y, std::uint64_t chunks)
      : y_(y), root_(isqrt(y)), large_count_(y / (root_ + 1)), sums_(points()), totals_(chunks) {}

  // The sums inside one chunk, the integers in [first, last].
  class Chunk {
   public:
    Chunk(PrimeSums& sums, std::uint64_t chunk, std::uint64_t first, std::uint64_t last)
        : sums_(sums), chunk_(chunk), next_(sums.first_point_from(first)),
          end_(sums.first_point_from(last + 1)), next_point_(point_or_end()) {}
    // A run of the chunk's primes in increasing order, and N(p) of each.
    void add(std::span<const std::uint32_t> primes, std::span<const std::uint32_t> n);
    // Records the points after the last prime, and the chunk's total.
    void finish();

   private:
    std::uint64_t point_or_end() const { return next_ < end_ ? sums_.point(next_) : ~std::uint64_t{0}; }
    // Records the sum at the next point, which every prime so far is at most.
    void advance() {
      sums_.sums_[next_++] = sum_;
      next_point_ = point_or_end();
    }

    PrimeSums& sums_;
    std::uint64_t chunk_, next_, end_, next_point_;
    std::uint64_t sum_ = 0;
  };

  // Once every chunk has finished, in order of the chunks' ends.
  void merge(const Ranges& r);

  // requires v = floor(Y / k) for some k, or 1 <= v <= isqrt(Y)
  std::uint64_t operator()(std::uint64_t v) const { return sums_[point_of(v)]; }

  // The sum of N(a) over 2 <= a <= n whose prime factors all exceed `after`, n = floor(Y / k):
  // the primes in (after, n] from the prime sums, then each small prime power times the sum
  // for the cofactor. `primes` are the small primes with p^2 <= Y and roots, ascending. Needs
  // their root counts only, not the sums.
  SumWeights weights_above(std::span<const SmallPrime* const> primes, std::uint64_t n,
                           std::uint64_t after, std::pmr::memory_resource* memory) const;
  // The sum from its weights, once merged.
  std::uint64_t weighted(const SumWeights& w) const;

 private:
  // The points ascending: 1, 2, ..., isqrt(Y), then Y / k for k = large_count_, ..., 1.
  std::uint64_t points() const { return root_ + large_count_; }
  // The index of point v.
  std::uint64_t point_of(std::uint64_t v) const {
    return v <= root_ ? v - 1 : root_ + large_count_ - y_ / v;
  }
  void add_weights(std::span<const SmallPrime* const> primes, std::uint64_t n,
                   std::size_t first, std::uint64_t after, std::uint64_t times,
                   SumWeights& w) const;
  std::uint64_t point(std::uint64_t i) const {
    return i < root_ ? i + 1 : y_ / (large_count_ - (i - root_));
  }
  // The index of the first point >= v.
  std::uint64_t first_point_from(std::uint64_t v) const {
    if (v <= 1) return 0;
    if (v <= root_) return v - 1;
    if (v > y_) return points();
    // Y / k >= v exactly when k <= Y / v; the first such point has k = Y / v.
    return root_ + large_count_ - y_ / v;
  }

  std::uint64_t y_, root_, large_count_;
  std::vector<std::uint64_t> sums_;    // at each point
  std::vector<std::uint64_t> totals_;  // of each chunk
};

}  // namespace tessal
