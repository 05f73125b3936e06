// The walk over the products of small prime powers in the window: each product's roots
// merged from its cofactor's and one prime power's, the forms of the last prime's run
// counted in lanes without building the roots of a, every step a piece a member may take.
#include "forms/count/smooth_walk.h"

#include <algorithm>

#include "forms/count/reduced_root.h"

namespace tessal {
namespace {

// The forms from the roots x mod 2a of one a in (Y, X].
std::uint64_t count_window_roots(std::uint64_t d, std::uint64_t a,
                                 std::span<const std::uint64_t> roots) {
  const auto t = static_cast<std::int64_t>(4 * a * a - d);  // > 0 in the window
  const auto sa = static_cast<std::int64_t>(a);
  std::uint64_t count = 0;
  for (const std::uint64_t x : roots) count += reduced_at_root(static_cast<std::int64_t>(x), sa, t);
  return count;
}

}  // namespace

InverseTables::InverseTables(const SmallSieve& sieve) {
  for (const SmallPrime& sp : sieve.primes) {
    if (sp.p >= inverse_limit) break;
    primes_.push_back(sp.p);
  }
  tabled_ = primes_.size();
  at_.assign(tabled_ + 1, 0);
  for (std::size_t i = 1; i < tabled_; ++i) at_[i + 1] = at_[i] + static_cast<std::uint32_t>(primes_[i]);
  inverses_.resize(at_[tabled_]);
}

std::pmr::vector<std::uint16_t> InverseTables::make(std::size_t piece,
                                                     std::pmr::memory_resource* memory) const {
  // Primes from 1 on: 2, at index 0, has no table.
  const std::size_t first = std::max<std::size_t>(piece * primes_per_piece, 1);
  const std::size_t last = std::min(piece * primes_per_piece + primes_per_piece, tabled_);
  std::pmr::vector<std::uint16_t> made(at_[last] - at_[first], 0, memory);
  for (std::size_t k = first; k < last; ++k) {
    // inv(i) = -(q / i) inv(q mod i) mod q.
    const auto q = static_cast<std::uint32_t>(primes_[k]);
    const LemireModulus mod(q);
    std::uint16_t* inverse = made.data() + (at_[k] - at_[first]);
    inverse[1] = 1;
    for (std::uint32_t i = 2; i < q; ++i) {
      const std::uint32_t quotient = q / i;
      const auto product = static_cast<std::uint32_t>(
          mod(std::uint64_t{quotient} * inverse[q - quotient * i]));
      inverse[i] = static_cast<std::uint16_t>(product == 0 ? 0 : q - product);
    }
  }
  return made;
}

void InverseTables::keep(std::size_t piece, std::span<const std::uint16_t> made) {
  const std::size_t first = std::max<std::size_t>(piece * primes_per_piece, 1);
  std::copy(made.begin(), made.end(), inverses_.begin() + at_[first]);
}

WalkLeaves make_walk_leaves(const Ranges& r, const std::vector<SmallPrime>& small,
                            const InverseTables& inverses, std::pmr::memory_resource* memory) {
  WalkLeaves w(memory);
  std::pmr::vector<std::size_t> index(memory);  // of each leaf among the small primes
  for (std::size_t i = 0; i < small.size(); ++i) {
    if (small[i].p != 2 && small[i].count(1) > 0) {
      w.odd.push_back(&small[i]);
      index.push_back(i);
    }
  }
  w.leaves.reserve(w.odd.size());
  for (std::size_t i = 0; i < w.odd.size(); ++i) {
    w.leaves.q[i] = static_cast<std::uint32_t>(w.odd[i]->p);
    w.leaves.w[i] = static_cast<std::uint32_t>(w.odd[i]->roots(1)[0]);
  }
  w.leaves.set_size(w.odd.size());
  w.below.assign(r.small + 2, 0);
  for (const SmallPrime* sp : w.odd) ++w.below[sp->p + 1];
  for (std::size_t v = 1; v < w.below.size(); ++v) w.below[v] += w.below[v - 1];
  for (; w.tabled < w.odd.size() && inverses.tabled(index[w.tabled]); ++w.tabled) {
    const auto q = static_cast<std::uint32_t>(w.odd[w.tabled]->p);
    w.inverse_at.push_back(inverses.at(index[w.tabled]));
    w.leaf_mod.emplace_back(q);
    w.prime_mod.emplace_back(q);
  }
  return w;
}

SmoothWalk::SmoothWalk(const Ranges& r, const WalkLeaves& leaves, const InverseTables& inverses,
                       Dispenser& pieces, std::pmr::memory_resource* memory)
    : r_(r),
      w_(leaves),
      inverses_(inverses.all().data()),
      share_(pieces),
      buffers_(depths, memory),
      prefix_(memory) {}

std::uint64_t SmoothWalk::run(const SmallPrime& two) {
  count_ = 0;
  std::uint64_t m = 1;
  for (std::size_t e = 0; e < two.powers() && m <= r_.x; ++e, m *= 2) {
    if (two.roots(e).empty()) break;
    if (m > r_.y && share_.mine()) count_ += count_window_roots(r_.d, m, two.roots(e));
    visit(m, two.roots(e), 0, 0);
  }
  return count_;
}

std::uint64_t SmoothWalk::count_small_leaves(std::span<const std::uint64_t> roots,
                                             std::uint64_t modulus, std::size_t first,
                                             std::size_t last) {
  std::pmr::vector<std::uint32_t>& m_inverse = prefix_.m_inverse;
  if (m_inverse.size() < last - first) m_inverse.resize(last - first);
  for (std::size_t k = first; k < last; ++k) {
    m_inverse[k - first] = inverses_[w_.inverse_at[k] + w_.leaf_mod[k](modulus)];
  }
  return tessal::count_small_leaves(r_.discriminant(), roots, modulus, w_.leaves.slice(first, last),
                                    m_inverse, prefix_);
}

void SmoothWalk::visit(std::uint64_t m, std::span<const std::uint64_t> roots, std::size_t first,
                       std::size_t depth) {
  const std::uint64_t modulus = 2 * m;
  for (std::size_t i = first; i < w_.odd.size(); ++i) {
    const SmallPrime& sp = *w_.odd[i];
    const std::uint64_t p = sp.p;
    if (m * p > r_.x) break;
    if (m * p * p > r_.x) {
      // Only m p itself is left for this and every larger prime: those above Y count.
      if (take(depth)) {
        const std::size_t first = std::max<std::size_t>(i, below(r_.y / m + 1));
        const std::size_t last = std::max(first, below(r_.x / m + 1));
        if (last <= w_.tabled && modulus < max_lane_modulus && last > first && !roots.empty()) {
          count_ += count_small_leaves(roots, modulus, first, last);
        } else {
          count_ +=
              count_leaves(r_.discriminant(), roots, modulus, w_.leaves.slice(first, last), prefix_);
        }
      }
      return;
    }
    std::uint64_t q = p;
    for (std::size_t e = 1; e < sp.powers() && m * q <= r_.x; ++e, q *= p) {
      if (sp.roots(e).empty()) break;
      const std::uint64_t c = m * q;
      if (i + 1 < w_.odd.size() && c * w_.odd[i + 1]->p <= r_.x) {
        // A product with room for another prime is at most X/3 < Y: not in the window.
        if (depth + 1 < shared_depths || take(depth)) {
          Roots& child = buffers_[depth];
          if (e == 1 && i < w_.tabled) {
            // M^-1 mod p from the table, and p's Barrett reciprocal kept: no division.
            const std::uint64_t inverse = inverses_[w_.inverse_at[i] + w_.leaf_mod[i](modulus)];
            combine_roots(roots, modulus, sp.roots(e), w_.prime_mod[i], inverse, child);
          } else {
            combine_roots(roots, modulus, sp.roots(e), q, child);
          }
          visit(c, child, i + 1, depth + 1);
        }
      } else if (c > r_.y && take(depth)) {
        count_ += count_leaf(r_.d, roots, modulus, sp.roots(e), q);
      }
    }
  }
}

}  // namespace tessal
