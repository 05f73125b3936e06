// Raw mode, its restoring, and the signals that must not leave the terminal raw. The signal
// handlers only have the screen fill a buffer, write it and call tcsetattr (all of it
// async-signal-safe); they never draw. Assumes one thread.
#include "dialogue/backends/raw_terminal.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace tessal {

// ---- writing ----

int write_all(int fd, const char* data, std::size_t size) noexcept {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n > 0) {
      data += n;
      size -= static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, -1);
    } else {
      return n < 0 ? errno : EIO;
    }
  }
  return 0;
}

// ---- the handlers ----

namespace {

// The one program-wide variable: a signal handler has no other way to reach the terminal.
std::atomic<RawTerminal*> installed{nullptr};

// SIGPIPE: the keys come from the terminal and the dialogue goes to a pipe whose reader has
// gone (tessal | head): the default action would end the program with the terminal raw.
constexpr int ending_signals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGABRT, SIGPIPE};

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
  if (RawTerminal* t = installed.load()) t->leave();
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

RawTerminal::RawTerminal(int fd) : fd_(fd) {
  if (!isatty(fd) || tcgetattr(fd, &saved_) != 0) return;
  raw_ = saved_;
  // No break checking (ISIG), no echo, no line discipline, no output processing: the program
  // sends CR LF itself and every key arrives at once as its bytes.
  raw_.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw_.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw_.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw_.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw_.c_cflag |= CS8;
  raw_.c_cc[VMIN] = 1;
  raw_.c_cc[VTIME] = 0;
  int rc;
  do rc = tcsetattr(fd_, TCSAFLUSH, &raw_);
  while (rc != 0 && errno == EINTR);
  if (rc == 0) state_ = State::raw;
}

RawTerminal::~RawTerminal() {
  leave();
  if (handlers_) {
    BlockedSignals blocked;
    for (int sig : ending_signals) std::signal(sig, SIG_DFL);
    std::signal(SIGTSTP, SIG_DFL);
    std::signal(SIGCONT, SIG_DFL);
    installed.store(nullptr);
  }
}

void RawTerminal::attach(const ScreenModes* screen, int screen_fd) {
  BlockedSignals blocked;
  screen_fd_.store(screen_fd);
  screen_.store(screen);
}

void RawTerminal::install_signal_handlers() {
  if (handlers_ || !active()) return;
  installed.store(this);
  for (int sig : ending_signals) {
    // A SIGPIPE ignored from the start cannot end the program (a write fails with EPIPE
    // instead), so it stays ignored.
    struct sigaction old {};
    if (sig == SIGPIPE && sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    install(sig, on_ending_signal, SA_RESETHAND);
  }
  install(SIGTSTP, on_stop_signal, SA_RESTART);
  install(SIGCONT, on_continue_signal, SA_RESTART);
  handlers_ = true;
}

// ---- leaving and coming back ----

void RawTerminal::write_screen(bool leaving) const noexcept {
  const ScreenModes* screen = screen_.load();
  if (!screen) return;
  char buf[512];
  const std::size_t n = leaving ? screen->leave_bytes(buf, sizeof buf) : screen->resume_bytes(buf, sizeof buf);
  write_all(screen_fd_.load(), buf, n);  // the terminal may be gone: nothing more to do then
}

void RawTerminal::restore_modes() const noexcept {
  int rc;
  do rc = tcsetattr(fd_, TCSADRAIN, &saved_);
  while (rc != 0 && errno == EINTR);
}

void RawTerminal::leave() noexcept {
  BlockedSignals blocked;
  const State was = state_.exchange(State::ended);
  if (was != State::raw) return;  // already left, or given back for a stop
  write_screen(true);
  restore_modes();
}

void RawTerminal::suspend() noexcept {
  BlockedSignals blocked;
  State expected = State::raw;
  if (!state_.compare_exchange_strong(expected, State::suspended)) return;
  write_screen(true);
  restore_modes();
}

// Also after a SIGSTOP, which no handler sees: the shell may have set its own modes since.
void RawTerminal::resume() noexcept {
  BlockedSignals blocked;
  if (state_.load() == State::ended) return;
  int rc;
  do rc = tcsetattr(fd_, TCSADRAIN, &raw_);
  while (rc != 0 && errno == EINTR);
  state_.store(State::raw);
  write_screen(false);
}

}  // namespace tessal
