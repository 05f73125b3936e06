// The reduced-form sieve against the single-D engine over overlapping windows at the
// crossover (sieve_until), where the sieve is used at its largest D: each small window costs
// the sieve about D / 6 steps, so this runs for many seconds and is not part of make check.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <vector>

#include "table/class_table.h"

namespace tessal {

void PrintTo(const ClassRow& row, std::ostream* out) { *out << "D = " << row.d << ", h = " << row.h; }

namespace {

using u64 = std::uint64_t;

std::vector<ClassRow> table_rows(u64 first, u64 last, unsigned threads, TableEngine engine) {
  ClassTable table(first, last, threads, engine);
  std::vector<ClassRow> all, rows;
  for (ClassTable::Take took; (took = table.take(rows, std::chrono::milliseconds(1000))) != ClassTable::Take::end;)
    if (took == ClassTable::Take::rows) all.insert(all.end(), rows.begin(), rows.end());
  return all;
}

std::vector<ClassRow> part(const std::vector<ClassRow>& rows, u64 first, u64 last) {
  std::vector<ClassRow> kept;
  for (const ClassRow& row : rows)
    if (row.d >= first && row.d <= last) kept.push_back(row);
  return kept;
}

TEST(CrossoverLong, SieveWindowsAtTheCrossoverEqualTheSingleDEngine) {
  const u64 x = sieve_until;
  const u64 first = x - 1500, last = x + 1500;
  auto low = std::async(std::launch::async, [&] { return table_rows(first, x + 500, 1, TableEngine::form_sieve); });
  auto high = std::async(std::launch::async, [&] { return table_rows(x - 500, last, 1, TableEngine::form_sieve); });
  const std::vector<ClassRow> single_d = table_rows(first, last, 4, TableEngine::single_d);
  ASSERT_GT(single_d.size(), 800u);
  EXPECT_EQ(low.get(), part(single_d, first, x + 500));
  EXPECT_EQ(high.get(), part(single_d, x - 500, last));
}

}  // namespace
}  // namespace tessal
