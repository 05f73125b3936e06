// The date and time texts from fixed clock readings, alone and in the count's stamps.
#include "dialogue/clock.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "backends/common/stream_console.h"
#include "dialogue/main_loop.h"
#include "tests/fixed_clock.h"

namespace tessal {
namespace {

// Each reading gives just year, month and day, so the time fields keep their defaults. The years
// stand in pairs on both sides of a century change (1899 and 1900, 1999 and 2000, 2099 and 2100),
// and 1000 and 9999 are the ends of four digits.
TEST(ClockText, NoYearMisprintedInTheDate) {
  struct Row { ClockReading r; const char* date; };
  const Row rows[] = {
      {{1000, 1, 1}, "1000-01-01"},
      {{1899, 12, 31}, "1899-12-31"},
      {{1900, 1, 1}, "1900-01-01"},
      {{1991, 4, 23}, "1991-04-23"},
      {{1999, 12, 31}, "1999-12-31"},
      {{2000, 1, 1}, "2000-01-01"},
      {{2026, 12, 21}, "2026-12-21"},
      {{2099, 12, 31}, "2099-12-31"},
      {{2100, 1, 1}, "2100-01-01"},
      {{2345, 6, 7}, "2345-06-07"},
      {{9999, 12, 31}, "9999-12-31"},
  };
  for (const Row& row : rows) EXPECT_EQ(date_text(row.r), row.date) << row.date;
}

// The date lines of the count through the whole dialogue, from the clock it is given: both
// stamps carry the year as it is.
TEST(ClockText, NoYearMisprintedInTheCountsStamps) {
  for (const int year : {1999, 2000, 2099, 2100, 2345}) {
    SCOPED_TRACE(year);
    // The keys the dialogue reads, each answer closed by a carriage return. The run has to end on
    // them with result 0 before the output is searched.
    std::istringstream in("21\rY\r0\r");
    std::ostringstream out;
    StreamDisplay display(out);
    StreamKeys keys(in);
    Console console{display, keys};
    const FixedClock clock({year, 3, 4, 5, 6, 7, 0});
    ASSERT_EQ(run_dialogue(console, clock), 0);
    // The line break in front ties the year to the start of a line, so extra digits before it
    // would not match.
    const std::string stamp = "\r\n" + std::to_string(year) + "-03-04\r\n05:06:07\r\n";
    const std::string text = out.str();
    const std::size_t first = text.find(stamp);
    ASSERT_NE(first, std::string::npos) << text;
    // The clock stands still, so both stamps are the same text. Searching from first + 1 lets them
    // share a line break.
    EXPECT_NE(text.find(stamp, first + 1), std::string::npos) << "the second stamp\n" << text;
  }
}

// Fifty hundredths or more add a second, and the carry runs through minutes into hours but stops
// there: 23:59:59.50 becomes 24:00:00, not 00:00:00.
TEST(ClockText, TimeRoundsHundredthsAndCarries) {
  struct Row { int h, m, s, cs; const char* time; };
  const Row rows[] = {
      {10, 15, 2, 0, "10:15:02"},    {10, 15, 2, 49, "10:15:02"},
      {10, 15, 2, 50, "10:15:03"},   {10, 15, 59, 50, "10:16:00"},
      {10, 59, 59, 99, "11:00:00"},  {23, 59, 59, 49, "23:59:59"},
      {23, 59, 59, 50, "24:00:00"},  {0, 0, 0, 0, "00:00:00"},
  };
  for (const Row& row : rows) {
    ClockReading r;
    r.hour = row.h, r.minute = row.m, r.second = row.s, r.hundredths = row.cs;
    EXPECT_EQ(time_text(r), row.time) << row.time;
  }
}

}  // namespace
}  // namespace tessal
