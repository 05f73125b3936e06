// The system clock as the dialogue sees it, and its two texts.
#pragma once

#include <string>

namespace tessal {

struct ClockReading {
  int year = 1991, month = 1, day = 1;
  int hour = 0, minute = 0, second = 0, hundredths = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual ClockReading now() const = 0;
};

// "YYYY-MM-DD", the year as it is: four digits for the years 1000 to 9999 (outside them, its
// last four digits, so that the text keeps its ten characters).
std::string date_text(const ClockReading& r);
// "HH:MM:SS", the seconds rounded by the hundredths; the hour is not wrapped (24:00:00).
std::string time_text(const ClockReading& r);

}  // namespace tessal

namespace tessal {

// The local time of the machine, from a platform seam (clock_posix.cpp, clock_windows.cpp).
// A clock that cannot be read (clock_gettime or localtime_r failing) throws std::system_error.
class SystemClock : public Clock {
 public:
  ClockReading now() const override;
};

}  // namespace tessal
