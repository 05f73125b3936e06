// The date and time texts. The machine's local clock is a platform seam: clock_posix.cpp and
// clock_windows.cpp.
#include "dialogue/clock.h"

#include <cstdio>

namespace tessal {

std::string date_text(const ClockReading& r) {
  char buf[32];
  const int year = ((r.year % 10000) + 10000) % 10000;
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", year, r.month, r.day);
  return buf;
}

std::string time_text(const ClockReading& r) {
  int second = r.second + (r.hundredths >= 50 ? 1 : 0);
  int minute = r.minute;
  int hour = r.hour;
  if (second >= 60) second -= 60, ++minute;
  if (minute >= 60) minute -= 60, ++hour;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", hour, minute, second);
  return buf;
}

}  // namespace tessal
