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

SmoothWalk::SmoothWalk(const Ranges& r, const std::vector<SmallPrime>& small, Dispenser& pieces)
    : r_(r), share_(pieces) {
  for (const SmallPrime& sp : small) {
    if (sp.p != 2 && sp.count(1) > 0) odd_.push_back(&sp);
  }
  leaves_.reserve(odd_.size());
  for (std::size_t i = 0; i < odd_.size(); ++i) {
    leaves_.q[i] = static_cast<std::uint32_t>(odd_[i]->p);
    leaves_.w[i] = static_cast<std::uint32_t>(odd_[i]->roots[1][0]);
  }
  leaves_.set_size(odd_.size());
  leaves_below_.assign(r.small + 2, 0);
  for (std::size_t i = 0; i < odd_.size(); ++i) ++leaves_below_[odd_[i]->p + 1];
  for (std::size_t v = 1; v < leaves_below_.size(); ++v) leaves_below_[v] += leaves_below_[v - 1];
  // The inverses modulo each small leaf q, by inv(i) = -(q / i) inv(q mod i) mod q.
  for (; tabled_ < odd_.size() && odd_[tabled_]->p < inverse_limit; ++tabled_) {
    const auto q = static_cast<std::uint32_t>(odd_[tabled_]->p);
    const LemireModulus mod(q);
    inverse_at_.push_back(static_cast<std::uint32_t>(inverses_.size()));
    leaf_mod_.push_back(mod);
    prime_mod_.emplace_back(q);
    const std::size_t at = inverses_.size();
    inverses_.resize(at + q, 0);
    inverses_[at + 1] = 1;
    for (std::uint32_t i = 2; i < q; ++i) {
      const std::uint32_t quotient = q / i;
      const auto product = static_cast<std::uint32_t>(
          mod(std::uint64_t{quotient} * inverses_[at + (q - quotient * i)]));
      inverses_[at + i] = static_cast<std::uint16_t>(product == 0 ? 0 : q - product);
    }
  }
}

std::uint64_t SmoothWalk::run(const SmallPrime& two) {
  count_ = 0;
  std::uint64_t m = 1;
  for (std::size_t e = 0; e < two.roots.size() && m <= r_.x; ++e, m *= 2) {
    if (two.roots[e].empty()) break;
    if (m > r_.y && share_.mine()) count_ += count_window_roots(r_.d, m, two.roots[e]);
    visit(m, two.roots[e], 0, 0);
  }
  return count_;
}

std::uint64_t SmoothWalk::count_small_leaves(std::span<const std::uint64_t> roots,
                                             std::uint64_t modulus, std::size_t first,
                                             std::size_t last) {
  std::vector<std::uint32_t>& m_inverse = prefix_.m_inverse;
  if (m_inverse.size() < last - first) m_inverse.resize(last - first);
  for (std::size_t k = first; k < last; ++k) {
    m_inverse[k - first] = inverses_[inverse_at_[k] + leaf_mod_[k](modulus)];
  }
  return tessal::count_small_leaves(r_.discriminant(), roots, modulus, leaves_.slice(first, last),
                                    m_inverse, prefix_);
}

void SmoothWalk::visit(std::uint64_t m, std::span<const std::uint64_t> roots, std::size_t first,
                       std::size_t depth) {
  const std::uint64_t modulus = 2 * m;
  for (std::size_t i = first; i < odd_.size(); ++i) {
    const SmallPrime& sp = *odd_[i];
    const std::uint64_t p = sp.p;
    if (m * p > r_.x) break;
    if (m * p * p > r_.x) {
      // Only m p itself is left for this and every larger prime: those above Y count.
      if (take(depth)) {
        const std::size_t first = std::max<std::size_t>(i, below(r_.y / m + 1));
        const std::size_t last = std::max(first, below(r_.x / m + 1));
        if (last <= tabled_ && modulus < max_lane_modulus && last > first && !roots.empty()) {
          count_ += count_small_leaves(roots, modulus, first, last);
        } else {
          count_ +=
              count_leaves(r_.discriminant(), roots, modulus, leaves_.slice(first, last), prefix_);
        }
      }
      return;
    }
    std::uint64_t q = p;
    for (std::size_t e = 1; e < sp.roots.size() && m * q <= r_.x; ++e, q *= p) {
      if (sp.roots[e].empty()) break;
      const std::uint64_t c = m * q;
      if (i + 1 < odd_.size() && c * odd_[i + 1]->p <= r_.x) {
        // A product with room for another prime is at most X/3 < Y: not in the window.
        if (depth + 1 < shared_depths || take(depth)) {
          Roots& child = buffers_[depth];
          if (e == 1 && i < tabled_) {
            // M^-1 mod p from the table, and p's Barrett reciprocal kept: no division.
            const std::uint64_t inverse = inverses_[inverse_at_[i] + leaf_mod_[i](modulus)];
            combine_roots(roots, modulus, sp.roots[e], prime_mod_[i], inverse, child);
          } else {
            combine_roots(roots, modulus, sp.roots[e], q, child);
          }
          visit(c, child, i + 1, depth + 1);
        }
      } else if (c > r_.y && take(depth)) {
        count_ += count_leaf(r_.d, roots, modulus, sp.roots[e], q);
      }
    }
  }
}

}  // namespace tessal
