// The table of class numbers: the fundamental D and their h against PARI/GP up to 10^5, the
// reduced-form sieve against the single-D count at 10^9 and over windows cut anywhere, the
// sieve of squares against the search for the next fundamental discriminant, the edges of a
// range, and ranges cut into pieces that join to the whole.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "arithmetic/factorize.h"
#include "forms/fast_count.h"
#include "forms/fundamental.h"
#include "table/class_table.h"
#include "table/form_sieve.h"
#include "table/fundamental_marks.h"
#include "tests/class_numbers.h"

namespace tessal {

void PrintTo(const ClassRow& row, std::ostream* out) { *out << "D = " << row.d << ", h = " << row.h; }

namespace {

using u64 = std::uint64_t;
constexpr u64 top = static_cast<u64>(max_exact);

const PrimeTable& primes() {
  static const PrimeTable t;
  return t;
}

// Every row of the table of [first, last], taken as the program takes them.
std::vector<ClassRow> table_rows(u64 first, u64 last, unsigned threads, std::optional<TableEngine> engine = {}) {
  std::optional<ClassTable> table;
  if (engine) table.emplace(first, last, threads, *engine);
  else table.emplace(first, last, threads);
  std::vector<ClassRow> all, rows;
  u64 through = first - 1;
  for (;;) {
    const ClassTable::Take took = table->take(rows, std::chrono::milliseconds(1000));
    if (took == ClassTable::Take::end) break;
    if (took == ClassTable::Take::later) continue;
    EXPECT_GT(table->taken_through(), through) << "every piece moves on";
    through = table->taken_through();
    all.insert(all.end(), rows.begin(), rows.end());
  }
  EXPECT_EQ(through, last);
  return all;
}

// The fundamental D of [first, last] by the search the dialogue uses, each with the
// single-D count on one thread.
std::vector<ClassRow> single_d_rows(u64 first, u64 last) {
  std::vector<ClassRow> rows;
  for (u64 d = first; d <= last; ++d) {
    d = static_cast<u64>(next_fundamental(static_cast<std::int64_t>(d), primes()).d);
    if (d > last) break;
    rows.push_back({d, count_reduced_forms_fast(d, 1)});
  }
  return rows;
}

std::vector<ClassRow> pari_rows() {
  std::vector<ClassRow> rows;
  for (const TableRow& r : class_number_table("fundamental-1e5.tsv")) rows.push_back({r.d, r.h});
  return rows;
}

// ---- against PARI/GP ----

// The 30392 fundamental D up to 10^5: both engines list exactly PARI's isfundamental D, each
// with PARI's qfbclassno.
TEST(ClassTable, NoFundamentalDUpTo1e5MissedAddedOrMiscounted) {
  const std::vector<ClassRow> pari = pari_rows();
  ASSERT_EQ(pari.size(), 30392u);
  for (const TableEngine engine : {TableEngine::form_sieve, TableEngine::single_d}) {
    const std::vector<ClassRow> rows = table_rows(1, 100000, 3, engine);
    ASSERT_EQ(rows.size(), pari.size()) << "engine " << static_cast<int>(engine);
    for (std::size_t i = 0; i < rows.size(); ++i)
      ASSERT_EQ(rows[i], pari[i]) << "row " << i << ", engine " << static_cast<int>(engine);
  }
  EXPECT_EQ(table_rows(1, 100000, 2), pari) << "the engine the table picks itself";
}

// ---- the sieve against the single-D count ----

TEST(ClassTable, SieveWindowAt1e9EqualsTheSingleDCount) {
  const u64 first = 1'000'000'000, last = first + 20'000;
  EXPECT_EQ(table_rows(first, last, 2, TableEngine::form_sieve), single_d_rows(first, last));
}

// The counts of one sieve over [1, 300000] (three blocks of m) against sieves of windows cut
// at every kind of place: windows of one D, a fundamental or not, block edges, odd lengths.
TEST(FormSieve, NoCountChangesWhereTheWindowIsCut) {
  const u64 last = 300'000;
  FormSieve sieve;
  const std::atomic<bool> go{false};
  std::vector<std::uint32_t> whole(last);
  ASSERT_TRUE(sieve.count(1, last, whole, go));
  std::vector<std::uint8_t> marks;
  FundamentalMarks{}.mark(1, last, marks);
  const u64 block_d = 4 * FormSieve::block_length(last);
  struct Cut {
    u64 first, last;
  };
  const Cut cuts[] = {{1, 1},         {3, 3},          {4, 4},          {1, 2},
                      {5, 6},         {23, 23},        {24, 31},        {1000, 1000},
                      {block_d - 2, block_d + 2},      {block_d - 1, block_d - 1},
                      {block_d, block_d},              {block_d + 3, block_d + 3},
                      {12345, 54321}, {99991, 250001}, {2 * block_d - 7, last}};
  for (const Cut& cut : cuts) {
    std::vector<std::uint32_t> part(cut.last - cut.first + 1);
    ASSERT_TRUE(sieve.count(cut.first, cut.last, part, go));
    for (u64 d = cut.first; d <= cut.last; ++d) {
      if (marks[d - 1] == 0) continue;
      ASSERT_EQ(part[d - cut.first], whole[d - 1]) << "D = " << d << " in [" << cut.first << ", " << cut.last << "]";
    }
  }
}

// ---- the fundamental D ----

// The sieve of squares lists what the search lists: below 2^36 by squares alone, above by the
// factorization of what they leave (3 * 262147^2, the square of the first prime above 2^18,
// among them), and at the top of the range.
TEST(FundamentalMarks, NoWindowMarksADTheSearchSkips) {
  const FundamentalMarks marks_of;
  const u64 p = 262147;
  struct Window {
    u64 first, last;
  };
  const Window windows[] = {{1, 5000},
                            {46430590, 46430610},  // 4 * 3407^2
                            {(u64{1} << 36) - 3000, (u64{1} << 36) + 3000},
                            {3 * p * p - 100, 3 * p * p + 100},
                            {4 * p * p - 100, 4 * p * p + 100},
                            {top - 3000, top}};
  for (const Window& w : windows) {
    std::vector<std::uint8_t> marks;
    marks_of.mark(w.first, w.last, marks);
    std::vector<u64> marked, found;
    for (u64 d = w.first; d <= w.last; ++d)
      if (marks[d - w.first] != 0) marked.push_back(d);
    for (u64 d = w.first; d <= w.last; ++d) {
      d = static_cast<u64>(next_fundamental(static_cast<std::int64_t>(d), primes()).d);
      if (d > w.last) break;
      found.push_back(d);
    }
    EXPECT_EQ(marked, found) << "[" << w.first << ", " << w.last << "]";
  }
  std::vector<std::uint8_t> one;
  marks_of.mark(3 * p * p, 3 * p * p, one);
  EXPECT_EQ(one[0], 0) << "3 * 262147^2 has a square factor beyond the sieved primes";
}

// ---- the edges of a range ----

TEST(ClassTable, NoRangeEdgeLosesOrAddsARow) {
  struct Range {
    u64 first, last;
    const char* what;
  };
  const Range ranges[] = {
      {1, 1, "A = B, not fundamental"},
      {3, 3, "A = B = 3, the first"},
      {4, 4, "A = B = 4"},
      {1, 2, "no row at all"},
      {23, 24, "both fundamental"},
      {21, 22, "neither fundamental"},
      {20, 27, "A fundamental, B not"},
      {27, 31, "A not, B fundamental"},
      {1'000'003, 1'000'003, "one D, fundamental"},
      {1'000'000'007, 1'000'000'011, "a few D at 10^9"},
      {top, top, "B = 2^53 - 1, fundamental"},
      {top - 40, top, "up to 2^53 - 1"},
  };
  for (const Range& r : ranges) {
    const std::vector<ClassRow> want = single_d_rows(r.first, r.last);
    EXPECT_EQ(table_rows(r.first, r.last, 3), want) << r.what;
    if (r.last <= form_sieve_max_d) {
      EXPECT_EQ(table_rows(r.first, r.last, 2, TableEngine::form_sieve), want) << r.what << ", sieve";
    }
  }
}

// A range cut anywhere into pieces gives, joined, the rows of the whole: the pieces of
// several sieve windows on several threads, and the single-D pieces.
TEST(ClassTable, PiecesJoinToTheWholeRange) {
  const u64 first = 2'000'000, last = 3'500'000;
  const std::vector<ClassRow> whole = table_rows(first, last, 4, TableEngine::form_sieve);
  std::vector<ClassRow> joined;
  for (const auto& [a, b] : std::vector<std::pair<u64, u64>>{{first, 2'000'001}, {2'000'002, 2'777'777},
                                                            {2'777'778, 3'100'003}, {3'100'004, last}}) {
    const std::vector<ClassRow> part = table_rows(a, b, 3, TableEngine::form_sieve);
    joined.insert(joined.end(), part.begin(), part.end());
  }
  EXPECT_EQ(joined, whole);
  const std::vector<ClassRow> sample = table_rows(first, first + 3000, 4, TableEngine::single_d);
  EXPECT_EQ(sample, std::vector<ClassRow>(whole.begin(), whole.begin() + static_cast<long>(sample.size())));
}

// ---- the engine for a piece ----

TEST(TableEngine, SieveOnlyWhereItsWindowPays) {
  struct Case {
    u64 first, last;
    unsigned threads;
    TableEngine engine;
    const char* what;
  };
  const Case cases[] = {
      {1, 100'000'000, 4, TableEngine::form_sieve, "a long range of small D"},
      {1'000'000'000, 1'010'000'000, 15, TableEngine::form_sieve, "10^7 D at 10^9"},
      {1'000'000'000, 1'000'100'000, 15, TableEngine::single_d, "10^5 D at 10^9 on 15 threads"},
      {1, 1'000'000'000'000, 15, TableEngine::form_sieve, "from 1 across the crossover"},
      {sieve_until, sieve_until + 100'000'000, 15, TableEngine::single_d, "at the crossover"},
      {100'000'000'000, 100'000'020'000, 15, TableEngine::single_d, "a window at 10^11"},
      {top - 10, top, 1, TableEngine::single_d, "at 2^53 - 1"},
  };
  for (const Case& c : cases) EXPECT_EQ(table_engine(c.first, c.last, c.threads), c.engine) << c.what;
}

// ---- threads (also run under ThreadSanitizer) ----

// The same rows on one thread and on many, for both engines, and a table given up in the
// middle (its destructor stops the threads) while they count.
TEST(ClassTableThreads, RowsDoNotDependOnTheThreads) {
  EXPECT_EQ(table_rows(1, 400'000, 5, TableEngine::form_sieve), table_rows(1, 400'000, 1, TableEngine::form_sieve));
  EXPECT_EQ(table_rows(1'000'000, 1'004'000, 6, TableEngine::single_d),
            table_rows(1'000'000, 1'004'000, 1, TableEngine::single_d));
  for (const TableEngine engine : {TableEngine::form_sieve, TableEngine::single_d}) {
    ClassTable table(1, 100'000'000, 4, engine);
    std::vector<ClassRow> rows;
    while (table.take(rows, std::chrono::milliseconds(1000)) == ClassTable::Take::later) {
    }
  }
}

}  // namespace
}  // namespace tessal
