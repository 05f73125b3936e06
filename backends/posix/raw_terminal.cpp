// Raw mode, its restoring, and the signals that must not leave the terminal raw. The signal
// handlers only call tcsetattr and have the screen fill a buffer and write it (all of it
// async-signal-safe); they never draw and never wait on a terminal that does not read.
// Assumes one thread.
#include "backends/posix/raw_terminal.h"

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <iterator>

#include "backends/posix/fd_output.h"

namespace tessal {

// ---- the handlers ----

namespace {

// The one program-wide variable: a signal handler has no other way to reach the terminal.
std::atomic<RawTerminal*> installed{nullptr};

// SIGPIPE: the keys come from the terminal and the dialogue goes to a pipe whose reader has
// gone (tessal | head): the default action would end the program with the terminal raw.
constexpr int ending_signals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGABRT, SIGPIPE};
static_assert(std::size(ending_signals) == RawTerminal::ending_signal_count);

// While the terminal's state changes, and while a handler runs, no other of our signals may
// cut in: a second handler would find the work half done and let the program die raw.
sigset_t handled_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : ending_signals) sigaddset(&set, sig);
  sigaddset(&set, SIGTSTP);
  sigaddset(&set, SIGCONT);
  return set;
}

class BlockedSignals {
 public:
  BlockedSignals() {
    const sigset_t set = handled_signals();
    sigprocmask(SIG_BLOCK, &set, &old_);
  }
  ~BlockedSignals() { sigprocmask(SIG_SETMASK, &old_, nullptr); }

 private:
  sigset_t old_;
};

extern "C" void on_ending_signal(int sig) {
  const int saved_errno = errno;
  if (RawTerminal* t = installed.load()) t->leave_at_once();
  // SA_RESETHAND put back the default action; raised again, the signal ends the program as it
  // would have, as soon as this handler returns.
  std::raise(sig);
  errno = saved_errno;
}

void install(int sig, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_mask = handled_signals();
  action.sa_flags = flags;
  sigaction(sig, &action, nullptr);
}

extern "C" void on_stop_signal(int) {
  const int saved_errno = errno;
  if (RawTerminal* t = installed.load()) t->suspend();
  // Stop for real: the default action, unblocked, and ours again once we are continued. In an
  // orphaned process group the stop does not happen and no SIGCONT follows, so the terminal
  // is taken back here too (after a real stop the SIGCONT handler does it once more).
  std::signal(SIGTSTP, SIG_DFL);
  std::raise(SIGTSTP);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  install(SIGTSTP, on_stop_signal, SA_RESTART);
  if (RawTerminal* t = installed.load()) t->resume();
  errno = saved_errno;
}

extern "C" void on_continue_signal(int) {
  const int saved_errno = errno;
  if (RawTerminal* t = installed.load()) t->resume();
  errno = saved_errno;
}

}  // namespace

// ---- raw mode ----

namespace {

bool same_terminal(int a, int b) {
  struct stat sa {}, sb {};
  return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_rdev == sb.st_rdev;
}

// The keys' end: no break checking (ISIG), no echo, no line discipline, no flow control, so
// that every key arrives at once as its bytes.
void make_raw_input(termios& t) {
  t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  t.c_cflag |= CS8;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
}

// The screen's end: no output processing, the program sends CR LF itself.
void make_raw_output(termios& t) { t.c_oflag &= ~static_cast<tcflag_t>(OPOST); }

}  // namespace

RawTerminal::RawTerminal(int keys_fd, int screen_fd) {
  const bool keys = keys_fd >= 0 && isatty(keys_fd) == 1;
  const bool screen = screen_fd >= 0 && isatty(screen_fd) == 1;
  int keys_end = -1;
  // What one terminal end is used for: the keys, the screen, or both.
  enum Use { for_keys = 1, for_screen = 2 };
  const auto add = [&](int fd, int use) {
    End& end = ends_[end_count_];
    if (tcgetattr(fd, &end.saved) != 0) return;
    if (use & for_keys) keys_end = end_count_;
    end.fd = fd;
    end.raw = end.saved;
    if (use & for_keys) make_raw_input(end.raw);
    if (use & for_screen) make_raw_output(end.raw);
    ++end_count_;
  };
  if (keys && screen && same_terminal(keys_fd, screen_fd)) {
    add(keys_fd, for_keys | for_screen);
  } else {
    if (keys) add(keys_fd, for_keys);
    if (screen) add(screen_fd, for_screen);
  }
  if (end_count_ == 0) return;

  {
    // A signal from here on finds its handler in place and the state it describes.
    BlockedSignals blocked;
    install_signal_handlers();
    state_ = State::raw;
    set_modes(Modes::raw, TCSANOW);
    if (keys_end >= 0) {
      // What was typed before went through the terminal's line discipline: it is kept, and the
      // keys note what the discipline made of Enter.
      int pending = 0;
      if (ioctl(keys_fd, FIONREAD, &pending) == 0 && pending > 0) typed_ahead_ = static_cast<std::size_t>(pending);
      const tcflag_t before = ends_[keys_end].saved.c_iflag;
      typed_ahead_enter_is_lf_ = (before & ICRNL) != 0 && (before & IGNCR) == 0;
      typed_ahead_echoed_ = (ends_[keys_end].saved.c_lflag & ECHO) != 0;
    }
  }
  // A parent may exec the program with signals blocked: the ones it handles must reach it, or
  // no signal could end it and no continue would take the terminal back. One that came
  // before is taken now.
  sigset_t was_blocked;
  sigprocmask(SIG_UNBLOCK, &handled_, &was_blocked);
  sigemptyset(&reblock_);
  for (int sig = 1; sig < NSIG; ++sig)
    if (sigismember(&handled_, sig) == 1 && sigismember(&was_blocked, sig) == 1) sigaddset(&reblock_, sig);
}

RawTerminal::~RawTerminal() {
  leave();
  if (!handlers_) return;
  {
    BlockedSignals blocked;
    for (std::size_t i = 0; i < std::size(ending_signals); ++i) sigaction(ending_signals[i], &old_actions_[i], nullptr);
    std::signal(SIGTSTP, SIG_DFL);
    std::signal(SIGCONT, SIG_DFL);
    installed.store(nullptr);
  }
  sigprocmask(SIG_BLOCK, &reblock_, nullptr);  // the mask as the parent gave it
}

void RawTerminal::attach(const ScreenModes* screen, int screen_fd) {
  BlockedSignals blocked;
  screen_fd_.store(screen_fd);
  screen_.store(screen);
}

void RawTerminal::install_signal_handlers() {
  if (handlers_) return;
  installed.store(this);
  sigemptyset(&handled_);
  for (std::size_t i = 0; i < std::size(ending_signals); ++i) {
    const int sig = ending_signals[i];
    // A signal ignored from the start (nohup, a caller that ignores SIGINT, SIGPIPE ignored so
    // that a write fails with EPIPE instead) cannot end the program, so it stays ignored.
    // SIGABRT ends it even when ignored: it always gets the handler.
    struct sigaction& old = old_actions_[i];
    if (sigaction(sig, nullptr, &old) != 0) old.sa_handler = SIG_DFL;
    if (sig != SIGABRT && old.sa_handler == SIG_IGN) continue;
    install(sig, on_ending_signal, SA_RESETHAND);
    sigaddset(&handled_, sig);
  }
  install(SIGTSTP, on_stop_signal, SA_RESTART);
  install(SIGCONT, on_continue_signal, SA_RESTART);
  sigaddset(&handled_, SIGTSTP);
  sigaddset(&handled_, SIGCONT);
  handlers_ = true;
}

// ---- leaving and coming back ----

namespace {

// A terminal that takes nothing in that time is not reading. Each handler waits at most this
// long, with the ending signals held back; a stop and its continue together stay well within
// a second.
constexpr int handler_write_limit_ms = 200;

}  // namespace

void RawTerminal::write_screen(ScreenBytes which, int limit_ms) const noexcept {
  const ScreenModes* screen = screen_.load();
  if (!screen) return;
  char buf[512];
  std::size_t n = which == ScreenBytes::resume ? screen->resume_bytes(buf, sizeof buf) : screen->leave_bytes(buf, sizeof buf);
  if (which == ScreenBytes::leave_by_signal) n += screen->end_line_bytes(buf + n, sizeof buf - n);
  // The terminal may be gone, or not reading: nothing more to do then.
  if (limit_ms < 0)
    write_all(screen_fd_.load(), buf, n);
  else
    write_bounded(screen_fd_.load(), buf, n, limit_ms);
}

void RawTerminal::set_modes(Modes modes, int when) const noexcept {
  for (int i = 0; i < end_count_; ++i) {
    int rc;
    do rc = tcsetattr(ends_[i].fd, when, modes == Modes::raw ? &ends_[i].raw : &ends_[i].saved);
    while (rc != 0 && errno == EINTR);
  }
}

// The ending signals are held back only while the state changes: the writes and the drain
// may wait on a terminal that does not read, and a signal then ends the program through
// leave_at_once(), which finishes the restore.
void RawTerminal::leave() noexcept {
  {
    BlockedSignals blocked;
    const State was = state_.load();
    if (was != State::raw) {
      if (was == State::suspended) state_.store(State::ended);
      return;  // already left or leaving, or given back for a stop
    }
    state_.store(State::leaving);
  }
  write_screen(ScreenBytes::leave, -1);
  set_modes(Modes::saved, TCSADRAIN);
  state_.store(State::ended);
}

void RawTerminal::leave_at_once() noexcept {
  BlockedSignals blocked;
  const State was = state_.exchange(State::ended);
  if (was != State::raw && was != State::leaving) return;
  set_modes(Modes::saved, TCSANOW);
  write_screen(ScreenBytes::leave_by_signal, handler_write_limit_ms);
}

// From the handler, with the ending signals held back: nothing here waits longer than the
// limit. A stop while leave() is under way finishes the restore at once instead, so that the
// shell never gets a raw terminal.
void RawTerminal::suspend() noexcept {
  BlockedSignals blocked;
  State expected = State::raw;
  if (!state_.compare_exchange_strong(expected, State::suspended)) {
    if (expected == State::leaving) leave_at_once();
    return;
  }
  set_modes(Modes::saved, TCSANOW);
  write_screen(ScreenBytes::leave, handler_write_limit_ms);
}

// Also after a SIGSTOP, which no handler sees: the shell may have set its own modes since.
// From the handler: raw modes at once and the resume bytes within the limit; the main flow
// draws the whole screen again anyway.
void RawTerminal::resume() noexcept {
  BlockedSignals blocked;
  const State was = state_.load();
  if (was != State::raw && was != State::suspended) return;
  set_modes(Modes::raw, TCSANOW);
  state_.store(State::raw);
  write_screen(ScreenBytes::resume, handler_write_limit_ms);
}

}  // namespace tessal
