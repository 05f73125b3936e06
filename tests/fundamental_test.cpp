// The search for the next fundamental discriminant against worked cases, a brute-force
// textbook definition and the PARI/GP table, and the Grundzahl report line by line.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "dialogue/report.h"
#include "forms/fundamental.h"
#include "tests/class_numbers.h"

namespace tessal {
namespace {

const PrimeTable& table() {
  static const PrimeTable t;
  return t;
}

std::string listed_primes(const FactorList& list) {
  std::string s;
  for (const Factor& f : list) {
    if (!s.empty()) s += ' ';
    s += std::to_string(f.prime);
  }
  return s;
}

// ---- worked cases ----

TEST(NextFundamental, NoWorkedCaseAcceptedAtTheWrongValue) {
  struct Row {
    std::int64_t entered, accepted;
    const char* primes;  // of D, or of D / 4 when 4 divides D
  };
  const Row rows[] = {
      {1, 3, "3"},     {2, 3, "3"},     {3, 3, "3"},      {4, 4, "1"},      {5, 7, "7"},
      {6, 7, "7"},     {8, 8, "2"},     {9, 11, "11"},    {12, 15, "3 5"},  {16, 19, "19"},
      {20, 20, "5"},   {21, 23, "23"},  {24, 24, "2 3"},  {25, 31, "31"},   {26, 31, "31"},
      {27, 31, "31"},  {100, 103, "103"},
      {46430596, 46430599, "2137 21727"},  // 4 * 3407^2: the square lies beyond the table
      {max_exact - 1, max_exact, "6361 69431 20394401"},
  };
  for (const Row& row : rows) {
    const Fundamental f = next_fundamental(row.entered, table());
    EXPECT_EQ(f.d, row.accepted) << "entered " << row.entered;
    EXPECT_EQ(listed_primes(f.factors), row.primes) << "entered " << row.entered;
  }
}

TEST(NextFundamental, NoNegativeDTakenWithTruncatingRemainders) {
  // -D is taken modulo 4 with floor division; a negative N is its own single factor.
  struct Row {
    std::int64_t entered, accepted;
    const char* primes;
  };
  const Row rows[] = {
      {-5, -5, "-5"},  // r = 1
      {-4, -1, "-1"},  // s = 1 rejects -4; r = 3 and 2 reject -3 and -2
      {-3, -1, "-1"},
      {-2, -1, "-1"},
      {-1, -1, "-1"},
      {-8, -8, "-2"},  // r = 0, s = 2, N = -2
      {-max_exact, -max_exact + 2, "-9007199254740989"},  // r = 3, 2, then 1
  };
  for (const Row& row : rows) {
    const Fundamental f = next_fundamental(row.entered, table());
    EXPECT_EQ(f.d, row.accepted) << "entered " << row.entered;
    EXPECT_EQ(listed_primes(f.factors), row.primes) << "entered " << row.entered;
  }
}

// ---- against the textbook definition ----

TEST(NextFundamental, NoDAcceptedThatTheTextbookDefinitionRejects) {
  // -D is fundamental when -D = 1 mod 4 and squarefree, or -D = 4m with m = 2 or 3 mod 4
  // and squarefree. Squarefree by crossing out the multiples of every square.
  constexpr std::int64_t last = 100'000, room = 100;
  std::vector<bool> squarefree(last + room + 1, true);
  for (std::int64_t k = 2; k * k <= last + room; ++k) {
    for (std::int64_t j = k * k; j <= last + room; j += k * k) squarefree[j] = false;
  }
  std::vector<bool> fundamental(last + room + 1, false);
  for (std::int64_t d = 1; d <= last + room; ++d) {
    if (d % 4 == 3) fundamental[d] = squarefree[d];
    if (d % 4 == 0) fundamental[d] = (d / 4 % 4 == 1 || d / 4 % 4 == 2) && squarefree[d / 4];
  }
  std::int64_t next = 0;  // the smallest fundamental D' >= d, found from the top down
  std::vector<std::int64_t> expected(last + 1, 0);
  for (std::int64_t d = last + room; d >= 1; --d) {
    if (fundamental[d]) next = d;
    if (d <= last) expected[d] = next;
  }
  ASSERT_NE(expected[last], 0);
  for (std::int64_t d = 1; d <= last; ++d) {
    const Fundamental f = next_fundamental(d, table());
    ASSERT_EQ(f.d, expected[d]) << "entered " << d;
    std::int64_t product = 1;
    for (const Factor& factor : f.factors) product *= factor.prime;
    ASSERT_EQ(product, f.d % 4 == 0 ? f.d / 4 : f.d) << "factors of entered " << d;
  }
}

TEST(NextFundamental, NoTabulatedFundamentalDiscriminantPassedOver) {
  // Every D of the PARI/GP table, up to 8.8 * 10^15, is fundamental: the search keeps it.
  const std::vector<TableRow> rows = class_number_table();
  ASSERT_FALSE(rows.empty()) << "no data rows in " TESSAL_DATA_DIR "/class-numbers.tsv";
  for (const TableRow& row : rows) {
    const auto d = static_cast<std::int64_t>(row.d);
    EXPECT_EQ(next_fundamental(d, table()).d, d) << testing::PrintToString(row);
  }
}

// ---- report ----

// Keeps what was printed: each item, and each end of line as CR LF.
class RecordingDisplay : public Display {
 public:
  std::vector<std::string> calls;
  std::string text() const {
    std::string s;
    for (const std::string& c : calls) s += c;
    return s;
  }

  void print_text(std::string_view sjis) override { calls.emplace_back(sjis); }
  void end_line() override { calls.emplace_back("\r\n"); }
  void clear_screen() override { calls.emplace_back("<clear>"); }
  void beep() override { calls.emplace_back("<beep>"); }
  void edit_begin() override {}
  void edit_show(const LineEditor&) override {}
  void edit_finish(const LineEditor&) override {}
  void toggle_legend() override {}
  bool is_terminal() const override { return false; }
};

TEST(FundamentalReport, NoLineMissingOrMisformatted) {
  struct Row {
    std::int64_t d;
    const char* text;
  };
  const Row rows[] = {
      {3, "\r\nGrundzahl... 3 \r\n           3 \r\n"},
      {4, "\r\nGrundzahl... 4 \r\n           4 \r\n           1 \r\n"},
      {8, "\r\nGrundzahl... 8 \r\n           4 \r\n           2 \r\n"},
      {15, "\r\nGrundzahl... 15 \r\n           3 \r\n           5 \r\n"},  // no D/Q line
      {23, "\r\nGrundzahl... 23 \r\n           23 \r\n"},
      {24, "\r\nGrundzahl... 24 \r\n           4 \r\n           2 \r\n           3 \r\n"},
      {-8, "\r\nGrundzahl...-8 \r\n           4 \r\n          -2 \r\n"},
  };
  for (const Row& row : rows) {
    RecordingDisplay out;
    print_fundamental_report(out, next_fundamental(row.d, table()));
    EXPECT_EQ(out.text(), row.text) << "D = " << row.d;
  }
}

TEST(FundamentalReport, NoTwoItemsMergedIntoOnePrint) {
  // Each item is its own print, so that a display can start a new line between them.
  RecordingDisplay out;
  print_fundamental_report(out, next_fundamental(4, table()));
  const std::vector<std::string> expected = {
      "\r\n",       "Grundzahl...", " 4 ", "\r\n", std::string(10, ' '), " 4 ",
      "\r\n",       std::string(10, ' '), " 1 ", "\r\n"};
  EXPECT_EQ(out.calls, expected);
}

}  // namespace
}  // namespace tessal
