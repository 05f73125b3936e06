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

// "YYYY-MM-DD": the first two digits are 19 while year - 1900 is below 100, 20 after.
std::string date_text(const ClockReading& r);
// "HH:MM:SS", the seconds rounded by the hundredths; the hour is not wrapped (24:00:00).
std::string time_text(const ClockReading& r);

}  // namespace tessal

namespace tessal {

// The local time of the machine.
class SystemClock : public Clock {
 public:
  ClockReading now() const override;
};

}  // namespace tessal
