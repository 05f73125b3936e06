// The machine's local clock on Windows: GetLocalTime, in the time zone Windows is set to.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "dialogue/clock.h"

namespace tessal {

ClockReading SystemClock::now() const {
  SYSTEMTIME t{};
  GetLocalTime(&t);
  // A leap second (60) reads as 59.
  return ClockReading{t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond > 59 ? 59 : t.wSecond,
                      t.wMilliseconds / 10};
}

}  // namespace tessal
