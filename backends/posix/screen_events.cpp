// The self-pipe behind ScreenEvents. Both ends are non-blocking: a handler never waits for a
// full pipe (one byte there is enough to wake the key wait), and the main flow never waits
// to empty it.
#include "backends/posix/screen_events.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

namespace tessal {

namespace {

// A handler has no other way to reach the pipe: the one program-wide state of this file.
std::atomic<int> wake_write_fd{-1};
std::atomic<bool> resized{false};
std::atomic<bool> continued{false};
struct sigaction old_winch {};

void wake() noexcept {
  const int fd = wake_write_fd.load();
  if (fd < 0) return;
  const int saved_errno = errno;
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);  // a full pipe is awake already
  errno = saved_errno;
}

extern "C" void on_window_change(int) { ScreenEvents::note_resized(); }

}  // namespace

void ScreenEvents::note_resized() noexcept {
  resized.store(true);
  wake();
}

void ScreenEvents::note_continued() noexcept {
  continued.store(true);
  wake();
}

ScreenEvents::ScreenEvents() {
  int fds[2];
  if (::pipe(fds) == 0) {
    for (int fd : fds) {
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
      ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    read_fd_ = fds[0];
    write_fd_ = fds[1];
  }
  resized.store(false);
  continued.store(false);
  wake_write_fd.store(write_fd_);
  struct sigaction action {};
  action.sa_handler = on_window_change;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;  // reads of redirected input go on
  sigaction(SIGWINCH, &action, &old_winch);
  // A parent may exec the program with SIGWINCH blocked: a resize must still be seen.
  sigset_t winch, was_blocked;
  sigemptyset(&winch);
  sigaddset(&winch, SIGWINCH);
  sigprocmask(SIG_UNBLOCK, &winch, &was_blocked);
  winch_was_blocked_ = sigismember(&was_blocked, SIGWINCH) == 1;
}

ScreenEvents::~ScreenEvents() {
  if (winch_was_blocked_) {
    sigset_t winch;
    sigemptyset(&winch);
    sigaddset(&winch, SIGWINCH);
    sigprocmask(SIG_BLOCK, &winch, nullptr);
  }
  sigaction(SIGWINCH, &old_winch, nullptr);
  wake_write_fd.store(-1);
  if (read_fd_ >= 0) ::close(read_fd_);
  if (write_fd_ >= 0) ::close(write_fd_);
}

ScreenEvents::Pending ScreenEvents::take() {
  Pending p;
  // The pipe first, then the flags: an event noted in between leaves a spare byte (one more
  // wake-up, nothing to do), one noted after leaves its flag and its byte.
  if (read_fd_ >= 0) {
    char buf[64];
    while (::read(read_fd_, buf, sizeof buf) > 0) {
    }
  }
  p.resized = resized.exchange(false);
  p.continued = continued.exchange(false);
  return p;
}

}  // namespace tessal
