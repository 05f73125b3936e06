// The count's walk over the a in the window (Y, X] whose prime factors are all small
// (at most isqrt(X)): the products of small prime powers, primes ascending, with their roots
// carried down the walk; its steps are shared out to a team in pieces. The walk's tables are
// built once a count and read by every member.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <span>
#include <vector>

#include "forms/count/leaf_count.h"
#include "forms/count/modular.h"
#include "forms/count/ranges.h"
#include "forms/count/small_roots.h"
#include "forms/count/work_share.h"

namespace tessal {

// The inverses modulo every odd prime q of the small sieve below inverse_limit, table q
// holding i^-1 mod q at i (0 at 0); filled in pieces of a few primes, which need nothing
// but the sieve.
class InverseTables {
 public:
  static constexpr std::uint64_t inverse_limit = 1024;
  static constexpr std::size_t primes_per_piece = 8;

  explicit InverseTables(const SmallSieve& sieve);

  std::size_t pieces() const { return (tabled_ + primes_per_piece - 1) / primes_per_piece; }
  // The tables of one piece's primes, made apart (to be kept or dropped), in `memory`; and
  // put in place.
  std::pmr::vector<std::uint16_t> make(std::size_t piece, std::pmr::memory_resource* memory) const;
  void keep(std::size_t piece, std::span<const std::uint16_t> made);

  // Whether the prime at `index` of the sieve has a table, and where it starts.
  bool tabled(std::size_t index) const { return index < tabled_ && index > 0; }
  std::uint32_t at(std::size_t index) const { return at_[index]; }
  std::span<const std::uint16_t> all() const { return inverses_; }

 private:
  std::vector<std::uint64_t> primes_;  // the sieve's primes below inverse_limit, 2 first
  std::size_t tabled_ = 0;             // how many there are
  std::vector<std::uint32_t> at_;      // [index]: where table `index` starts, and the end
  std::vector<std::uint16_t> inverses_;
};

// The walk's leaves, once every small prime's roots are there: the odd small primes with
// roots, ascending, with one root each; how many lie below each v; and for those with a
// table of inverses, where it is and their remainders two ways.
struct WalkLeaves {
  explicit WalkLeaves(std::pmr::memory_resource* memory)
      : odd(memory), leaves(memory), below(memory), inverse_at(memory), leaf_mod(memory),
        prime_mod(memory) {}

  std::pmr::vector<const SmallPrime*> odd;
  Leaves leaves;
  std::pmr::vector<std::uint32_t> below;  // [v]: how many have p < v, v <= small + 1
  std::size_t tabled = 0;                 // the first `tabled` leaves have tables of inverses
  std::pmr::vector<std::uint32_t> inverse_at;
  std::pmr::vector<LemireModulus> leaf_mod;
  std::pmr::vector<BarrettModulus> prime_mod;
};

// The leaves, their memory from `memory`.
WalkLeaves make_walk_leaves(const Ranges& r, const std::vector<SmallPrime>& small,
                            const InverseTables& inverses, std::pmr::memory_resource* memory);

// Walks the products m of small prime powers, primes ascending, that can still reach the
// window, carrying the roots of m; counts the forms of each product in (Y, X].
class SmoothWalk {
 public:
  // Its buffers from `memory`. requires the leaves made, the tables of inverses filled
  SmoothWalk(const Ranges& r, const WalkLeaves& leaves, const InverseTables& inverses,
             Dispenser& pieces, std::pmr::memory_resource* memory);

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
    return w_.below[std::min<std::uint64_t>(v, w_.below.size() - 1)];
  }

  // The leaves [first, last), all with tables of inverses, for the cofactor m = modulus / 2.
  std::uint64_t count_small_leaves(std::span<const std::uint64_t> roots, std::uint64_t modulus,
                                   std::size_t first, std::size_t last);
  void visit(std::uint64_t m, std::span<const std::uint64_t> roots, std::size_t first,
             std::size_t depth);

  const Ranges& r_;
  const WalkLeaves& w_;
  const std::uint16_t* inverses_;
  WalkShare share_;
  // The roots of the product at each depth; a product below 2^26 has at most 9 primes.
  static constexpr std::size_t depths = 16;
  std::pmr::vector<Roots> buffers_;
  LeafScratch prefix_;
  std::uint64_t count_ = 0;
};

}  // namespace tessal
