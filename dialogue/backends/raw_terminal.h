// Raw mode as an object. The constructor saves the terminal's modes and enters raw mode with
// the break checking off (Ctrl-C and Ctrl-Z arrive as bytes); leave() is the one restore
// path, taken by the destructor, by the display at its end and by the signal handlers alike.
#pragma once

#include <termios.h>

#include <atomic>
#include <cstddef>

namespace tessal {

// Writes all of the bytes, through short writes and EINTR (and EAGAIN, by waiting). Returns 0
// or the errno of the write that failed. Async-signal-safe.
int write_all(int fd, const char* data, std::size_t size) noexcept;

// A screen drawn on the raw terminal: the bytes that undo its set-up when the program leaves
// the terminal, and that set it up again when the program comes back after a stop. Both are
// called from signal handlers too, so they only fill the caller's buffer and return the
// number of bytes.
class ScreenModes {
 public:
  virtual std::size_t leave_bytes(char* buf, std::size_t size) const noexcept = 0;
  virtual std::size_t resume_bytes(char* buf, std::size_t size) const noexcept = 0;

 protected:
  ~ScreenModes() = default;
};

class RawTerminal {
 public:
  // Saves the modes of the terminal on fd and enters raw mode (TCSAFLUSH: keys typed before
  // are dropped). Does nothing when fd is not a terminal.
  explicit RawTerminal(int fd);
  ~RawTerminal();
  RawTerminal(const RawTerminal&) = delete;
  RawTerminal& operator=(const RawTerminal&) = delete;

  bool active() const { return state_.load() != State::ended; }

  // The screen whose leave bytes go to screen_fd at every end and after a stop, and whose
  // resume bytes follow raw mode after SIGCONT. nullptr detaches it.
  void attach(const ScreenModes* screen, int screen_fd);

  // The end: the screen's leave bytes, then the saved modes (TCSADRAIN). Only the first call
  // does anything. Async-signal-safe.
  void leave() noexcept;

  // SIGTERM, SIGHUP, SIGINT and SIGQUIT sent by kill, and SIGABRT: leave(), then the signal
  // takes its own course. SIGTSTP: the terminal restored, then the stop; SIGCONT: raw mode and
  // the screen's set-up again. One RawTerminal at a time installs them; the destructor takes
  // them back.
  void install_signal_handlers();

  // For the handlers: the terminal given back for a stop, and taken again after it.
  void suspend() noexcept;
  void resume() noexcept;

 private:
  enum class State { raw, suspended, ended };

  void restore_modes() const noexcept;
  void write_screen(bool leaving) const noexcept;

  int fd_;
  termios saved_{};
  termios raw_{};
  std::atomic<State> state_{State::ended};
  std::atomic<const ScreenModes*> screen_{nullptr};
  std::atomic<int> screen_fd_{-1};
  bool handlers_ = false;
};

}  // namespace tessal
