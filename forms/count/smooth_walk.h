// The count's walk over the a in the window (Y, X] whose prime factors are all small
// (at most isqrt(X)): the products of small prime powers, primes ascending, with their roots
// carried down the walk; its steps are shared out to a team in pieces.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "forms/count/leaf_count.h"
#include "forms/count/modular.h"
#include "forms/count/ranges.h"
#include "forms/count/small_roots.h"
#include "forms/count/work_share.h"

namespace tessal {

// Walks the products m of small prime powers, primes ascending, that can still reach the
// window, carrying the roots of m; counts the forms of each product in (Y, X].
class SmoothWalk {
 public:
  // requires the roots of every small prime found
  SmoothWalk(const Ranges& r, const std::vector<SmallPrime>& small, Dispenser& pieces);

  // The forms of this member's pieces of the walk; `two` is the small prime 2.
  std::uint64_t run(const SmallPrime& two);

 private:
  // The pieces of work shared out are the steps taken at depths below this one: every member
  // walks those depths whole, and a step it takes is a piece, with all that lies below it.
  // At depth 1 the pieces are the products 2^e p^k and all their multiples; measured, that
  // balances the threads as well as depth 2 does, and the part every member walks is tiny.
  static constexpr std::size_t shared_depths = 1;
  bool take(std::size_t depth) { return depth >= shared_depths || share_.mine(); }

  // How many leaves have q < v, read from a table: the searches cost more than the counts of
  // the short runs they found.
  std::size_t below(std::uint64_t v) const {
    return leaves_below_[std::min<std::uint64_t>(v, leaves_below_.size() - 1)];
  }

  // The leaves [first, last), all below inverse_limit, for the cofactor m = modulus / 2.
  std::uint64_t count_small_leaves(std::span<const std::uint64_t> roots, std::uint64_t modulus,
                                   std::size_t first, std::size_t last);
  void visit(std::uint64_t m, std::span<const std::uint64_t> roots, std::size_t first,
             std::size_t depth);

  const Ranges& r_;
  WalkShare share_;
  std::vector<const SmallPrime*> odd_;  // odd small primes with roots, ascending
  Leaves leaves_;                       // the same primes with one root each
  std::vector<std::uint32_t> leaves_below_;  // [v]: how many have p < v, v <= small + 1
  // The first `tabled_` leaves, those with q < inverse_limit: each one's inverses modulo q
  // from inverse_at_ in inverses_, and x mod q two ways.
  static constexpr std::uint64_t inverse_limit = 1024;
  std::size_t tabled_ = 0;
  std::vector<std::uint16_t> inverses_;
  std::vector<std::uint32_t> inverse_at_;
  std::vector<LemireModulus> leaf_mod_;
  std::vector<BarrettModulus> prime_mod_;
  // The roots of the product at each depth; a product below 2^26 has at most 9 primes.
  std::array<Roots, 16> buffers_;
  LeafScratch prefix_;
  std::uint64_t count_ = 0;
};

}  // namespace tessal
