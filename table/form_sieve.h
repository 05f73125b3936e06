// The reduced-form sieve: the count of reduced forms for every D of a window at once, for
// the tables of class numbers. Cheaper per D than a count of its own while D is small (the
// work per D grows like sqrt(D), with a small constant); the single-D count wins above.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>
#include <vector>

namespace tessal {

// The sieve's counts are exact for D up to here (2^40): every count fits 32 bits, and the
// work per D is far past the single-D count's long before.
constexpr std::uint64_t form_sieve_max_d = std::uint64_t{1} << 40;

// The counts of one thread's sieve: its block arrays, kept from window to window.
class FormSieve {
 public:
  // Writes into counts[D - first], for every D in [first, last] for which -D is a fundamental
  // discriminant, the number of reduced forms of discriminant -D (its class number). The
  // other entries are left unspecified: forms that only discriminants -4m with m = 0 or
  // 3 mod 4 have are skipped. Returns false, with the counts unfinished, when `stop` was
  // seen set.
  // requires 1 <= first <= last <= form_sieve_max_d, counts.size() == last - first + 1
  bool count(std::uint64_t first, std::uint64_t last, std::span<std::uint32_t> counts,
             const std::atomic<bool>& stop);

  // The block of m (D = 4m - 1 and D = 4m) the sieve works through at a time for D up to
  // `last`: large enough that the pairs (a, c) that reach a block carry many forms each.
  static std::uint64_t block_length(std::uint64_t last);

 private:
  // One block: every form with first coefficient a, last coefficient c and middle b whose
  // m = ac - floor(b^2 / 4) lies in [m0, m0 + length).
  bool count_block(std::uint64_t m0, std::uint64_t length, const std::atomic<bool>& stop);
  bool count_odd_b(std::uint64_t m0, std::uint64_t length, const std::atomic<bool>& stop);
  bool count_even_b(std::uint64_t m0, std::uint64_t length, const std::atomic<bool>& stop);

  std::vector<std::uint32_t> odd_;   // D = 4m - 1: b odd
  std::vector<std::uint32_t> even_;  // D = 4m: b even
};

}  // namespace tessal
