// The prime table: the first 478 primes, kept as lines of decimal numbers (ten primes a
// line) and copied into slots 1..478 by the constructor; and the search for a number's
// smallest divisor among them. The list is read at compile
// time, so a damaged line stops the build instead of the program.
#include "arithmetic/prime_table.h"

#include <cassert>
#include <string_view>

namespace tessal {

// ---- the built-in list ----

namespace {

constexpr std::string_view prime_lines[] = {
    "  2, 3, 5, 7,11,13,17,19,23,29",
    " 31,37,41,43,47,53,59,61,67,71",
    " 73,79,83,89,97",
    " 101,103,107,109,113,127,131,137,139,149",
    " 151,157,163,167,173,179,181,191,193,197",
    " 199",
    " 211,223,227,229,233,239,241,251,257,263",
    " 269,271,277,281,283,293",
    " 307,311,313,317,331,337,347,349,353,359",
    " 367,373,379,383,389,397",
    " 401,409,419,421,431,433,439,443,449,457",
    " 461,463,467,479,487,491,499",
    " 503,509,521,523,541,547,557,563,569,571",
    " 577,587,593,599",
    " 601,607,613,617,619,631,641,643,647,653",
    " 659,661,673,677,683,691",
    " 701,709,719,727,733,739,743,751,757,761",
    " 769,773,787,797",
    " 809,811,821,823,827,829,839,853,857,859",
    " 863,877,881,883,887",
    " 907,911,919,929,937,941,947,953,967,971",
    " 977,983,991,997",
    " 1009,1013,1019,1021,1031,1033,1039,1049,1051,1061",
    " 1063,1069,1087,1091,1093,1097",
    " 1103,1109,1117,1123,1129,1151,1153,1163,1171,1181",
    " 1187,1193",
    " 1201,1213,1217,1223,1229,1231,1237,1249,1259,1277",
    " 1279,1283,1289,1291,1297",
    " 1301,1303,1307,1319,1321,1327,1361,1367,1373,1381",
    " 1399",
    " 1409,1423,1427,1429,1433,1439,1447,1451,1453,1459",
    " 1471,1481,1483,1487,1489,1493,1499",
    " 1511,1523,1531,1543,1549,1553,1559,1567,1571,1579",
    " 1583,1597",
    " 1601,1607,1609,1613,1619,1621,1627,1637,1657,1663",
    " 1667,1669,1693,1697,1699",
    " 1709,1721,1723,1733,1741,1747,1753,1759,1777,1783",
    " 1787,1789",
    " 1801,1811,1823,1831,1847,1861,1867,1871,1873,1877",
    " 1879,1889",
    " 1901,1907,1913,1931,1933,1949,1951,1973,1979,1987",
    " 1993,1997,1999",
    " 2003,2011,2017,2027,2029,2039,2053,2063,2069,2081",
    " 2083,2087,2089,2099",
    " 2111,2113,2129,2131,2137,2141,2143,2153,2161,2179",
    " 2203,2207,2213,2221,2237,2239,2243,2251,2267,2269",
    " 2273,2281,2287,2293,2297",
    " 2309,2311,2333,2339,2341,2347,2351,2357,2371,2377",
    " 2381,2383,2389,2393,2399",
    " 2411,2417,2423,2437,2441,2447,2459,2467,2473,2477",
    " 2503,2521,2531,2539,2543,2549,2551,2557,2579,2591",
    " 2593",
    " 2609,2617,2621,2633,2647,2657,2659,2663,2671,2677",
    " 2683,2687,2689,2693,2699",
    " 2707,2711,2713,2719,2729,2731,2741,2749,2753,2767",
    " 2777,2789,2791,2797",
    " 2801,2803,2819,2833,2837,2843,2851,2857,2861,2879",
    " 2887,2897",
    " 2903,2909,2917,2927,2939,2953,2957,2963,2969,2971",
    " 2999",
    " 3001,3011,3019,3023,3037,3041,3049,3061,3067,3079",
    " 3083,3089",
    " 3109,3119,3121,3137,3163,3167,3169,3181,3187,3191",
    " 3203,3209,3217,3221,3229,3251,3253,3257,3259,3271",
    " 3299",
    " 3301,3307,3313,3319,3323,3329,3331,3343,3347,3359",
    " 3361,3371,3373,3389,3391",
};

using BuiltinPrimes = std::array<std::int64_t, PrimeTable::size>;

// The numbers of all lines in order. A line holds decimal numbers with blanks before them
// and commas between them; anything else, or more than `size` numbers, throws (a compile
// error in a constant expression).
constexpr BuiltinPrimes parse_prime_lines() {
  BuiltinPrimes primes{};
  int count = 0;
  for (std::string_view line : prime_lines) {
    std::size_t i = 0;
    while (i < line.size()) {
      while (i < line.size() && line[i] == ' ') ++i;
      std::int64_t value = 0;
      std::size_t digits = 0;
      for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i, ++digits) {
        value = value * 10 + (line[i] - '0');
      }
      if (digits == 0 || count == PrimeTable::size) throw "malformed prime list";
      primes[static_cast<std::size_t>(count++)] = value;
      if (i < line.size() && line[i++] != ',') throw "malformed prime list";
    }
  }
  if (count != PrimeTable::size) throw "prime list too short";
  return primes;
}

constexpr BuiltinPrimes builtin_primes = parse_prime_lines();

constexpr bool strictly_increasing(const BuiltinPrimes& p) {
  for (std::size_t i = 1; i < p.size(); ++i) {
    if (p[i - 1] >= p[i]) return false;
  }
  return true;
}

static_assert(std::size(prime_lines) == 67);
static_assert(builtin_primes.front() == 2 && builtin_primes.back() == PrimeTable::largest);
static_assert(strictly_increasing(builtin_primes));

}  // namespace

PrimeTable::PrimeTable() {
  for (int i = 1; i <= size; ++i) {
    slots_[static_cast<std::size_t>(i)] = builtin_primes[static_cast<std::size_t>(i - 1)];
  }
}

// ---- divisor search ----

// In exact integers: p is past the square root when p * p > m, and divides m when m % p == 0.
// For |m| < 2^53 and p <= 3391 these answer as the quotient m / p rounded to double would (p
// above the quotient, the quotient whole): a quotient that is not whole lies at least 1/p
// from every integer, more than its rounding error, and p * p > m keeps the rounded quotient
// below p.
std::int64_t PrimeTable::smallest_divisor(std::int64_t m) const {
  assert(m <= (std::int64_t{1} << 53) && m >= -(std::int64_t{1} << 53));
  for (int j = 1; j <= size; ++j) {
    const std::int64_t p = (*this)[j];
    if (p * p > m) return 1;  // m is 1, a prime, or negative
    if (m % p == 0) return p;
  }
  return 1;  // no prime factor up to 3391
}

}  // namespace tessal
