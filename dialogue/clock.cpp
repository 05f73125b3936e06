// The date and time texts, and the machine's local clock.
#include "dialogue/clock.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <system_error>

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

namespace {

std::system_error clock_error(int error) {
  return std::system_error(error, std::generic_category(), "reading the clock");
}

}  // namespace

ClockReading SystemClock::now() const {
  timespec ts{};
  if (clock_gettime(CLOCK_REALTIME, &ts) != 0) throw clock_error(errno);
  std::tm tm{};
  errno = 0;
  if (localtime_r(&ts.tv_sec, &tm) == nullptr) throw clock_error(errno != 0 ? errno : EOVERFLOW);
  // A leap second (60) reads as 59.
  return ClockReading{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                      tm.tm_sec > 59 ? 59 : tm.tm_sec, static_cast<int>(ts.tv_nsec / 10000000)};
}

}  // namespace tessal
