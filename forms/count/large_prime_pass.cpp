// The pass over the primes up to X: each sieve segment's powers of -D in lanes give N(p)
// and, for the primes that have cofactors, the square roots of -D (Tonelli-Shanks finished in
// lanes where needed); the leaf counts then take each cofactor's run of primes.
#include "forms/count/large_prime_pass.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>

#include "forms/count/collect_leaves.h"
#include "forms/count/residue_powers.h"

namespace tessal {
namespace {

// The primes a sieve segment of window_odds odd numbers holds: pi(65536) = 6542 in the first,
// fewer in every later one the count reaches (the primes thin out), and 2, 3 and 5.
constexpr std::uint64_t segment_primes_most = 6542 + 16;

}  // namespace

LargePrimePass::LargePrimePass(const Ranges& r, const std::vector<SmallPrime>& small,
                               const NonResidues& non_residues, std::pmr::memory_resource* memory)
    : r_(r),
      small_(small),
      non_residues_(non_residues),
      segments_(r.x, PrimeReading::widest, memory),
      n_(memory),
      root_(memory),
      t_(memory),
      pending_primes_(memory),
      zs_(memory),
      rs_(memory),
      ts_(memory),
      square_roots_(memory),
      pending_(memory),
      sorted_(memory),
      leaves_(memory),
      prefix_(memory) {
  // Room for a segment's primes at once, so that no buffer grows (leaving its old memory
  // unused) later; a segment that holds more still gets its room.
  const std::size_t most = std::min<std::uint64_t>(r.x, segment_primes_most) + collect_slack;
  for (auto* v : {&n_, &root_, &t_, &pending_primes_, &zs_, &rs_, &ts_, &square_roots_}) {
    v->reserve(most);
  }
  pending_.reserve(most);
  sorted_.reserve(most);
  leaves_.reserve(most);
}

std::uint64_t LargePrimePass::run(std::uint64_t c, std::uint64_t run_end, PrimeSums::Chunk& sums,
                                  const CofactorRoots& cofactors) {
  m_ = &cofactors;
  segments_.seek(r_.starts[c], r_.starts[c + 1], r_.starts[run_end]);
  y_over_p_ = FallingQuotient(r_.y);
  x_over_p_ = FallingQuotient(r_.x);
  std::uint64_t count = 0;
  std::span<const std::uint32_t> primes;
  while (segments_.next(primes)) {
    // 2 and 3 come first, in the first segment only; their N(p) are in the small lists.
    std::size_t first = 0;
    for (; first < primes.size() && primes[first] < 5; ++first) {
      const std::uint32_t p = primes[first];
      const auto n = static_cast<std::uint32_t>(small_[first].count(1));
      sums.add(std::span<const std::uint32_t>(&p, 1), std::span<const std::uint32_t>(&n, 1));
    }
    find_roots(primes.subspan(first), sums);
    count += count_segment();
  }
  return count;
}

void LargePrimePass::warm_up() {
  segments_.seek(0, 1);
  std::span<const std::uint32_t> primes;
  segments_.next(primes);
}

void LargePrimePass::find_roots(std::span<const std::uint32_t> lanes, PrimeSums::Chunk& sums) {
  const std::size_t n = lanes.size();
  n_.resize(n);
  root_.resize(n);
  t_.resize(n);
  residue_powers(r_.d, lanes, {n_, root_, t_});
  sums.add(lanes, std::span<const std::uint32_t>(n_));

  // Each prime with a cofactor and a root becomes a leaf (r = 0 where a = 0); one whose root
  // needs Tonelli-Shanks (t != 1, so n = 2) waits with its lane and its leaf. Whether p has a
  // cofactor m (with roots) for m p in the window only changes where Y / p or X / p does, so
  // it is decided once for each run of primes between those points.
  assert(n < std::size_t{1} << 29);
  static_assert(collect_slack <= Leaves::padding);
  leaves_.reserve(n);
  pending_.resize(n + collect_slack);
  LeafLists lists{leaves_.q.data(), leaves_.w.data(), pending_.data()};
  {
    static const CollectLeaves collect = pick_collect_leaves();
    const SegmentPowers powers{lanes.data(), n_.data(), root_.data(), t_.data()};
    for (std::size_t i = 0; i < n;) {
      const std::uint32_t p = lanes[i];
      const bool cofactor = m_->any_between(y_over_p_.at(p) + 1, x_over_p_.at(p)) & (p > r_.small);
      const std::uint64_t last = std::min(y_over_p_.limit(), x_over_p_.limit());
      // The run ends at the first prime above `last`, found by one search.
      const auto end = static_cast<std::size_t>(
          std::upper_bound(lanes.begin() + static_cast<std::ptrdiff_t>(i), lanes.end(), last) -
          lanes.begin());
      std::size_t j = end;
      if (cofactor) collect(powers, i, end, lists);
      // p > small changes inside a run only where the run starts below it.
      if (p <= r_.small && j > i + 1) j = i + 1;
      i = j;
    }
  }
  const std::size_t kept = lists.leaves, waiting = lists.waiting_count;
  leaves_.set_size(kept);
  // In order of k (p - 1 = 2^k q), so that the lanes of a block take about as many steps
  // of Tonelli-Shanks as each other: a block runs them all to its largest k.
  // The count goes by four streams (j mod 4), each with counters of its own: a counter
  // bumped by the entry just before waits for that store.
  constexpr std::size_t streams = 4;
  std::array<std::array<std::uint32_t, 32>, streams> by_k{};
  for (std::size_t j = 0; j < waiting; ++j) ++by_k[j % streams][Waiting::k(pending_[j])];
  std::uint32_t start = 0;
  for (std::size_t k = 0; k < 32; ++k) {
    for (std::size_t c = 0; c < streams; ++c) {
      const std::uint32_t count = by_k[c][k];
      by_k[c][k] = start;
      start += count;
    }
  }
  sorted_.resize(waiting);
  for (std::size_t j = 0; j < waiting; ++j) {
    const std::uint64_t entry = pending_[j];
    sorted_[by_k[j % streams][Waiting::k(entry)]++] = entry;
  }
  const std::size_t roots = waiting;
  pending_primes_.resize(roots);
  zs_.resize(roots);
  rs_.resize(roots);
  ts_.resize(roots);
  for (std::size_t j = 0; j < roots; ++j) {
    const std::uint32_t i = Waiting::lane(sorted_[j]);
    const std::uint32_t p = lanes[i];
    pending_primes_[j] = p;
    zs_[j] = static_cast<std::uint32_t>(non_residues_.find(p));
    rs_[j] = root_[i];
    ts_[j] = t_[i];
  }
  square_roots_.resize(roots);
  square_roots(zs_, rs_, ts_, pending_primes_, square_roots_);
  for (std::size_t j = 0; j < roots; ++j) leaves_.w[Waiting::leaf(sorted_[j])] = square_roots_[j];
}

std::uint64_t LargePrimePass::count_segment() {
  const std::size_t n = leaves_.size();
  if (n == 0) return 0;
  std::uint64_t count = 0;
  const std::uint64_t first = leaves_.q[0], last = leaves_.q[n - 1];
  const std::uint64_t m_hi = std::min(r_.m_max, r_.x / first);
  for (std::uint64_t m = m_->next_from(r_.y / last + 1); m <= m_hi; m = m_->next_from(m + 1)) {
    count += count_leaves(r_.discriminant(), m_->of(m), 2 * m,
                          leaves_.between(r_.y / m + 1, r_.x / m + 1), prefix_);
  }
  return count;
}

}  // namespace tessal
