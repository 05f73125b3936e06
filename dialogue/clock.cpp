// The date and time texts, and the machine's local clock.
#include "dialogue/clock.h"

#include <cstdio>
#include <ctime>

namespace tessal {

std::string date_text(const ClockReading& r) {
  const int since_1900 = r.year - 1900;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s%02d-%02d-%02d", since_1900 < 100 ? "19" : "20",
                ((since_1900 % 100) + 100) % 100, r.month, r.day);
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

ClockReading SystemClock::now() const {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  std::tm tm{};
  localtime_r(&ts.tv_sec, &tm);
  // A leap second (60) reads as 59.
  return ClockReading{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                      tm.tm_sec > 59 ? 59 : tm.tm_sec, static_cast<int>(ts.tv_nsec / 10000000)};
}

}  // namespace tessal
