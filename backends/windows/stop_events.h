// Ctrl-C and Ctrl-Break (and the console window closed) as a request to stop, for a run that
// must end at a point of its own choosing (the table mode: after whole lines only); then the
// process ends as the console's own handling ends it.
#pragma once

namespace tessal {

class StopEvents {
 public:
  // Takes the console's control events.
  StopEvents();
  ~StopEvents();
  StopEvents(const StopEvents&) = delete;
  StopEvents& operator=(const StopEvents&) = delete;

  // Whether one came.
  bool requested() const noexcept;
  // Ends the process with the status the console's own handling gives a Ctrl-C
  // (STATUS_CONTROL_C_EXIT). requires requested()
  [[noreturn]] void end_by_event() noexcept;
};

}  // namespace tessal
