// The prime table against a plain sieve, the table's divisor search against a direct search,
// and factorize against hand-checked cases, plain trial division, numbers built from known
// primes up to 2^53, and strong pseudoprimes that would pass a Miller-Rabin test with too few
// bases.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "arithmetic/factorize.h"
#include "arithmetic/prime_table.h"

namespace tessal {
namespace {

// ---- independent helpers ----

std::vector<std::int64_t> sieve_primes(std::int64_t limit) {
  std::vector<bool> composite(static_cast<std::size_t>(limit + 1), false);
  std::vector<std::int64_t> primes;
  for (std::int64_t i = 2; i <= limit; ++i) {
    if (composite[static_cast<std::size_t>(i)]) continue;
    primes.push_back(i);
    for (std::int64_t j = i * i; j <= limit; j += i) composite[static_cast<std::size_t>(j)] = true;
  }
  return primes;
}

const std::vector<std::int64_t>& primes_to_million() {
  static const std::vector<std::int64_t> primes = sieve_primes(1'000'000);
  return primes;
}

// Trial division by every prime up to 10^6: exact for n below 10^12.
bool plain_is_prime(std::int64_t n) {
  if (n < 2) return false;
  for (std::int64_t p : primes_to_million()) {
    if (p * p > n) return true;
    if (n % p == 0) return false;
  }
  return true;
}

// "p^e p^e ...", the form every expectation below is written in.
void append_factor(std::string& s, std::int64_t p, std::int64_t e) {
  if (!s.empty()) s += ' ';
  s += std::to_string(p);
  s += '^';
  s += std::to_string(e);
}

std::string listed(const FactorList& list) {
  std::string s;
  for (const Factor& f : list) append_factor(s, f.prime, f.exponent);
  return s;
}

// The same text by trial division. requires 2 <= n < 10^12
std::string plain_factors(std::int64_t n) {
  std::string s;
  for (std::int64_t p : primes_to_million()) {
    if (p * p > n) break;
    int e = 0;
    for (; n % p == 0; n /= p) ++e;
    if (e > 0) append_factor(s, p, e);
  }
  if (n > 1) append_factor(s, n, 1);
  return s;
}

const PrimeTable& table() {
  static const PrimeTable t;
  return t;
}

// ---- prime table ----

TEST(PrimeTable, NoPrimeMissingOrOutOfPlace) {
  const std::vector<std::int64_t> primes = sieve_primes(3400);
  ASSERT_GE(primes.size(), static_cast<std::size_t>(PrimeTable::size));
  for (int i = 1; i <= PrimeTable::size; ++i) {
    EXPECT_EQ(table()[i], primes[static_cast<std::size_t>(i - 1)]) << "slot " << i;
  }
  EXPECT_EQ(table()[PrimeTable::size], PrimeTable::largest);
}

// ---- divisor search ----

// The smallest d in 2..3391 with d * d <= m dividing m (necessarily a prime), or 1.
std::int64_t direct_smallest_divisor(std::int64_t m) {
  for (std::int64_t d = 2; d <= 3391 && d * d <= m; ++d) {
    if (m % d == 0) return d;
  }
  return 1;
}

TEST(SmallestDivisor, NoDivisorMissedOrReportedPastTheSquareRoot) {
  for (std::int64_t m = 1; m <= 200'000; ++m) {
    ASSERT_EQ(table().smallest_divisor(m), direct_smallest_divisor(m)) << "m = " << m;
  }
}

TEST(SmallestDivisor, NoDivisorInventedAtTheEndsOfTheTable) {
  struct Row {
    std::int64_t m, divisor;
  };
  const Row rows[] = {
      {3391, 1},                 // prime, found by the square-root stop at 59
      {3391 * 3391, 3391},       // the last table prime, squared
      {3391 * 3407, 3391},       // one factor just inside, one just outside the table
      {3407 * 3407, 1},          // both factors beyond the table
      {2 * 3407 * 3407, 2},
      {max_exact, 1},            // 6361 * 69431 * 20394401: all beyond the table
      {-6, 1},                   // negative numbers have none
      {-max_exact, 1},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(table().smallest_divisor(row.m), row.divisor) << "m = " << row.m;
  }
}

// ---- factorize: chosen cases ----

TEST(Factorize, NoChosenCaseMisfactored) {
  struct Row {
    std::int64_t n;
    const char* factors;
  };
  const Row rows[] = {
      {1, "1^1"},
      {2, "2^1"},
      {4, "2^2"},
      {8, "2^3"},
      {9, "3^2"},
      {12, "2^2 3^1"},
      {30, "2^1 3^1 5^1"},
      {3391, "3391^1"},
      {3391 * 3391, "3391^2"},
      {2 * 3407, "2^1 3407^1"},
      {11607649, "3407^2"},                      // 3407^2: no table divisor, yet composite
      {2 * 11607649, "2^1 3407^2"},
      {3407LL * 3407 * 3407 * 3407, "3407^4"},
      {3407LL * 3413 * 3433 * 3449, "3407^1 3413^1 3433^1 3449^1"},
      {208057LL * 208057 * 208057, "208057^3"},  // a cube just below 2^53
      {max_exact, "6361^1 69431^1 20394401^1"},  // 2^53 - 1
      {max_exact - 1, "2^1 3^1 5^1 53^1 157^1 1613^1 2731^1 8191^1"},
      {9007199254740881, "9007199254740881^1"},  // the largest prime below 2^53
      {94906247LL * 94906249, "94906247^1 94906249^1"},  // two primes near 2^26.5
      {94906249LL * 94906249, "94906249^2"},
      {-1, "-1^1"},
      {-5, "-5^1"},
      {-12, "-12^1"},                            // negative: itself, not split
      {-max_exact, "-9007199254740991^1"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(listed(factorize(row.n, table())), row.factors) << "N = " << row.n;
  }
}

TEST(FactorList, SquarefreeMissesNoRepeatedPrime) {
  struct Row {
    std::int64_t n;
    bool squarefree;
  };
  const Row rows[] = {
      {1, true},         {2, true},   {4, false},         {30, true},
      {11607649, false}, {max_exact, true}, {2 * 3 * 5 * 7 * 7, false}, {-12, true},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(factorize(row.n, table()).squarefree(), row.squarefree) << "N = " << row.n;
  }
}

// ---- factorize: strong pseudoprimes ----

// The strong probable-prime test to base a, written apart from the program's Miller-Rabin:
// n - 1 = d * 2^s with d odd; n passes when a^d = 1 or a^(d * 2^r) = n - 1 for some r < s.
// requires n odd, n > 2, a not a multiple of n
bool strong_probable_prime(std::uint64_t n, std::uint64_t a) {
  const auto times = [n](unsigned __int128 x, unsigned __int128 y) {
    return static_cast<std::uint64_t>(x * y % n);
  };
  std::uint64_t d = n - 1;
  int s = 0;
  for (; d % 2 == 0; d /= 2) ++s;
  std::uint64_t x = 1;
  for (std::uint64_t b = a, e = d; e > 0; e /= 2, b = times(b, b))
    if (e % 2 == 1) x = times(x, b);
  if (x == 1 || x == n - 1) return true;
  for (int r = 1; r < s; ++r) {
    x = times(x, x);
    if (x == n - 1) return true;
  }
  return false;
}

constexpr std::uint64_t prime_bases[] = {2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37, 41};

// How many of the prime bases 2, 3, 5, ... in turn n passes: k when n is a strong probable
// prime to the first k of them and not to the (k + 1)-th. requires n odd composite
int strong_level(std::uint64_t n) {
  int k = 0;
  while (k < static_cast<int>(std::size(prime_bases)) && strong_probable_prime(n, prime_bases[k])) ++k;
  return k;
}

struct Pseudoprime {
  std::int64_t n;
  const char* factors;
  int level;  // a strong pseudoprime to the first `level` prime bases, not to the next one
  const char* what;
};

// psi_k, the smallest strong pseudoprime to the first k prime bases, for every psi_k below
// 2^53 (psi_7 = psi_8; psi_9 is above 2^63). The table finds a factor of psi_1 to psi_4 and
// psi_6. The rest have every prime factor beyond the table and are above 3407^2, so that only
// the Miller-Rabin test stands between them and being listed as one prime: psi_5, psi_8, and
// for every level up to 8 but 7 numbers found by a search over n = p (r (p - 1) + 1) with both
// factors prime, r = 2..60 (which below 2^53 finds no other at level 7 or 8 than psi_8).
const Pseudoprime strong_pseudoprimes[] = {
    {2047, "23^1 89^1", 1, "psi_1"},
    {1373653, "829^1 1657^1", 2, "psi_2"},
    {25326001, "2251^1 11251^1", 3, "psi_3"},
    {3215031751, "151^1 751^1 28351^1", 4, "psi_4"},
    {2152302898747, "6763^1 10627^1 29947^1", 5, "psi_5, beyond the table"},
    {3474749660383, "1303^1 16927^1 157543^1", 6, "psi_6"},
    {341550071728321, "10670053^1 32010157^1", 8, "psi_7 = psi_8, beyond the table"},
    {27331921, "3697^1 7393^1", 1, "base 2, beyond the table"},
    {27509653, "3709^1 7417^1", 2, "bases 2, 3, beyond the table"},
    {1157839381, "24061^1 48121^1", 3, "bases 2 to 5, beyond the table"},
    {307768373641, "392281^1 784561^1", 4, "bases 2 to 7, beyond the table"},
    {21569059132741, "3283981^1 6567961^1", 5, "bases 2 to 11, beyond the table"},
    {32398013051587, "2845963^1 11383849^1", 6, "bases 2 to 13, beyond the table"},
    {75451785985621, "6142141^1 12284281^1", 6, "bases 2 to 13, beyond the table"},
    {1478868544880821, "27192541^1 54385081^1", 6, "bases 2 to 13, beyond the table"},
};

// Each listed number is what its row says: the listed primes (trial division) multiply to it,
// it passes the strong test to exactly the first `level` prime bases, and a row that says
// "beyond the table" has no factor in the table.
TEST(StrongPseudoprimes, NoListedPseudoprimeOtherThanItsRowSays) {
  for (const Pseudoprime& row : strong_pseudoprimes) {
    SCOPED_TRACE(std::string(row.what) + ": " + std::to_string(row.n));
    std::int64_t product = 1;
    std::string rebuilt;
    std::istringstream factors(row.factors);
    for (std::string factor; factors >> factor;) {
      const std::int64_t p = std::stoll(factor.substr(0, factor.find('^')));
      EXPECT_TRUE(plain_is_prime(p)) << p;
      product *= p;
      append_factor(rebuilt, p, 1);
    }
    EXPECT_EQ(rebuilt, row.factors) << "increasing distinct primes";
    EXPECT_EQ(product, row.n);
    EXPECT_EQ(strong_level(static_cast<std::uint64_t>(row.n)), row.level);
    if (std::string(row.what).ends_with("beyond the table")) {
      EXPECT_GT(std::stoll(row.factors), PrimeTable::largest) << "a factor in the table";
      EXPECT_GE(row.n, 3407LL * 3407);
    }
  }
}

// psi_1 and psi_2 are the smallest of their levels: no odd composite below them passes the
// strong test to as many bases.
TEST(StrongPseudoprimes, NoSmallerPseudoprimeThanPsi1AndPsi2) {
  const std::int64_t psi_1 = strong_pseudoprimes[0].n, psi_2 = strong_pseudoprimes[1].n;
  std::vector<bool> composite(static_cast<std::size_t>(psi_2), false);
  for (std::int64_t p : sieve_primes(psi_2))
    for (std::int64_t m = p * p; m < psi_2; m += p) composite[static_cast<std::size_t>(m)] = true;
  for (std::int64_t n = 9; n < psi_2; n += 2) {
    if (!composite[static_cast<std::size_t>(n)]) continue;
    ASSERT_LT(strong_level(static_cast<std::uint64_t>(n)), n < psi_1 ? 1 : 2) << "n = " << n;
  }
}

// The factorization lists every one of them as its primes: the Miller-Rabin test takes none
// of them for a prime.
TEST(Factorize, NoStrongPseudoprimeTakenForAPrime) {
  for (const Pseudoprime& row : strong_pseudoprimes) {
    EXPECT_EQ(listed(factorize(row.n, table())), row.factors) << row.what << ": N = " << row.n;
  }
}

// ---- factorize: against independent factorizations ----

TEST(Factorize, NoDisagreementWithPlainTrialDivisionBelow10To12) {
  std::mt19937_64 random(12345);
  std::uniform_real_distribution<double> log10_n(0.4, 12.0);
  for (int i = 0; i < 2000; ++i) {
    const auto n = static_cast<std::int64_t>(std::pow(10.0, log10_n(random)));
    ASSERT_EQ(listed(factorize(n, table())), plain_factors(n)) << "N = " << n;
  }
}

// The smallest prime >= x, by trial division. requires x < 10^12
std::int64_t next_prime(std::int64_t x) {
  while (!plain_is_prime(x)) ++x;
  return x;
}

TEST(Factorize, NoProductOfPrimesBeyondTheTableMisfactored) {
  // Up to four primes between 3407 and 10^8, some repeated, their product below 2^53: the
  // cofactors that the prime table alone cannot split.
  std::mt19937_64 random(2024);
  std::uniform_real_distribution<double> log10_p(std::log10(3407.0), 8.0);
  for (int i = 0; i < 2000; ++i) {
    std::vector<std::int64_t> primes;
    std::int64_t n = 1;
    for (int k = 0; k < 4; ++k) {
      const std::int64_t p =
          (k > 0 && random() % 4 == 0) ? primes.back() : next_prime(static_cast<std::int64_t>(
                                                              std::pow(10.0, log10_p(random))));
      if (n > max_exact / p) break;
      n *= p;
      primes.push_back(p);
    }
    if (primes.size() < 2) continue;
    std::sort(primes.begin(), primes.end());
    std::string expected;
    for (std::size_t k = 0; k < primes.size();) {
      std::size_t e = 1;
      while (k + e < primes.size() && primes[k + e] == primes[k]) ++e;
      append_factor(expected, primes[k], static_cast<std::int64_t>(e));
      k += e;
    }
    ASSERT_EQ(listed(factorize(n, table())), expected) << "N = " << n;
  }
}

// Fermat's test to the first prime bases after trial division to 10^6: a check written apart
// from the program's Miller-Rabin, for factors too large for plain_is_prime.
bool probably_prime(std::int64_t n) {
  if (n < 1'000'000'000'000) return plain_is_prime(n);
  for (std::int64_t p : primes_to_million()) {
    if (n % p == 0) return false;
  }
  const auto un = static_cast<std::uint64_t>(n);
  for (std::uint64_t base : {2, 3, 5, 7, 11, 13, 17, 19, 23}) {
    unsigned __int128 x = 1, b = base;
    for (std::uint64_t e = un - 1; e > 0; e >>= 1, b = b * b % un) {
      if (e & 1) x = x * b % un;
    }
    if (x != 1) return false;
  }
  return true;
}

TEST(Factorize, NoRandomNumberBelow2To53MisfactoredOrOutOfOrder) {
  std::mt19937_64 random(99);
  std::uniform_int_distribution<std::int64_t> any_n(2, max_exact);
  for (int i = 0; i < 2000; ++i) {
    const std::int64_t n = any_n(random);
    SCOPED_TRACE("N = " + std::to_string(n));
    const FactorList list = factorize(n, table());
    ASSERT_GE(list.count, 1);
    unsigned __int128 product = 1;  // wide enough that a wrong list cannot wrap to N
    std::int64_t previous = 1;
    for (const Factor& f : list) {
      EXPECT_GT(f.prime, previous) << "order";
      EXPECT_GE(f.exponent, 1);
      EXPECT_TRUE(probably_prime(f.prime)) << f.prime << " is not prime";
      for (int e = 0; e < f.exponent; ++e) product *= f.prime;
      previous = f.prime;
    }
    EXPECT_TRUE(product == static_cast<unsigned __int128>(n)) << "the primes multiply to another N";
  }
}

}  // namespace
}  // namespace tessal
