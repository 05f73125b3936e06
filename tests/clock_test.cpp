// The date and time texts from fixed clock readings.
#include "dialogue/clock.h"

#include <gtest/gtest.h>

namespace tessal {
namespace {

TEST(ClockText, DateFieldsAndTheCenturyRule) {
  struct Row { ClockReading r; const char* date; };
  const Row rows[] = {
      {{1991, 4, 23}, "1991-04-23"},
      {{1999, 12, 31}, "1999-12-31"},
      {{2000, 1, 1}, "2000-01-01"},
      {{2026, 12, 21}, "2026-12-21"},
      {{2099, 12, 31}, "2099-12-31"},
      {{2100, 1, 1}, "2000-01-01"},  // the year field knows only 19xx and 20xx
  };
  for (const Row& row : rows) EXPECT_EQ(date_text(row.r), row.date) << row.date;
}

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
