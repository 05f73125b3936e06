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
#include <array>
#include <atomic>
#include <bit>
#include <cassert>
#include <cfenv>
#include <cstdlib>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "arithmetic/factorize.h"
#include "arithmetic/isqrt.h"
#include "forms/count/modular.h"
#include "forms/count/leaf_count.h"
#include "forms/count/prime_segments.h"
#include "forms/count/residue_powers.h"
#include "forms/count/team.h"

#if defined(__x86_64__) && defined(__GNUC__) && !defined(TESSAL_NO_DISPATCH)
#define TESSAL_DISPATCH 1
#endif

namespace tessal {
namespace {

using Roots = std::vector<std::uint64_t>;

// ---- the ranges of a ----

// The chunks of `windows_per_chunk` sieve windows that the odd numbers up to x fill.
std::uint64_t whole_chunks(std::uint64_t x, std::uint64_t windows_per_chunk) {
  const std::uint64_t size = windows_per_chunk * PrimeSegments::window_odds;
  return (PrimeSegments::odd_count(x) + size - 1) / size;
}

struct Ranges {
  std::uint64_t d;
  std::uint64_t root;   // isqrt(D)
  std::uint64_t y;      // the largest a with 4a^2 <= D: every root counts up to here
  std::uint64_t x;      // the largest a with 3a^2 <= D: no reduced form has a larger a
  std::uint64_t small;  // primes up to here are small: max(isqrt(x), 3)
  std::uint64_t m_max;  // the largest cofactor m of a = m p in the window with p large
  // The primes up to X are sieved in chunks, one thread a chunk at a time: chunk c holds the
  // odd numbers 2j + 1 with starts[c] <= j < starts[c + 1]. The chunks have `windows_per_chunk`
  // sieve windows, but the first of that size is cut in 32: a prime just above `small` has
  // cofactors all the way to m_max, so the first chunk holds far more forms than any other.
  std::vector<std::uint64_t> starts;
  std::uint64_t chunks;
  std::uint64_t full_chunks;  // the chunks there would be without the cuts: the most threads

  Ranges(std::uint64_t d_, std::uint64_t windows_per_chunk)
      : d(d_),
        root(isqrt(d_)),
        y(root / 2),
        x(isqrt(d_ / 3)),
        small(std::max<std::uint64_t>(isqrt(x), 3)),
        m_max(x / (small + 1)) {
    const std::uint64_t odds = PrimeSegments::odd_count(x);
    const std::uint64_t size = windows_per_chunk * PrimeSegments::window_odds;
    const std::uint64_t first_size = std::max<std::uint64_t>(size / 32, 1);
    for (std::uint64_t j = 0; j < odds; j += j < size ? first_size : size) starts.push_back(j);
    chunks = starts.size();
    starts.push_back(odds);
    full_chunks = whole_chunks(x, windows_per_chunk);
  }

  Discriminant discriminant() const { return {d, root}; }

  // The largest integer of chunk c.
  std::uint64_t chunk_end(std::uint64_t c) const { return std::min(2 * starts[c + 1], x); }
};

// ---- sharing the work ----

// Hands out numbered pieces of work, `block` at a time, to whichever member asks first.
// The counter has a cache line of its own: a line it shared with data every member reads
// would be taken from all of them at each take().
class Dispenser {
 public:
  explicit Dispenser(std::uint64_t block) : block_(block) {}
  std::uint64_t take() { return next_.fetch_add(block_, std::memory_order_relaxed); }
  std::uint64_t block() const { return block_; }

 private:
  alignas(64) std::atomic<std::uint64_t> next_{0};
  alignas(64) std::uint64_t block_;
};

// The pieces of a walk that every member makes in the same order: each member numbers the
// pieces it passes and does those in the blocks it took. A member takes its next block the
// moment it passes the end of the last, so no block is skipped and none is done twice.
class WalkShare {
 public:
  explicit WalkShare(Dispenser& dispenser)
      : dispenser_(dispenser), block_(dispenser.block()), first_(dispenser.take()) {}
  // Called once per piece, in walk order: whether this member does it.
  bool mine() {
    const std::uint64_t piece = passed_++;
    if (piece == first_ + block_) first_ = dispenser_.take();
    return piece >= first_ && piece < first_ + block_;
  }

 private:
  Dispenser& dispenser_;
  std::uint64_t block_;
  std::uint64_t first_;
  std::uint64_t passed_ = 0;
};

// ---- the roots for small primes and small cofactors ----

// The roots of x^2 = -D for every power p^e <= X of one small prime, e = 0, 1, ...: modulo
// p^e for odd p, modulo 2^(e+1) (squares taken mod 2^(e+2)) for p = 2. The list ends at the
// first power without roots: every higher power has none either.
struct SmallPrime {
  std::uint64_t p;
  std::vector<Roots> roots;

  std::uint64_t count(std::size_t e) const { return e < roots.size() ? roots[e].size() : 0; }
};

// The small primes without their roots yet, and for every n up to the small bound the index
// of its least prime factor in that list.
struct SmallSieve {
  std::vector<SmallPrime> primes;
  std::vector<std::uint32_t> least_factor;
};

SmallSieve sieve_small_primes(const Ranges& r) {
  SmallSieve sieve;
  sieve.least_factor.assign(r.small + 1, 0);
  std::vector<bool> composite(r.small + 1);
  for (std::uint64_t p = 2; p <= r.small; ++p) {
    if (composite[p]) continue;
    const auto index = static_cast<std::uint32_t>(sieve.primes.size());
    sieve.least_factor[p] = index;
    for (std::uint64_t j = p * p; j <= r.small; j += p) {
      if (!composite[j]) sieve.least_factor[j] = index;
      composite[j] = true;
    }
    sieve.primes.push_back({p, {}});
  }
  return sieve;
}

// The roots of one small prime's powers up to X.
void find_small_roots(const Ranges& r, SmallPrime& sp) {
  const std::uint64_t p = sp.p;
  // e = 0: modulo 1 the one root 0; for p = 2 the root D mod 2 of x^2 = -D mod 4.
  sp.roots.assign(1, p == 2 ? lift_roots(r.d, 2, 0, {}) : Roots{0});
  std::uint64_t q = p;
  for (std::uint64_t e = 1; q <= r.x; ++e, q *= p) {
    sp.roots.push_back(lift_roots(r.d, p, e, sp.roots.back()));
    if (sp.roots.back().empty()) break;
  }
}

// The roots b mod 2m of b^2 = -D (mod 4m) for every m <= m_max, end to end.
struct CofactorRoots {
  std::vector<std::uint32_t> start;  // roots of m at [start[m], start[m + 1])
  Roots roots;
  std::vector<std::uint32_t> next;  // next[m]: the least m' >= m with roots (m_max + 1: none)
  std::vector<std::uint32_t> below;  // below[m]: how many m' < m have roots

  std::span<const std::uint64_t> of(std::uint64_t m) const {
    return {roots.data() + start[m], roots.data() + start[m + 1]};
  }
  std::uint64_t next_from(std::uint64_t m) const {
    return m < next.size() ? next[m] : next.size();
  }
  bool any_between(std::uint64_t lo, std::uint64_t hi) const {
    hi = std::min<std::uint64_t>(hi + 1, below.size() - 1);
    return below[hi] > below[std::min(lo, hi)];
  }
};

// The roots of every m in [first, last], end to end, with their starts as offsets into the
// block; m is split by its least prime factors.
struct CofactorBlock {
  std::vector<std::uint32_t> start;
  Roots roots;
};

CofactorBlock cofactor_block(const SmallSieve& sieve, std::uint64_t first, std::uint64_t last) {
  const std::vector<SmallPrime>& primes = sieve.primes;
  CofactorBlock block;
  Roots merged, next;
  for (std::uint64_t m = first; m <= last; ++m) {
    block.start.push_back(static_cast<std::uint32_t>(block.roots.size()));
    const auto twos = static_cast<std::size_t>(std::countr_zero(m));
    std::uint64_t rest = m >> twos;
    merged = primes[0].count(twos) > 0 ? primes[0].roots[twos] : Roots{};
    std::uint64_t modulus = std::uint64_t{2} << twos;
    while (rest > 1 && !merged.empty()) {
      const SmallPrime& sp = primes[sieve.least_factor[rest]];
      std::size_t e = 0;
      std::uint64_t q = 1;
      while (rest % sp.p == 0) {
        rest /= sp.p;
        q *= sp.p;
        ++e;
      }
      if (sp.count(e) == 0) {
        merged.clear();
        break;
      }
      combine_roots(merged, modulus, sp.roots[e], q, next);
      merged.swap(next);
      modulus *= q;
    }
    block.roots.insert(block.roots.end(), merged.begin(), merged.end());
  }
  return block;
}

// The table from its blocks, in order of m.
CofactorRoots join_cofactor_blocks(const Ranges& r, const std::vector<CofactorBlock>& blocks) {
  CofactorRoots table;
  table.start.assign(r.m_max + 2, 0);
  std::uint64_t m = 1;
  for (const CofactorBlock& block : blocks) {
    const auto offset = static_cast<std::uint32_t>(table.roots.size());
    for (const std::uint32_t start : block.start) table.start[m++] = offset + start;
    table.roots.insert(table.roots.end(), block.roots.begin(), block.roots.end());
  }
  assert(m == r.m_max + 1);
  table.start[r.m_max + 1] = static_cast<std::uint32_t>(table.roots.size());
  table.next.assign(r.m_max + 2, static_cast<std::uint32_t>(r.m_max + 1));
  table.below.assign(r.m_max + 2, 0);
  for (std::uint64_t n = r.m_max; n >= 1; --n) {
    const bool has = table.start[n + 1] > table.start[n];
    table.next[n] = has ? static_cast<std::uint32_t>(n) : table.next[n + 1];
  }
  for (std::uint64_t n = 1; n <= r.m_max; ++n) {
    table.below[n + 1] = table.below[n] + (table.start[n + 1] > table.start[n]);
  }
  return table;
}

// ---- a <= Y: the sum of N(a) ----

// G(v), the sum of N(p) over the primes p <= v, at every v = floor(Y / k). Each chunk of the
// prime range is filled by one thread, which sees its primes in increasing order and records
// its own partial sums at the points inside the chunk; merge() then adds the totals of the
// chunks before.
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
    void add(std::span<const std::uint32_t> primes, std::span<const std::uint32_t> n) {
      const std::size_t count = primes.size();
      for (std::size_t i = 0; i < count;) {
        while (primes[i] > next_point_) advance();
        // The primes up to the next point, found by one search and summed in one run.
        const auto end = static_cast<std::size_t>(
            std::upper_bound(primes.begin() + static_cast<std::ptrdiff_t>(i), primes.end(),
                             next_point_) -
            primes.begin());
        std::uint64_t sum = sum_;
        for (; i < end; ++i) sum += n[i];
        sum_ = sum;
      }
    }
    // Records the points after the last prime, and the chunk's total.
    void finish() {
      while (next_ < end_) advance();
      sums_.totals_[chunk_] = sum_;
    }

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
  void merge(const Ranges& r) {
    std::uint64_t before = 0, i = 0;
    for (std::uint64_t c = 0; c < totals_.size(); ++c) {
      const std::uint64_t end = first_point_from(r.chunk_end(c) + 1);
      for (; i < end; ++i) sums_[i] += before;
      before += totals_[c];
    }
  }

  // requires v = floor(Y / k) for some k, or 1 <= v <= isqrt(Y)
  std::uint64_t operator()(std::uint64_t v) const {
    return sums_[v <= root_ ? v - 1 : root_ + large_count_ - y_ / v];
  }

 private:
  // The points ascending: 1, 2, ..., isqrt(Y), then Y / k for k = large_count_, ..., 1.
  std::uint64_t points() const { return root_ + large_count_; }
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

// The sum of N(a) over 2 <= a <= n whose prime factors all exceed `after`, n = floor(Y / k):
// the primes in (after, n] from the prime sums, then each small prime power times the sum
// for the cofactor (Min_25's second phase).
std::uint64_t sum_above(const PrimeSums& g, const std::vector<const SmallPrime*>& primes,
                        std::uint64_t n, std::size_t first, std::uint64_t after) {
  if (n <= after) return 0;
  std::uint64_t sum = g(n) - g(after);
  for (std::size_t i = first; i < primes.size(); ++i) {
    const SmallPrime& sp = *primes[i];
    const std::uint64_t p = sp.p;
    if (p * p > n) break;
    std::uint64_t q = p;
    for (std::size_t e = 1; q * p <= n && sp.count(e) > 0; ++e, q *= p) {
      sum += sp.count(e) * sum_above(g, primes, n / q, i + 1, p) + sp.count(e + 1);
    }
  }
  return sum;
}

// ---- testing the roots of a in the window ----

// The forms from the roots x mod 2a of one a in (Y, X]: b is x or x - 2a, whichever lies in
// (-a, a]; the form counts when c >= a, that is b^2 + D >= 4a^2, and on c = a only for b >= 0.
// The tests are written without short circuits: their outcome is a coin toss per root, and a
// branch on it would be mispredicted half the time.
std::uint64_t count_window_roots(std::uint64_t d, std::uint64_t a,
                                 std::span<const std::uint64_t> roots) {
  const auto t = static_cast<std::int64_t>(4 * a * a - d);  // > 0 in the window
  const auto sa = static_cast<std::int64_t>(a);
  std::uint64_t count = 0;
  for (const std::uint64_t x : roots) {
    const auto sx = static_cast<std::int64_t>(x);
    const std::int64_t b = sx <= sa ? sx : sx - 2 * sa;
    count += (b * b > t) | ((b * b == t) & (b >= 0));
  }
  return count;
}

// ---- the window: a with a large prime factor ----

// Some quadratic non-residue modulo a prime p = 1 mod 4, by reciprocity: for an odd prime z,
// (z/p) = (p mod z / z), read from a table of the squares modulo z. Which of 3, 5, 7 and 11
// comes first is read at once from p mod 1155 = 3 * 5 * 7 * 11: one load in place of a test
// a prime, each a coin toss that a branch on it would mispredict half the time. Only one p
// in 16 has all four for residues and tests on from 13.
class NonResidues {
 public:
  NonResidues() {
    for (std::uint64_t z = 3; z < limit; z += 2) {
      bool prime = true;
      for (std::uint64_t f = 3; f * f <= z; f += 2) prime = prime && z % f != 0;
      if (!prime) continue;
      Entry entry{LemireModulus(z), {}};
      for (std::uint64_t i = 1; i < z; ++i) entry.squares[i * i % z] = true;
      table_.push_back(entry);
    }
    for (std::uint64_t r = 0; r < first_modulus; ++r) {
      first_[r] = 0;
      for (std::size_t i = first_primes; i-- > 0;) {
        const Entry& e = table_[i];
        // r = 0 mod z only for p = z itself, where z is no non-residue.
        const std::uint64_t residue = r % e.z.modulus();
        if (residue != 0 && !e.squares[residue]) {
          first_[r] = static_cast<std::uint8_t>(e.z.modulus());
        }
      }
    }
  }

  std::uint64_t find(std::uint64_t p) const {
    if (p % 8 == 5) return 2;
    if (const std::uint8_t z = first_[first_mod_(p)]; z != 0) return z;
    for (std::size_t i = first_primes; i < table_.size(); ++i) {
      const Entry& e = table_[i];
      if (!e.squares[e.z(p)]) return e.z.modulus();
    }
    return least_nonresidue(p);
  }

 private:
  static constexpr std::uint64_t limit = 128;
  static constexpr std::size_t first_primes = 4;          // 3, 5, 7, 11
  static constexpr std::uint64_t first_modulus = 1155;  // their product
  struct Entry {
    LemireModulus z;  // p < 2^32
    std::array<bool, limit> squares;
  };
  std::vector<Entry> table_;
  LemireModulus first_mod_{first_modulus};
  std::array<std::uint8_t, first_modulus> first_;  // the first non-residue of the four, or 0
};

// floor(n / p) for p that only grow, with a division only where the quotient changes.
class FallingQuotient {
 public:
  explicit FallingQuotient(std::uint64_t n) : n_(n) {}
  std::uint64_t at(std::uint64_t p) {
    if (p > limit_) {
      q_ = n_ / p;
      limit_ = q_ == 0 ? ~std::uint64_t{0} : n_ / q_;
    }
    return q_;
  }
  // The largest p with the quotient of the last at().
  std::uint64_t limit() const { return limit_; }

 private:
  std::uint64_t n_, q_ = 0, limit_ = 0;  // q_ = floor(n / p) for every p <= limit_
};

// The j in [first, end) with n[j] != 0, written in order from `out`; returns how many. Up
// to keep_slack values past them may be written too.
constexpr std::size_t keep_slack = 16;
using KeepIndices = std::size_t (*)(const std::uint32_t* n, std::size_t first, std::size_t end,
                                    std::uint32_t* out);

std::size_t keep_indices(const std::uint32_t* n, std::size_t first, std::size_t end,
                         std::uint32_t* out) {
  std::size_t kept = 0;
  for (std::size_t j = first; j < end; ++j) {
    out[kept] = static_cast<std::uint32_t>(j);
    kept += n[j] != 0;
  }
  return kept;
}

#if defined(TESSAL_DISPATCH)
// Sixteen at a time: the indices compressed in a register (a compressing store to memory is
// slow on some processors) and stored whole.
__attribute__((target("avx512f,popcnt"))) std::size_t keep_indices_avx512(
    const std::uint32_t* n, std::size_t first, std::size_t end, std::uint32_t* out) {
  const __m512i all = _mm512_set1_epi32(-1);
  const __m512i sixteen = _mm512_set1_epi32(16);
  __m512i index = _mm512_add_epi32(_mm512_set1_epi32(static_cast<int>(first)),
                                   _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12,
                                                     13, 14, 15));
  std::size_t kept = 0, j = first;
  for (; j + 16 <= end; j += 16) {
    const __mmask16 has = _mm512_test_epi32_mask(_mm512_loadu_si512(n + j), all);
    _mm512_storeu_si512(out + kept, _mm512_maskz_compress_epi32(has, index));
    kept += static_cast<std::size_t>(_mm_popcnt_u32(has));
    index = _mm512_add_epi32(index, sixteen);
  }
  if (j < end) {
    const auto live = static_cast<__mmask16>((1u << (end - j)) - 1);
    const __m512i tail = _mm512_maskz_loadu_epi32(live, n + j);
    const __mmask16 has = _mm512_mask_test_epi32_mask(live, tail, all);
    _mm512_storeu_si512(out + kept, _mm512_maskz_compress_epi32(has, index));
    kept += static_cast<std::size_t>(_mm_popcnt_u32(has));
  }
  return kept;
}
#endif

KeepIndices pick_keep_indices() {
#if defined(TESSAL_DISPATCH)
  if (lane_width() == 8 && __builtin_cpu_supports("popcnt")) return keep_indices_avx512;
#endif
  return keep_indices;
}

// A prime waiting for Tonelli-Shanks in one word: its k (p - 1 = 2^k q), its place among
// the leaves and its lane, each below 2^29 (a segment holds at most 2^15 odd numbers).
struct Waiting {
  static std::uint64_t entry(int k, std::uint64_t leaf, std::uint64_t lane) {
    return std::uint64_t(k) << 58 | leaf << 29 | lane;
  }
  static std::size_t k(std::uint64_t e) { return e >> 58; }
  static std::size_t leaf(std::uint64_t e) { return e >> 29 & ((1u << 29) - 1); }
  static std::uint32_t lane(std::uint64_t e) { return e & ((1u << 29) - 1); }
};

// Streams the primes up to X: reports N(p) for the prime sums, and counts the forms for
// every a = m p in the window with p large (so m < p and m <= m_max).
class LargePrimePass {
 public:
  LargePrimePass(const Ranges& r, const std::vector<SmallPrime>& small, const CofactorRoots& m)
      : r_(r), small_(small), m_(m), segments_(r.x) {}

  // Calls add(primes, N(p) of each) for the primes of chunk c, a run at a time in increasing
  // order; returns the forms.
  template <typename AddPrime>
  std::uint64_t run(std::uint64_t c, AddPrime&& add) {
    segments_.seek(r_.starts[c], r_.starts[c + 1]);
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
        add(std::span<const std::uint32_t>(&p, 1), std::span<const std::uint32_t>(&n, 1));
      }
      find_roots(primes.subspan(first), add);
      count += count_segment();
    }
    return count;
  }

 private:
  // Step 1: the powers of -D modulo every prime from 5 on give N(p) and, where t = 1, the
  // square root r. Step 2: Tonelli-Shanks for the other large primes that have cofactors,
  // in lanes again from z^q (z a non-residue). Leaves `leaves_` in increasing order of q.
  template <typename AddPrime>
  void find_roots(std::span<const std::uint32_t> lanes, AddPrime&& add) {
    const std::size_t n = lanes.size();
    a_.resize(n);
    root_.resize(n);
    t_.resize(n);
    euler_.resize(n);
    residue_powers(r_.d, lanes, {a_, root_, t_, euler_});

    // The residue symbol is a coin toss from prime to prime, so the lists are filled
    // without branching on it: each slot is written, and kept or overwritten. The loops work
    // on local copies, which the compiler keeps in registers across the stores.
    n_.resize(n);
    {
      const std::uint32_t *a = a_.data(), *euler = euler_.data();
      std::uint32_t* np = n_.data();
      for (std::size_t i = 0; i < n; ++i) np[i] = (a[i] == 0) + 2 * (euler[i] == 1);
    }
    add(lanes, std::span<const std::uint32_t>(n_));
    // Whether p has a cofactor m (with roots) for m p in the window only changes where Y / p
    // or X / p does, so it is decided once for each run of primes between those points.
    wanted_.resize(n + keep_slack);
    std::size_t kept = 0;
    {
      static const KeepIndices keep = pick_keep_indices();
      const std::uint32_t* np = n_.data();
      std::uint32_t* wanted = wanted_.data();
      for (std::size_t i = 0; i < n;) {
        const std::uint32_t p = lanes[i];
        const bool cofactor = m_.any_between(y_over_p_.at(p) + 1, x_over_p_.at(p)) & (p > r_.small);
        const std::uint64_t last = std::min(y_over_p_.limit(), x_over_p_.limit());
        // The run ends at the first prime above `last`, found by one search.
        const auto end = static_cast<std::size_t>(
            std::upper_bound(lanes.begin() + static_cast<std::ptrdiff_t>(i), lanes.end(), last) -
            lanes.begin());
        std::size_t j = end;
        if (cofactor) kept += keep(np, i, end, wanted + kept);
        // p > small changes inside a run only where the run starts below it.
        if (p <= r_.small && j > i + 1) j = i + 1;
        i = j;
      }
    }
    // Each wanted prime becomes a leaf (r = 0 where a = 0); one whose root needs
    // Tonelli-Shanks (t != 1, so euler = 1 and a != 0) waits with its lane and its leaf.
    assert(n < std::size_t{1} << 29);
    leaves_.reserve(kept);
    pending_.resize(kept);
    std::size_t waiting = 0;
    {
      const std::uint32_t *wanted = wanted_.data(), *root = root_.data(), *t = t_.data(),
                          *euler = euler_.data();
      std::uint32_t *leaf_q = leaves_.q.data(), *leaf_w = leaves_.w.data();
      std::uint64_t* pending = pending_.data();
      for (std::size_t j = 0; j < kept; ++j) {
        const std::uint32_t i = wanted[j];
        const std::uint32_t p = lanes[i];
        leaf_q[j] = p;
        leaf_w[j] = root[i];
        pending[waiting] = Waiting::entry(std::countr_zero(p - 1), j, i);
        waiting += (euler[i] == 1) & (t[i] != 1);
      }
    }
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

  // Step 3: for each cofactor m the primes q with m q in (Y, X] are a run of `leaves_`.
  std::uint64_t count_segment() {
    const std::size_t n = leaves_.size();
    if (n == 0) return 0;
    std::uint64_t count = 0;
    const std::uint64_t first = leaves_.q[0], last = leaves_.q[n - 1];
    const std::uint64_t m_hi = std::min(r_.m_max, r_.x / first);
    for (std::uint64_t m = m_.next_from(r_.y / last + 1); m <= m_hi; m = m_.next_from(m + 1)) {
      count += count_leaves(r_.discriminant(), m_.of(m), 2 * m, leaves_.between(r_.y / m + 1, r_.x / m + 1),
                            prefix_);
    }
    return count;
  }

  const Ranges& r_;
  const std::vector<SmallPrime>& small_;
  const CofactorRoots& m_;
  PrimeSegments segments_;
  NonResidues non_residues_;
  FallingQuotient y_over_p_{r_.y}, x_over_p_{r_.x};
  // Per segment, reused: the lane inputs and outputs, the roots to finish.
  std::vector<std::uint32_t> a_, root_, t_, euler_, n_;
  std::vector<std::uint32_t> pending_primes_, zs_, rs_, ts_, square_roots_;
  std::vector<std::uint32_t> wanted_;
  std::vector<std::uint64_t> pending_, sorted_;  // Waiting::entry
  Leaves leaves_;
  LeafScratch prefix_;
};

// ---- the window: a with only small prime factors ----

// Walks the products m of small prime powers, primes ascending, that can still reach the
// window, carrying the roots of m; counts the forms of each product in (Y, X].
class SmoothWalk {
 public:
  SmoothWalk(const Ranges& r, const std::vector<SmallPrime>& small, Dispenser& pieces)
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

  std::uint64_t run(const SmallPrime& two) {
    count_ = 0;
    std::uint64_t m = 1;
    for (std::size_t e = 0; e < two.roots.size() && m <= r_.x; ++e, m *= 2) {
      if (two.roots[e].empty()) break;
      if (m > r_.y && share_.mine()) count_ += count_window_roots(r_.d, m, two.roots[e]);
      visit(m, two.roots[e], 0, 0);
    }
    return count_;
  }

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
                                   std::size_t first, std::size_t last) {
    std::vector<std::uint32_t>& m_inverse = prefix_.m_inverse;
    if (m_inverse.size() < last - first) m_inverse.resize(last - first);
    for (std::size_t k = first; k < last; ++k) {
      m_inverse[k - first] = inverses_[inverse_at_[k] + leaf_mod_[k](modulus)];
    }
    return tessal::count_small_leaves(r_.discriminant(), roots, modulus, leaves_.slice(first, last),
                                      m_inverse, prefix_);
  }

  void visit(std::uint64_t m, std::span<const std::uint64_t> roots, std::size_t first,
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
            count_ += count_leaves(r_.discriminant(), roots, modulus, leaves_.slice(first, last), prefix_);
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
      count += large.run(c, [&](std::span<const std::uint32_t> primes,
                                std::span<const std::uint32_t> n) { chunk.add(primes, n); });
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
