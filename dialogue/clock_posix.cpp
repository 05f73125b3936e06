// The machine's local clock on POSIX systems: clock_gettime and localtime_r.
#include <time.h>

#include <cerrno>
#include <ctime>
#include <system_error>

#include "dialogue/clock.h"

namespace tessal {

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
