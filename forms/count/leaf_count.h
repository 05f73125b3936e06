// The forms of a = m q in the count's window, from the roots of a cofactor m and one root of
// each odd prime q (a leaf), without building the roots of a: in double-precision lanes, one
// leaf a lane, where M = 2m is small enough for them, and in 64-bit integers otherwise. The
// window is (Y, X]: the a with 4a^2 > D >= 3a^2.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <span>
#include <vector>

namespace tessal {

// The lanes take moduli M below this: every value they hold then stays below 2^52.
constexpr std::uint64_t max_lane_modulus = std::uint64_t{1} << 25;

// D and isqrt(D).
struct Discriminant {
  std::uint64_t d, root;
};

// Odd primes q in increasing order with one root w of -D mod q each: w != 0 stands for the
// pair +-w, w = 0 (q | D) for the single root 0.
// The columns run on past the last leaf by one whole block of the lanes, which may read
// there.
class Leaves {
 public:
  static constexpr std::size_t padding = 16;

  explicit Leaves(std::pmr::memory_resource* memory = std::pmr::get_default_resource())
      : q(memory), w(memory) {}

  std::pmr::vector<std::uint32_t> q, w;  // at least size() + padding long

  // Room for n leaves.
  void reserve(std::size_t n) {
    if (q.size() < n + padding) {
      q.resize(n + padding);
      w.resize(n + padding);
    }
  }
  // The leaves are the first n written, and the padding follows them.
  void set_size(std::size_t n) {
    reserve(n);
    size_ = n;
    std::fill_n(q.begin() + static_cast<std::ptrdiff_t>(n), padding, ~std::uint32_t{0});
    std::fill_n(w.begin() + static_cast<std::ptrdiff_t>(n), padding, 0);
  }
  std::size_t size() const { return size_; }

  // The leaves with q in [lo, hi).
  struct Run {
    std::span<const std::uint32_t> q, w;
  };
  Run between(std::uint64_t lo, std::uint64_t hi) const {
    const auto end = q.begin() + static_cast<std::ptrdiff_t>(size_);
    const auto first = std::lower_bound(q.begin(), end, lo);
    const auto last = std::lower_bound(first, end, hi);
    return slice(static_cast<std::size_t>(first - q.begin()),
                 static_cast<std::size_t>(last - q.begin()));
  }
  // The leaves at [first, last).
  Run slice(std::size_t first, std::size_t last) const {
    return {{q.data() + first, last - first}, {w.data() + first, last - first}};
  }

 private:
  std::size_t size_ = 0;
};

// Buffers the leaf counts reuse from run to run, from a resource of the caller's.
struct LeafScratch {
  explicit LeafScratch(std::pmr::memory_resource* memory = std::pmr::get_default_resource())
      : prefix(memory), roots(memory), q_mod(memory), products(memory), residues(memory),
        shifted(memory), m_inverse(memory) {}

  std::pmr::vector<std::uint64_t> prefix, roots, q_mod;  // the scalar count
  std::pmr::vector<double> products, residues, shifted;  // the lanes
  std::pmr::vector<std::uint32_t> m_inverse;             // the short runs of small leaves
};

// The forms for a = m q in (Y, X] from the roots u mod M = 2m of m and the roots w mod q of
// an odd prime power q prime to m.
// requires a = m q in (Y, X] (4a^2 > D >= 3a^2), q odd and prime to m
std::uint64_t count_leaf(std::uint64_t d, std::span<const std::uint64_t> u, std::uint64_t modulus,
                         std::span<const std::uint64_t> w, std::uint64_t q);

// The forms for every a = m q of a run of leaves sharing the cofactor m, from the roots u of m
// mod M = 2m.
// requires every a = m q in (Y, X], every q prime to m
std::uint64_t count_leaves(const Discriminant& r, std::span<const std::uint64_t> u,
                           std::uint64_t modulus, Leaves::Run leaves, LeafScratch& scratch);

// The same for a run of small leaves with M^-1 mod q given for each (m_inverse[k] for leaf k),
// the roots u taken in lanes.
// requires M < max_lane_modulus, the run not empty, u not empty
std::uint64_t count_small_leaves(const Discriminant& r, std::span<const std::uint64_t> u,
                                 std::uint64_t modulus, Leaves::Run leaves,
                                 std::span<const std::uint32_t> m_inverse, LeafScratch& scratch);

}  // namespace tessal
