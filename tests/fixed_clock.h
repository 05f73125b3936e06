// The clock of the tests and the fuzz targets: it always reads the same, so that the date and
// time lines of a dialogue are known in advance.
#pragma once

#include "dialogue/clock.h"

namespace tessal {

class FixedClock : public Clock {
 public:
  // 1991-04-23, 10:15:02 unless told otherwise.
  explicit FixedClock(const ClockReading& reading = {1991, 4, 23, 10, 15, 2, 0})
      : reading_(reading) {}
  ClockReading now() const override { return reading_; }

 private:
  ClockReading reading_;
};

}  // namespace tessal
