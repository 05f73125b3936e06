// The lane powers against plain modular arithmetic: the residue symbol of -D for every prime,
// and the square root the count takes from them (r itself where t = 1, the lane roots
// otherwise), for runs of primes across whole and short blocks, with p - 1 divisible by
// large powers of 2, and with p dividing D.
#include "forms/count/residue_powers.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

namespace tessal {
namespace {

std::uint64_t power_mod(std::uint64_t base, std::uint64_t exponent, std::uint64_t p) {
  std::uint64_t result = 1;
  base %= p;
  for (; exponent > 0; exponent >>= 1, base = base * base % p) {
    if (exponent & 1) result = result * base % p;
  }
  return result;
}

bool is_prime(std::uint64_t n) {
  if (n < 2) return false;
  for (std::uint64_t f = 2; f * f <= n; ++f) {
    if (n % f == 0) return false;
  }
  return true;
}

std::vector<std::uint32_t> primes_between(std::uint32_t from, std::uint32_t to) {
  std::vector<std::uint32_t> primes;
  for (std::uint32_t n = from; n <= to; ++n) {
    if (is_prime(n)) primes.push_back(n);
  }
  return primes;
}

// For each prime: the number of roots 1 + (-D/p) from the lanes, and for the residues the
// root the count builds, checked by squaring.
void check_primes(std::uint64_t d, const std::vector<std::uint32_t>& primes,
                  const std::string& run) {
  const std::size_t n = primes.size();
  std::vector<std::uint32_t> roots_mod_p(n), r(n), t(n);
  residue_powers(d, primes, {roots_mod_p, r, t});
  std::vector<std::uint32_t> z, rs, ts, lane_primes;
  std::vector<std::size_t> at;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint64_t p = primes[i];
    const std::uint64_t minus_d = (p - d % p) % p;
    SCOPED_TRACE(run + ": p = " + std::to_string(p));
    const std::uint64_t symbol = power_mod(minus_d, (p - 1) / 2, p);
    ASSERT_EQ(roots_mod_p[i], minus_d == 0 ? 1u : symbol == 1 ? 2u : 0u);
    if (symbol != 1 || t[i] == 1) continue;
    std::uint64_t non_residue = 2;
    while (power_mod(non_residue, (p - 1) / 2, p) != p - 1) ++non_residue;
    z.push_back(static_cast<std::uint32_t>(non_residue));
    rs.push_back(r[i]);
    ts.push_back(t[i]);
    lane_primes.push_back(primes[i]);
    at.push_back(i);
  }
  std::vector<std::uint32_t> roots(lane_primes.size());
  square_roots(z, rs, ts, lane_primes, roots);
  for (std::size_t j = 0; j < at.size(); ++j) r[at[j]] = roots[j];
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint64_t p = primes[i];
    if (roots_mod_p[i] == 0) continue;
    SCOPED_TRACE(run + ": p = " + std::to_string(p) + (t[i] == 1 ? ", r as is" : ", lane root"));
    ASSERT_LT(r[i], p);
    ASSERT_EQ(std::uint64_t{r[i]} * r[i] % p, (p - d % p) % p);
  }
}

TEST(ResiduePowers, SymbolsAndRootsMatchPlainArithmetic) {
  // p - 1 = 2^k q with k from 12 to 21, among them 65537 (q = 1), and the largest primes the
  // lanes take.
  std::vector<std::uint32_t> high_powers_of_two = {12289,   40961,   65537,   786433,
                                                   5767169, 7340033, 23068673};
  for (std::uint32_t n = (1u << 26) - 1; high_powers_of_two.size() < 12; n -= 2) {
    if (is_prime(n)) high_powers_of_two.push_back(n);
  }
  for (const std::uint32_t p : high_powers_of_two) ASSERT_TRUE(is_prime(p)) << p;
  // Runs where many primes, or all, have p = 1 mod 16: on AVX-512 their symbols take the
  // squarings past 2^4 (half of these primes) in blocks of their own, which these fill more
  // than once.
  std::vector<std::uint32_t> one_mod_16;
  for (const std::uint32_t p : primes_between(10'000'000, 10'060'000)) {
    if (p % 16 == 1) one_mod_16.push_back(p);
  }
  std::vector<std::uint32_t> mixed = one_mod_16;
  for (const std::uint32_t p : primes_between(10'060'000, 10'061'000)) mixed.push_back(p);
  const struct {
    std::vector<std::uint32_t> primes;
    const char* name;
  } runs[] = {
      {primes_between(5, 3000), "5..3000, many whole blocks"},
      {primes_between(1'000'000, 1'000'600), "a short last block"},
      {primes_between(54'700'000, 54'710'000), "near the largest prime of a count"},
      {{5}, "one lane"},
      {{13}, "one lane, p = 5 mod 8"},
      {high_powers_of_two, "large powers of 2 in p - 1"},
      {one_mod_16, "only p = 1 mod 16"},
      {mixed, "p = 1 mod 16, then every prime"},
  };
  // D = 2^53 - 1, 10^15 + 91, small D, and D with 65537, 7340033 and 13 as factors (a = 0).
  for (const std::uint64_t d :
       {std::uint64_t{9'007'199'254'740'991}, std::uint64_t{1'000'000'000'000'091},
        std::uint64_t{3}, std::uint64_t{163}, std::uint64_t{65537} * 7340033 * 13 * 3}) {
    for (const auto& run : runs)
      check_primes(d, run.primes, std::string(run.name) + ", D = " + std::to_string(d));
  }
}

}  // namespace
}  // namespace tessal
