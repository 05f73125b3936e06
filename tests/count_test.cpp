// The reduced-form count and its bound against worked cases, a brute-force enumeration of
// the forms for every small D, and the class numbers of the PARI/GP table.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "forms/reduced_forms.h"
#include "forms/straightforward_count.h"
#include "tests/class_numbers.h"

namespace tessal {
namespace {

// ---- worked cases ----

TEST(CountReducedForms, NoWorkedCaseMiscounted) {
  struct Row {
    std::int64_t d, kb;
    std::uint64_t h;
  };
  const Row rows[] = {
      {3, 1, 1},    {4, 1, 1},    {7, 1, 1},    {8, 1, 1},     {11, 1, 1},    {15, 2, 2},
      {20, 2, 2},   {23, 2, 3},   {24, 2, 2},   {31, 3, 3},    {39, 3, 4},    {47, 3, 5},
      {56, 4, 4},   {71, 4, 7},   {84, 5, 4},   {104, 5, 6},   {199, 8, 9},   {251, 9, 7},
      {420, 11, 8}, {5460, 42, 16},
  };
  for (const Row& row : rows) {
    const auto d = static_cast<std::uint64_t>(row.d);
    EXPECT_EQ(reduced_form_bound(row.d), row.kb) << "D = " << row.d;
    EXPECT_EQ(count_reduced_forms_straightforward(d), row.h) << "D = " << row.d;
    EXPECT_EQ(count_reduced_forms(d), row.h) << "D = " << row.d;
  }
}

// ---- against a direct enumeration ----

// The forms (a, b, c) with b*b - 4ac = -D, |b| <= a <= c and b >= 0 when |b| = a or a = c,
// taken a first: |b| <= a <= c forces D = 4ac - b*b >= 3a*a.
std::uint64_t brute_force_count(std::int64_t d) {
  std::uint64_t h = 0;
  for (std::int64_t a = 1; 3 * a * a <= d; ++a) {
    for (std::int64_t b = -a; b <= a; ++b) {
      const std::int64_t t = b * b + d;
      if (t % (4 * a) != 0) continue;
      const std::int64_t c = t / (4 * a);
      if (c < a) continue;
      if (b < 0 && (-b == a || a == c)) continue;
      ++h;
    }
  }
  return h;
}

// The largest k with 3k^2 <= D.
std::int64_t brute_force_bound(std::int64_t d) {
  std::int64_t k = 0;
  while (3 * (k + 1) * (k + 1) <= d) ++k;
  return k;
}

TEST(CountReducedForms, NoSmallDiscriminantMiscountedAgainstDirectEnumeration) {
  for (std::int64_t d = 3; d <= 20'000; ++d) {
    if (d % 4 == 1 || d % 4 == 2) continue;  // b*b + D is then never a multiple of 4
    ASSERT_EQ(reduced_form_bound(d), brute_force_bound(d)) << "D = " << d;
    ASSERT_EQ(count_reduced_forms_straightforward(static_cast<std::uint64_t>(d)),
              brute_force_count(d))
        << "D = " << d;
  }
}

// ---- against the PARI/GP table ----

TEST(CountReducedForms, NoTabulatedClassNumberMissedUpTo10To7) {
  const std::vector<TableRow> rows = class_number_table();
  ASSERT_FALSE(rows.empty()) << "no data rows in " TESSAL_DATA_DIR "/class-numbers.tsv";
  for (const TableRow& row : rows) {
    if (row.d > 10'000'000) continue;
    EXPECT_EQ(count_reduced_forms_straightforward(row.d), row.h) << testing::PrintToString(row);
  }
}

}  // namespace
}  // namespace tessal
