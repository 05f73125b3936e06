// Raw mode as an object, for the ends of the program that are a terminal: input modes (the
// break checking off, Ctrl-C and Ctrl-Z arriving as bytes) only where the keys are read,
// output processing off only where the screen is drawn. leave() is the one restore path,
// taken by the destructor, by the display at its end and by the signal handlers alike.
#pragma once

#include <signal.h>
#include <termios.h>

#include <atomic>
#include <cstddef>

namespace tessal {

// A screen drawn on the raw terminal: the bytes that undo its set-up when the program leaves
// the terminal, and that set it up again when the program comes back after a stop; and, after
// the leave bytes of an end by a signal, the line ended (CR LF) when the cursor stands inside
// one, so that what the shell writes then starts on a line of its own. All are called from
// signal handlers too, so they only fill the caller's buffer and return the number of bytes.
class ScreenModes {
 public:
  virtual std::size_t leave_bytes(char* buf, std::size_t size) const noexcept = 0;
  virtual std::size_t end_line_bytes(char* buf, std::size_t size) const noexcept = 0;
  virtual std::size_t resume_bytes(char* buf, std::size_t size) const noexcept = 0;

 protected:
  ~ScreenModes() = default;
};

class RawTerminal {
 public:
  static constexpr int ending_signal_count = 6;

  // keys_fd: where the keys are read; screen_fd: where the screen is drawn. Each one that is
  // a terminal gets the raw modes of its end (the two at once when both are the same
  // terminal); one that is not is left alone. The signal handlers are in place before raw mode
  // is entered. Entered with TCSANOW: keys typed before the start are kept.
  RawTerminal(int keys_fd, int screen_fd);
  ~RawTerminal();
  RawTerminal(const RawTerminal&) = delete;
  RawTerminal& operator=(const RawTerminal&) = delete;

  // How many bytes had been typed ahead when raw mode was entered, and whether the terminal's
  // own line discipline turned their CR (Enter) into LF then.
  std::size_t typed_ahead() const { return typed_ahead_; }
  bool typed_ahead_enter_is_lf() const { return typed_ahead_enter_is_lf_; }
  // Whether the line discipline echoed them on the terminal (ECHO was on).
  bool typed_ahead_echoed() const { return typed_ahead_echoed_; }

  // The screen whose leave bytes go to screen_fd at every end and after a stop, and whose
  // resume bytes follow raw mode after SIGCONT. nullptr detaches it.
  void attach(const ScreenModes* screen, int screen_fd);

  // The end: the screen's leave bytes, then the saved modes (TCSADRAIN). Only the first call
  // does anything. An ending signal that comes while it waits on the terminal still ends the
  // program, through leave_at_once().
  void leave() noexcept;
  // The end from a signal, when the terminal may have stopped reading: the saved modes first
  // (TCSANOW, nothing waits for the output to drain), then the leave bytes and the line ended,
  // written as far as the terminal takes them within a short wait. Async-signal-safe.
  void leave_at_once() noexcept;

  // For the handlers: the terminal given back for a stop, and taken again after it. Like
  // leave_at_once(), neither waits for the output to drain nor longer than a short wait for
  // the terminal to take its bytes. Async-signal-safe.
  void suspend() noexcept;
  void resume() noexcept;

 private:
  // leaving: leave() is writing the leave bytes and setting the saved modes.
  enum class State { raw, suspended, leaving, ended };

  // One terminal end: its fd, its modes at start and its raw modes.
  struct End {
    int fd = -1;
    termios saved{};
    termios raw{};
  };

  // SIGTERM, SIGHUP, SIGINT and SIGQUIT, SIGPIPE and SIGABRT: leave_at_once(), then the
  // signal takes its own course; one ignored at start stays ignored. SIGTSTP: the terminal
  // restored, then the stop; SIGCONT: raw mode and the screen's set-up again. Each one given a
  // handler is unblocked. One RawTerminal at a time installs them; the destructor takes them
  // back, and blocks again what was blocked at start.
  void install_signal_handlers();
  // Which of each end's modes to set, and which of the screen's bytes to write.
  enum class Modes { raw, saved };
  enum class ScreenBytes { leave, leave_by_signal, resume };
  void set_modes(Modes modes, int when) const noexcept;
  // limit_ms < 0: every byte, however long the terminal takes; else within about limit_ms.
  void write_screen(ScreenBytes which, int limit_ms) const noexcept;

  End ends_[2];
  struct sigaction old_actions_[ending_signal_count] {};  // what the ending signals had at start
  sigset_t handled_{};  // the signals given a handler: unblocked while raw mode lasts
  sigset_t reblock_{};  // those of them that were blocked at start
  int end_count_ = 0;
  std::size_t typed_ahead_ = 0;
  bool typed_ahead_enter_is_lf_ = false;
  bool typed_ahead_echoed_ = false;
  std::atomic<State> state_{State::ended};
  std::atomic<const ScreenModes*> screen_{nullptr};
  std::atomic<int> screen_fd_{-1};
  bool handlers_ = false;
};

}  // namespace tessal
