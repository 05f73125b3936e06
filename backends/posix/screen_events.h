// Resizes and returns from a stop, noted by signal handlers and taken by the main flow. The
// handlers only set a flag and write a byte to a pipe (async-signal-safe); the key wait polls
// the pipe's other end and wakes up, and the display draws again when it next runs, so that
// nothing is ever drawn from a handler and a count in progress draws when it is done.
#pragma once

namespace tessal {

class ScreenEvents {
 public:
  struct Pending {
    bool resized = false;
    bool continued = false;
    explicit operator bool() const { return resized || continued; }
  };

  // Opens the pipe and catches SIGWINCH, unblocked. One at a time; the destructor puts back
  // the action and the mask SIGWINCH had before.
  ScreenEvents();
  ~ScreenEvents();
  ScreenEvents(const ScreenEvents&) = delete;
  ScreenEvents& operator=(const ScreenEvents&) = delete;

  // Readable while an event is pending; -1 when no pipe could be made.
  int wake_fd() const { return read_fd_; }

  // What happened since the last call; empties the pipe.
  Pending take();

  // For the handlers (SIGCONT's is the terminal's own): note the event. Async-signal-safe.
  static void note_resized() noexcept;
  static void note_continued() noexcept;

 private:
  int read_fd_ = -1;
  int write_fd_ = -1;
  bool winch_was_blocked_ = false;
};

}  // namespace tessal
