// SIGINT and SIGTERM as a request to stop, for a run that must end at a point of its own
// choosing (the table mode: after whole lines only); then the signal is raised again, so
// that the program ends the way the signal ends it.
#pragma once

namespace tessal {

class StopSignals {
 public:
  // Catches SIGINT and SIGTERM, except one ignored at the start (nohup), which stays ignored.
  StopSignals();
  // The handlers taken back.
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // Whether one of them came.
  bool requested() const noexcept;
  // Ends the program by the signal that came, at its default action. requires requested()
  [[noreturn]] void end_by_signal() noexcept;
};

}  // namespace tessal
