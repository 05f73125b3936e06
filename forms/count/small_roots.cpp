// The small primes up to max(isqrt(X), 3) by a plain sieve that keeps each n's least prime
// factor, the roots of -D modulo their powers lifted one power at a time, and the cofactor
// table: each m split by its least prime factors and its roots merged across them.
#include "forms/count/small_roots.h"

#include <bit>
#include <cassert>

#include "forms/count/modular.h"

namespace tessal {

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
    sieve.primes.emplace_back(p);
  }
  return sieve;
}

SmallRootsRun find_small_roots(const Ranges& r, std::span<const SmallPrime> primes,
                               std::pmr::memory_resource* memory) {
  SmallRootsRun run(memory);
  // Most primes have the two lists e = 0, 1 and one more with roots; the vectors grow past
  // that only for a prime that divides D or one of the smallest.
  run.starts.reserve(5 * primes.size());
  run.roots.reserve(6 * primes.size());
  Roots next(memory);
  for (const SmallPrime& sp : primes) {
    const std::uint64_t p = sp.p;
    const std::size_t lists_at = run.starts.size();
    run.starts.push_back(0);
    run.starts.push_back(static_cast<std::uint32_t>(run.roots.size()));
    // e = 0: modulo 1 the one root 0; for p = 2 the root D mod 2 of x^2 = -D mod 4.
    if (p == 2) {
      lift_roots(r.d, 2, 0, {}, next);
    } else {
      next.assign(1, 0);
    }
    std::uint32_t lists = 0;
    std::uint64_t q = 1;
    for (std::uint64_t e = 0;; ++e, q *= p) {
      if (e > 0) {
        const std::uint32_t* last = run.starts.data() + run.starts.size() - 2;
        lift_roots(r.d, p, e, {run.roots.data() + last[0], run.roots.data() + last[1]}, next);
      }
      run.roots.insert(run.roots.end(), next.begin(), next.end());
      run.starts.push_back(static_cast<std::uint32_t>(run.roots.size()));
      ++lists;
      if (next.empty() || q > r.x / p) break;  // the next power is above X
    }
    run.starts[lists_at] = lists;
  }
  return run;
}

void attach_small_roots(std::span<SmallPrime> primes, const SmallRootsRun& run) {
  const std::uint32_t* at = run.starts.data();
  for (SmallPrime& sp : primes) {
    const std::uint32_t lists = *at++;
    sp.attach(run.roots.data(), at, lists);
    at += lists + 1;
  }
}

CofactorBlock cofactor_block(const SmallSieve& sieve, std::uint64_t first, std::uint64_t last,
                             std::pmr::memory_resource* memory) {
  const std::vector<SmallPrime>& primes = sieve.primes;
  CofactorBlock block(memory);
  block.start.reserve(last - first + 1);
  Roots merged(memory), next(memory);
  for (std::uint64_t m = first; m <= last; ++m) {
    block.start.push_back(static_cast<std::uint32_t>(block.roots.size()));
    const auto twos = static_cast<std::size_t>(std::countr_zero(m));
    std::uint64_t rest = m >> twos;
    const std::span<const std::uint64_t> two_roots = primes[0].roots(twos);
    merged.assign(two_roots.begin(), two_roots.end());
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
      combine_roots(merged, modulus, sp.roots(e), q, next);
      merged.swap(next);
      modulus *= q;
    }
    block.roots.insert(block.roots.end(), merged.begin(), merged.end());
  }
  return block;
}

CofactorRoots join_cofactor_blocks(const Ranges& r,
                                   const std::vector<std::optional<CofactorBlock>>& blocks,
                                   std::pmr::memory_resource* memory) {
  CofactorRoots table(memory);
  table.start.assign(r.m_max + 2, 0);
  std::size_t all_roots = 0;
  for (const std::optional<CofactorBlock>& block : blocks) all_roots += block->roots.size();
  table.roots.reserve(all_roots);
  std::uint64_t m = 1;
  for (const std::optional<CofactorBlock>& made : blocks) {
    const CofactorBlock& block = *made;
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

}  // namespace tessal
