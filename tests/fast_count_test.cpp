// The fast count against the straightforward count for every small D and for non-fundamental
// D, against the PARI/GP class numbers for every tabulated fundamental D, against the class
// number formula for orders at the top of the range, and in the program's own output.
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cfenv>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "forms/count/cpus.h"
#include "forms/count/prime_segments.h"
#include "forms/fast_count.h"
#include "forms/reduced_forms.h"
#include "forms/straightforward_count.h"
#include "tests/class_numbers.h"
#include "tests/program_run.h"

namespace tessal {
namespace {

// ---- every D up to 200000 ----

// Shards of the range, so that CTest can run them side by side.
struct Range {
  std::uint64_t first, last;
};

void PrintTo(const Range& range, std::ostream* out) {
  *out << "D " << range.first << " to " << range.last;
}

class FastCountRange : public testing::TestWithParam<Range> {};

TEST_P(FastCountRange, NoDMiscountedAgainstStraightforwardCount) {
  for (std::uint64_t d = GetParam().first; d <= GetParam().last; ++d) {
    ASSERT_EQ(count_reduced_forms_fast(d), count_reduced_forms_straightforward(d)) << "D = " << d;
  }
}

INSTANTIATE_TEST_SUITE_P(UpTo200000, FastCountRange,
                         testing::Values(Range{0, 80'000}, Range{80'001, 130'000},
                                         Range{130'001, 170'000}, Range{170'001, 200'000}),
                         [](const testing::TestParamInfo<Range>& info) {
                           std::string name = "D";
                           name += std::to_string(info.param.first);
                           name += "to";
                           name += std::to_string(info.param.last);
                           return name;
                         });

// ---- the edges of the ranges of a ----

TEST(FastCount, NoEdgeFormMiscounted) {
  struct Row {
    std::uint64_t d, h;
    const char* what;
  };
  const Row rows[] = {
      {3, 1, "Y = 0: (1, 1, 1) is found in the window, as b = 1 with c = a"},
      {4, 1, "4a^2 = D: (1, 0, 1) counted once"},
      {16, 2, "4a^2 = D: (1, 0, 4) and (2, 0, 2)"},
      {12, 2, "(1, 0, 3) and the non-primitive (2, 2, 2)"},
      {15, 2, "(1, 1, 4), (2, 1, 2); not (2, -1, 2): a = c needs b >= 0"},
      {20, 2, "(1, 0, 5), (2, 2, 3); not (2, -2, 3): b = -a never counts"},
      {27, 2, "3a^2 = D: (1, 1, 7) and (3, 3, 3), the latter once"},
      {75, 3, "3a^2 = D with a = 5: (1, 1, 19), (3, 3, 7), (5, 5, 5)"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(count_reduced_forms_fast(row.d), row.h) << "D = " << row.d << " (" << row.what << ")";
  }
}

// ---- non-fundamental D against the straightforward count ----

TEST(FastCount, NoNonFundamentalDMiscountedAgainstStraightforwardCount) {
  struct Row {
    std::uint64_t d;
    const char* what;
  };
  const Row rows[] = {
      {12, "4 * 3: (1, 0, 3) and the non-primitive (2, 2, 2)"},
      {16, "4^2: (1, 0, 4) and the non-primitive (2, 0, 2)"},
      {27, "3^3"},
      {48, "4^2 * 3"},
      {3 * 4 * 4 * 4 * 4 * 4 * 4 * 4 * 4 * 4 * 4, "3 * 4^10: a high power of 2"},
      {std::uint64_t{1} << 24, "2^24"},
      {std::uint64_t{1} << 25, "2^25: an odd power of 2"},
      {7ull << 22, "7 * 2^22"},
      {15ull << 20, "15 * 2^20"},
      {std::uint64_t{3} * 3 * 3 * 3 * 3 * 3 * 3 * 3 * 3 * 3 * 3, "3^11"},
      {std::uint64_t{7} * 7 * 7 * 7 * 7 * 7 * 7 * 7 * 7, "7^9"},
      {std::uint64_t{11} * 11 * 11 * 11 * 11 * 11 * 11, "11^7"},
      {std::uint64_t{5} * 5 * 5 * 5 * 5 * 5 * 5 * 5 * 4, "4 * 5^8"},
      {101ull * 101 * 163, "101^2 * 163"},
      {2 * 3 * 5 * 7 * 11 * 13ull * 2 * 3 * 5 * 7 * 11 * 13 * 3, "3 (2*3*5*7*11*13)^2"},
      {4ull * 9 * 25 * 49 * 23, "4 * (3*5*7)^2 * 23"},
      {4ull * 6000 * 6000, "4 a^2: the form (a, 0, a) on the window's lower edge"},
      {3ull * 5001 * 5001, "3 a^2: the form (a, a, a) at the bound"},
      {4ull * 6001 * 6001 - 1, "4 a^2 - 1: just below the edge"},
      {4ull * 6001 * 6001 - 4, "4 a^2 - 4"},
      {100'000'000, "10^8"},
      {9'973ull * 9'973 * 3, "3 p^2, p prime"},
      {100'000'000ull - 1, "10^8 - 1 = 3^2 * 11 * 73 * 101 * 137"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(count_reduced_forms_fast(row.d), count_reduced_forms_straightforward(row.d))
        << "D = " << row.d << " (" << row.what << ")";
  }
}

// ---- non-fundamental D at the top of the range, against the class number formula ----

// The Kronecker symbol (-d0 / p) of a fundamental discriminant -d0 and a prime p.
int kronecker(std::uint64_t d0, std::uint64_t p) {
  if (p == 2) {
    const std::uint64_t r = (8 - d0 % 8) % 8;  // -d0 mod 8
    return r % 2 == 0 ? 0 : (r == 1 || r == 7) ? 1 : -1;
  }
  const std::uint64_t a = (p - d0 % p) % p;
  if (a == 0) return 0;
  unsigned __int128 result = 1, base = a;
  for (std::uint64_t e = (p - 1) / 2; e != 0; e >>= 1) {
    if (e & 1) result = result * base % p;
    base = base * base % p;
  }
  return result == 1 ? 1 : -1;
}

// H(f^2 d0) from h(-d0): every form of discriminant -f^2 d0 is g times a primitive form of
// discriminant -e^2 d0 with e g = f, and h(-e^2 d0) = h(-d0) e prod_(p | e) (1 - (-d0/p)/p)
// divided by the unit index, 3 for d0 = 3 and 2 for d0 = 4 when e > 1.
std::uint64_t count_by_formula(std::uint64_t d0, std::uint64_t h0, std::uint64_t f) {
  std::vector<std::pair<std::uint64_t, int>> factors;
  std::uint64_t rest = f;
  for (std::uint64_t p = 2; p * p <= rest; ++p) {
    int k = 0;
    while (rest % p == 0) {
      rest /= p;
      ++k;
    }
    if (k > 0) factors.push_back({p, k});
  }
  if (rest > 1) factors.push_back({rest, 1});

  // Each divisor e as its exponents; the class number of the order of conductor e.
  std::uint64_t total = 0;
  std::vector<int> exps(factors.size(), 0);
  while (true) {
    std::int64_t h = static_cast<std::int64_t>(h0);
    bool trivial = true;
    for (std::size_t i = 0; i < factors.size(); ++i) {
      if (exps[i] == 0) continue;
      trivial = false;
      const auto p = static_cast<std::int64_t>(factors[i].first);
      h *= p - kronecker(d0, factors[i].first);
      for (int j = 1; j < exps[i]; ++j) h *= p;
    }
    if (!trivial && d0 == 3) h /= 3;
    if (!trivial && d0 == 4) h /= 2;
    total += static_cast<std::uint64_t>(h);
    std::size_t i = 0;
    while (i < factors.size() && exps[i] == factors[i].second) exps[i++] = 0;
    if (i == factors.size()) break;
    ++exps[i];
  }
  return total;
}

TEST(FastCount, NoOrderAtTheTopMiscountedAgainstClassNumberFormula) {
  struct Row {
    std::uint64_t d0, h0, f;
    const char* what;
  };
  // h(-d0) for the large d0 from the PARI/GP table.
  const Row rows[] = {
      {4, 1, std::uint64_t{1} << 25, "2^52: the highest power of 2"},
      {3, 1, std::uint64_t{1} << 25, "3 * 2^50"},
      {7, 1, std::uint64_t{1} << 24, "7 * 2^48"},
      {8, 1, std::uint64_t{1} << 24, "2^51"},
      {4, 1, 47'453'131, "4 a^2 near 2^53: (a, 0, a) on the window's lower edge"},
      {3, 1, 54'794'157, "3 a^2 near 2^53: (a, a, a) at the bound, counted once"},
      {3, 1, 43'046'721, "3^33, an odd prime power"},
      {11, 1, 19'487'171, "11^15"},
      {7, 1, 5'764'801, "7^17"},
      {163, 1, 7'412'328, "163 f^2 with f = 2^3 * 3^2 * 7^2 * 11 * 191"},
      {23, 3, 19'000'001, "23 f^2: the leaf 3 of the cofactor 2^24, a modulus 2^25 past the lanes"},
      {2'125'008'000'660'360, 12'893'184, 2, "an even fundamental discriminant times 2^2"},
      {1'836'651'574'581'635, 10'514'976, 2, "an odd one times 2^2"},
      {865'088'029'830'372, 13'963'856, 3, "times 3^2"},
      {238'017'252'257'092, 3'181'440, 6, "times 6^2"},
  };
  for (const Row& row : rows) {
    const std::uint64_t d = row.d0 * row.f * row.f;
    ASSERT_LE(d, (std::uint64_t{1} << 53) - 1) << row.what;
    EXPECT_EQ(count_reduced_forms_fast(d), count_by_formula(row.d0, row.h0, row.f))
        << "D = " << d << " (" << row.what << ")";
  }
}

TEST(FastCount, NoSmallOrderMiscountedByTheFormulaItself) {
  // The formula of the test above, checked where the straightforward count is cheap.
  for (const std::uint64_t d0 : {3, 4, 7, 8, 11, 15, 20, 23, 163}) {
    for (std::uint64_t f = 1; d0 * f * f <= 200'000; ++f) {
      const std::uint64_t h0 = count_reduced_forms_straightforward(d0);
      EXPECT_EQ(count_by_formula(d0, h0, f), count_reduced_forms_straightforward(d0 * f * f))
          << "d0 = " << d0 << ", f = " << f;
    }
  }
}

// ---- the PARI/GP table ----

TEST(FastCount, NoClassNumberTableRowSkipped) { EXPECT_EQ(class_number_table().size(), 198u); }

class FastCountTable : public testing::TestWithParam<TableRow> {};

TEST_P(FastCountTable, NoTabulatedClassNumberMissed) {
  EXPECT_EQ(count_reduced_forms_fast(GetParam().d), GetParam().h)
      << "line " << GetParam().line << ": D = " << GetParam().d;
}

INSTANTIATE_TEST_SUITE_P(PariGp, FastCountTable, testing::ValuesIn(class_number_table()),
                         [](const testing::TestParamInfo<TableRow>& info) {
                           std::string name = "line";
                           name += std::to_string(info.param.line);
                           name += "_D";
                           name += std::to_string(info.param.d);
                           return name;
                         });

// ---- the count on a team of threads ----

// A sieve window holds 2 * window_odds integers; with one window a chunk, the chunks end at
// the multiples of 65536 (and the first 65536 are cut finer).
constexpr std::uint64_t chunk_span = 2 * PrimeSegments::window_odds;

TEST(FastCountThreads, NoThreadedCountDiffersFromTheSerialCount) {
  struct Row {
    std::uint64_t d;
    std::uint64_t windows_per_chunk;
    const char* what;
  };
  const std::uint64_t a = 3 * chunk_span;  // X = a: the prime range ends on a chunk's end
  const Row rows[] = {
      {9'007'199'254'740'991, default_windows_per_chunk, "2^53 - 1"},
      {5'248'195'983'873'719, default_windows_per_chunk, "h = 95612496, the table's largest"},
      {4ull * 47'453'131 * 47'453'131, default_windows_per_chunk, "4a^2 = D near 2^53"},
      {3ull * 54'794'157 * 54'794'157, default_windows_per_chunk, "3a^2 = D near 2^53"},
      {1'000'000'000'000'000, 1, "10^15 in chunks of one window"},
      {3 * a * a, 1, "3a^2 = D with X an exact multiple of the chunk"},
      {3 * a * a + 3, 1, "X an exact multiple of the chunk, D = 3 mod 4"},
      {3 * (a - 1) * (a - 1), 1, "X one below a chunk's end"},
      {3 * (a + 1) * (a + 1), 1, "X one above a chunk's end"},
      {4 * (2 * chunk_span) * (2 * chunk_span), 1, "4a^2 = D with Y on a chunk's end"},
      {4 * (2 * chunk_span) * (2 * chunk_span) + 3, 1, "Y on a chunk's end, D = 3 mod 4"},
      {10'000'000'000'000, 1, "10^13: 28 chunks"},
      {1'000'000'000'039, default_windows_per_chunk, "10^12 + 39"},
      {3 * (chunk_span - 1) * (chunk_span - 1), 1, "a prime range just inside one chunk"},
      {1'000'000'007, default_windows_per_chunk, "a prime range far smaller than one chunk"},
      {3ull * 150'000 * 150'000 + 3, 1, "a prime range of a chunk and a few of its cuts"},
      {3ull * 5001 * 5001, default_windows_per_chunk, "3a^2 = D, one chunk"},
      {4ull * 6000 * 6000, default_windows_per_chunk, "4a^2 = D, one chunk"},
  };
  for (const Row& row : rows) {
    const std::uint64_t serial = count_reduced_forms_fast(row.d, 1, row.windows_per_chunk);
    // 64 threads are more than any row has chunks of the prime range.
    for (const unsigned threads : {2u, 3u, 8u, 64u}) {
      EXPECT_EQ(count_reduced_forms_fast(row.d, threads, row.windows_per_chunk), serial)
          << "D = " << row.d << " (" << row.what << ") on " << threads << " threads";
    }
    EXPECT_EQ(count_reduced_forms_fast(row.d, 1), serial)
        << "D = " << row.d << " (" << row.what << ") serial, chunks of "
        << default_windows_per_chunk << " windows";
  }
}

TEST(FastCountThreads, NoThreadedCountMissesAKnownClassNumber) {
  EXPECT_EQ(count_reduced_forms_fast(9'007'199'254'740'991, 15), 63'977'664u);
  EXPECT_EQ(count_reduced_forms_fast(5'248'195'983'873'719, 8), 95'612'496u);
}

// The teams' threads are kept and handed the next team's starts: teams of changing sizes one
// after another (each taking the kept threads and starting more), and teams counted at once
// from several threads, which take the kept threads from each other. A start handed to a
// thread that is not waiting, or a wake-up lost, leaves a member missing (a wrong count, or
// a count that never returns).
TEST(FastCountThreads, NoCountMisledByTheKeptThreads) {
  constexpr std::uint64_t d = 100'000'000'000'031;  // 10^14 + 31: 28 chunks of the range
  const std::uint64_t serial = count_reduced_forms_fast(d, 1);
  for (const unsigned threads : {2u, 9u, 3u, 28u, 1u, 16u, 5u, 28u, 2u}) {
    EXPECT_EQ(count_reduced_forms_fast(d, threads), serial) << threads << " threads";
  }
  constexpr int callers = 4, rounds = 6;
  std::vector<std::uint64_t> counts(callers * rounds);
  std::vector<std::thread> at_once;
  for (int c = 0; c < callers; ++c) {
    at_once.emplace_back([&, c] {
      for (int round = 0; round < rounds; ++round) {
        counts[c * rounds + round] = count_reduced_forms_fast(d, static_cast<unsigned>(3 + c + round));
      }
    });
  }
  for (std::thread& t : at_once) t.join();
  for (std::size_t i = 0; i < counts.size(); ++i) {
    EXPECT_EQ(counts[i], serial) << "caller " << i / rounds << ", round " << i % rounds;
  }
}

TEST(FastCountThreads, NoDAboveTheRangeCounted) {
  EXPECT_THROW(count_reduced_forms_fast(std::uint64_t{1} << 53, 1), std::domain_error);
  EXPECT_THROW(count_reduced_forms_fast(~std::uint64_t{0}, 4), std::domain_error);
}

TEST(FastCountThreads, NoRoundingModeChangesTheCount) {
  const int before = std::fegetround();
  for (const int mode : {FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
    ASSERT_EQ(std::fesetround(mode), 0);
    const std::uint64_t h = count_reduced_forms_fast(1'000'000'000'000'000, 4);
    const int after = std::fegetround();
    std::fesetround(before);
    EXPECT_EQ(h, 24'804'624u) << "rounding mode " << mode;
    EXPECT_EQ(after, mode) << "the count did not put the caller's rounding mode back";
  }
}

// The team a count of 2^53 - 1 takes unfixed (419 chunks of the prime range: at most
// 4 + 419 / 10 = 45 threads, and max_default_threads), on the processors the test may use.
unsigned default_team_at_the_top() {
  return static_cast<unsigned>(std::min<std::uint64_t>({45, max_default_threads, usable_cpus()}));
}

TEST(FastCountThreads, ThreadCountFixedByTheEnvironment) {
  struct Row {
    const char* value;
    std::uint64_t d;
    unsigned threads;  // 0: the default team
  };
  const Row rows[] = {
      {"1", 9'007'199'254'740'991, 1}, {"3", 9'007'199'254'740'991, 3}, {"3", 1'000, 3},
      {"0", 9'007'199'254'740'991, 0}, {"x", 9'007'199'254'740'991, 0}, {"2x", 1'000, 1},
      {"", 9'007'199'254'740'991, 0},  {nullptr, 1'000, 1},
  };
  for (const Row& row : rows) {
    if (row.value == nullptr) unsetenv("TESSAL_THREADS");
    else setenv("TESSAL_THREADS", row.value, 1);
    EXPECT_EQ(count_threads(row.d), row.threads == 0 ? default_team_at_the_top() : row.threads)
        << "TESSAL_THREADS=" << (row.value ? row.value : "(unset)") << ", D = " << row.d;
  }
  unsetenv("TESSAL_THREADS");
}

// Below threads_from an ignored TESSAL_THREADS leaves the count on one thread, so every row
// reads what the text was taken for.
TEST(FastCountThreads, NoThreadCountTakenFromAnythingButPlainDigits) {
  struct Row {
    const char* value;
    unsigned threads;
  };
  const Row rows[] = {
      {"8", 8},
      {"256", 256},
      {"08", 8},
      {"1", 1},
      {" 8", 1},
      {"8 ", 1},
      {"+8", 1},
      {"-8", 1},
      {"-18446744073709551360", 1},  // -(2^64 - 256): strtoul wraps it round to 256
      {"18446744073709551624", 1},   // 2^64 + 8
      {"257", 1},
      {"0", 1},
      {"00", 1},
      {"", 1},
      {"0x10", 1},
      {"1e1", 1},
      {"8\n", 1},
      {"\xd9\xa3", 1},  // ARABIC-INDIC DIGIT THREE
  };
  constexpr std::uint64_t below_threads_from = 1'000'000;
  for (const Row& row : rows) {
    setenv("TESSAL_THREADS", row.value, 1);
    EXPECT_EQ(count_threads(below_threads_from), row.threads) << "TESSAL_THREADS=\"" << row.value << '"';
  }
  unsetenv("TESSAL_THREADS");
}

// The processors the team is sized by: the test's own thread pinned to one CPU, then two,
// takes the count of 2^53 - 1 to one thread (no thread started), then at most two.
TEST(FastCountThreads, NoTeamLargerThanTheAffinityMask) {
  unsetenv("TESSAL_THREADS");
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  std::vector<int> cpus;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &all)) cpus.push_back(cpu);
  }
  for (const std::size_t allowed : {std::size_t{1}, std::size_t{2}}) {
    if (cpus.size() < allowed) continue;
    cpu_set_t set;
    CPU_ZERO(&set);
    for (std::size_t i = 0; i < allowed; ++i) CPU_SET(cpus[i], &set);
    ASSERT_EQ(sched_setaffinity(0, sizeof set, &set), 0);
    EXPECT_EQ(usable_cpus(), allowed);
    EXPECT_EQ(count_threads(9'007'199'254'740'991), allowed) << allowed << " CPUs allowed";
    EXPECT_EQ(count_reduced_forms_fast(9'007'199'254'740'991), 63'977'664u) << allowed << " CPUs allowed";
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
}

TEST(FastCountThreads, TeamGrowsWithTheChunksOfThePrimeRange) {
  unsetenv("TESSAL_THREADS");
  const std::uint64_t cpus = std::min<std::uint64_t>(usable_cpus(), max_default_threads);
  const struct {
    std::uint64_t d;
    unsigned most;  // the team's size on a machine with enough cores
  } rows[] = {
      {threads_from - 1, 1},        // below threads_from: one thread
      {1'000'000'000'000'091, 18},  // 140 chunks
      {9'007'199'254'740'991, 45},  // 419 chunks
  };
  for (const auto& row : rows) {
    EXPECT_EQ(count_threads(row.d), std::min<std::uint64_t>(cpus, row.most)) << "D = " << row.d;
  }
}

// ---- the CPU quota ----

// A process's files under /proc and its cgroups' quota files, as texts; a path not in the
// table cannot be read.
struct Files {
  std::map<std::string, std::string> texts;
  std::optional<std::string> operator()(const std::string& path) const {
    const auto it = texts.find(path);
    return it == texts.end() ? std::nullopt : std::optional<std::string>(it->second);
  }
};

TEST(CgroupQuota, NoQuotaMisread) {
  const std::string v2_mount = "30 23 0:26 / /sys/fs/cgroup rw,nosuid - cgroup2 cgroup2 rw\n";
  const std::string v1_mounts =
      "30 23 0:26 / /sys/fs/cgroup/cpu,cpuacct rw - cgroup cgroup rw,cpu,cpuacct\n"
      "31 23 0:27 / /sys/fs/cgroup/memory rw - cgroup cgroup rw,memory\n";
  struct Row {
    const char* what;
    std::string cgroups, mountinfo;
    std::map<std::string, std::string> files;
    std::optional<unsigned> cpus;
  };
  const Row rows[] = {
      {"v2, half a CPU: one", "0::/job\n", v2_mount, {{"/sys/fs/cgroup/job/cpu.max", "50000 100000\n"}}, 1},
      {"v2, 3.5 CPUs: three", "0::/job\n", v2_mount, {{"/sys/fs/cgroup/job/cpu.max", "350000 100000\n"}}, 3},
      {"v2, no quota", "0::/job\n", v2_mount, {{"/sys/fs/cgroup/job/cpu.max", "max 100000\n"}}, std::nullopt},
      {"v2, the parent's quota is smaller",
       "0::/a/b\n",
       v2_mount,
       {{"/sys/fs/cgroup/a/b/cpu.max", "800000 100000\n"}, {"/sys/fs/cgroup/a/cpu.max", "200000 100000\n"}},
       2},
      {"v2, a container's mount of its own folder",
       "0::/docker/abc\n",
       "40 30 0:26 /docker/abc /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n",
       {{"/sys/fs/cgroup/cpu.max", "400000 100000\n"}},
       4},
      {"v2 at the root: no file, no quota", "0::/\n", v2_mount, {}, std::nullopt},
      {"v1, two CPUs", "4:cpu,cpuacct:/job\n3:memory:/job\n", v1_mounts,
       {{"/sys/fs/cgroup/cpu,cpuacct/job/cpu.cfs_quota_us", "200000\n"},
        {"/sys/fs/cgroup/cpu,cpuacct/job/cpu.cfs_period_us", "100000\n"}},
       2},
      {"v1, no quota (-1)", "4:cpu,cpuacct:/job\n", v1_mounts,
       {{"/sys/fs/cgroup/cpu,cpuacct/job/cpu.cfs_quota_us", "-1\n"},
        {"/sys/fs/cgroup/cpu,cpuacct/job/cpu.cfs_period_us", "100000\n"}},
       std::nullopt},
      {"v1 and v2 both: the smaller", "4:cpu,cpuacct:/job\n0::/job\n", v1_mounts + v2_mount,
       {{"/sys/fs/cgroup/cpu,cpuacct/job/cpu.cfs_quota_us", "300000\n"},
        {"/sys/fs/cgroup/cpu,cpuacct/job/cpu.cfs_period_us", "100000\n"},
        {"/sys/fs/cgroup/job/cpu.max", "500000 100000\n"}},
       3},
      {"a mount path with a blank", "0::/job\n", "30 23 0:26 / /mnt/cg\\040v2 rw - cgroup2 none rw\n",
       {{"/mnt/cg v2/job/cpu.max", "100000 100000\n"}}, 1},
      {"garbage in cpu.max", "0::/job\n", v2_mount, {{"/sys/fs/cgroup/job/cpu.max", "fifty 100000\n"}}, std::nullopt},
      {"no cgroup2 mounted", "0::/job\n", v1_mounts, {{"/sys/fs/cgroup/job/cpu.max", "50000 100000\n"}}, std::nullopt},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(cgroup_cpu_limit(row.cgroups, row.mountinfo, Files{row.files}), row.cpus) << row.what;
  }
}

// ---- the count under a limit of memory ----

// What the program did with its input from a file, its address space limited to `bytes`
// (RLIMIT_AS, as `ulimit -v` sets it): killed after 20 s, when `hung` is set.
struct LimitedRun {
  Ended ended;
  bool hung = false;
};

LimitedRun run_binary_limited(const std::string& input, rlim_t bytes) {
  const int in = file_with(input);
  int out[2], err[2];
  EXPECT_EQ(pipe(out), 0);
  EXPECT_EQ(pipe(err), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    const rlimit limit{bytes, bytes};
    setrlimit(RLIMIT_AS, &limit);
    dup2(in, 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    close(out[0]), close(out[1]), close(err[0]), close(err[1]);
    execl(TESSAL_BINARY, TESSAL_BINARY, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(in);
  close(out[1]);
  close(err[1]);
  LimitedRun run;
  run.ended = read_until_end(pid, out[0], err[0], 20000, &run.hung);
  return run;
}

// A team of 15 threads at 2^53 - 1 under limits from 10 to 400 MB: the count goes on with
// fewer threads or one, or, where even one cannot get its memory, the program says so on
// standard error with status 1; it never aborts, hangs or prints any other HD.
TEST(FastCountMemory, NoMemoryLimitAbortsTheCount) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers reserve far more address space than any of the limits";
#endif
  setenv("TESSAL_THREADS", "15", 1);
  for (const rlim_t mb : {10, 12, 15, 20, 25, 30, 40, 50, 60, 75, 100, 150, 200, 300, 400}) {
    const LimitedRun run = run_binary_limited("9007199254740991\rY\r0\r", mb << 20);
    const Ended& e = run.ended;
    EXPECT_FALSE(run.hung) << mb << " MB";
    EXPECT_EQ(e.signal, 0) << mb << " MB: " << e.err;
    if (e.status == 0) {
      EXPECT_NE(e.out.find("HD 9007199254740991 = 63977664 \r\n"), std::string::npos) << mb << " MB";
    } else {
      EXPECT_EQ(e.status, 1) << mb << " MB: " << e.err;
      EXPECT_EQ(e.err, "tessal: not enough memory\n") << mb << " MB";
      EXPECT_EQ(e.out.find("HD 9007199254740991 ="), std::string::npos) << mb << " MB";
    }
  }
  unsetenv("TESSAL_THREADS");
}

}  // namespace
}  // namespace tessal
