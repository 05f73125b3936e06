// The terminal's key source. It blocks in poll() until a byte comes; while the decoder holds
// bytes back (an ESC, a sequence or character not yet complete) the poll waits only a short
// time, and the decoder's timeout settles them: a lone ESC never blocks.
#include "backends/posix/terminal_keys.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <system_error>

namespace tessal {

// ---- reading ----

// Read at once, and never waited for: they are there already.
std::string TerminalKeys::keep_typed_ahead(std::size_t bytes, bool enter_is_lf) {
  std::string typed;
  char buf[1024];
  while (typed.size() < bytes) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) break;
    const ssize_t n = ::read(fd_, buf, std::min(sizeof buf, bytes - typed.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    typed.append(buf, static_cast<std::size_t>(n));
  }
  keys_.new_burst();
  for (const char c : typed) {
    const auto b = static_cast<std::uint8_t>(enter_is_lf && c == '\n' ? '\r' : c);
    for (const Key& k : decoder_.add(b)) keys_.push(k);
  }
  return typed;
}

// The reader of the output has gone (POLLERR on a pipe's writing end): the end a write there
// would bring, at once.
void TerminalKeys::output_gone() {
  std::raise(SIGPIPE);
  throw std::system_error(EPIPE, std::generic_category(), "writing the output");
}

// Waits up to timeout_ms (-1: no limit) for the keys' bytes. A wake-up on the other fd is
// handed to on_wake and the wait goes on; the watched output is polled for its reader going
// away. Returns what poll returned for the keys alone.
int TerminalKeys::wait(int timeout_ms) {
  for (;;) {
    const bool watching = wake_fd_ >= 0 && on_wake_;
    // A negative fd is not polled.
    pollfd p[3] = {{fd_, POLLIN, 0}, {watching ? wake_fd_ : -1, POLLIN, 0}, {watched_, 0, 0}};
    const int ready = ::poll(p, 3, timeout_ms);
    if (ready <= 0) return ready;
    if (p[2].revents & (POLLERR | POLLHUP)) output_gone();
    if (p[2].revents & POLLNVAL) watched_ = -1;
    if (watching && (p[1].revents & POLLIN)) on_wake_();
    if (p[0].revents != 0) return 1;
  }
}

bool TerminalKeys::fill() {
  // Everything read so far has been handled: from here the reader waits for more.
  const auto waiting_since = std::chrono::steady_clock::now();
  for (;;) {
    const int ready = wait(decoder_.pending() ? escape_wait_ms : -1);
    if (ready < 0) {
      if (errno == EINTR) continue;  // SIGCONT and the like
      return false;
    }
    if (ready == 0) {
      for (const Key& k : decoder_.timeout()) keys_.push(k);
      return true;
    }
    unsigned char buf[1024];
    const ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return false;  // end of file, or EIO: the terminal hung up
    // A burst is defined by time, not by reads: bytes that came without a wait longer than
    // burst_gap go with the ones before, however a slow link cuts a paste into pieces (and
    // bytes that were already there when the reader came back from drawing waited for none).
    if (std::chrono::steady_clock::now() - waiting_since > burst_gap) keys_.new_burst();
    for (ssize_t i = 0; i < n; ++i)
      for (const Key& k : decoder_.add(buf[i])) keys_.push(k);
    return true;
  }
}

std::optional<Key> TerminalKeys::read_key() {
  while (keys_.empty())
    if (!fill()) return std::nullopt;
  return keys_.pop();
}

// ---- the key prompt ----

void TerminalKeys::discard_typeahead() {
  // The pause lets keys already on their way arrive, so they are dropped with the others.
  constexpr int pause_ms = 100;
  ::poll(nullptr, 0, pause_ms);
  ::tcflush(fd_, TCIFLUSH);
  decoder_.reset();
  keys_.clear();
}

// Any byte is a key here, a function key's sequence too; the end of the input ends the wait.
void TerminalKeys::wait_any_key() {
  if (keys_.empty() && !decoder_.pending()) {
    while (wait(-1) < 0 && errno == EINTR) {
    }
    unsigned char buf[64];
    ssize_t n;
    do n = ::read(fd_, buf, sizeof buf);
    while (n < 0 && errno == EINTR);
  }
  // A key that sends a sequence is gone whole: nothing of it is left for the shell.
  ::tcflush(fd_, TCIFLUSH);
  decoder_.reset();
  keys_.clear();
}

}  // namespace tessal
