// The terminal's key source. It blocks in poll() until a byte comes; while the decoder holds
// bytes back (an ESC, a sequence or character not yet complete) the poll waits only a short
// time, and the decoder's timeout settles them: a lone ESC never blocks.
#include "dialogue/backends/terminal_keys.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace tessal {

// ---- reading ----

bool TerminalKeys::fill() {
  for (;;) {
    pollfd p{fd_, POLLIN, 0};
    const int ready = ::poll(&p, 1, decoder_.pending() ? escape_wait_ms : -1);
    if (ready < 0) {
      if (errno == EINTR) continue;  // SIGCONT and the like
      return false;
    }
    if (ready == 0) {
      for (const Key& k : decoder_.timeout()) ready_.push_back(k);
      return true;
    }
    unsigned char buf[64];
    const ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return false;  // end of file, or EIO: the terminal hung up
    for (ssize_t i = 0; i < n; ++i)
      for (const Key& k : decoder_.add(buf[i])) ready_.push_back(k);
    return true;
  }
}

std::optional<Key> TerminalKeys::read_key() {
  while (ready_.empty())
    if (!fill()) return std::nullopt;
  const Key key = ready_.front();
  ready_.pop_front();
  return key;
}

// ---- the key prompt ----

void TerminalKeys::discard_typeahead() {
  // The pause lets keys already on their way arrive, so they are dropped with the others.
  constexpr int pause_ms = 100;
  ::poll(nullptr, 0, pause_ms);
  ::tcflush(fd_, TCIFLUSH);
  decoder_.reset();
  ready_.clear();
}

// Any byte is a key here, a function key's sequence too; the end of the input ends the wait.
void TerminalKeys::wait_any_key() {
  if (ready_.empty() && !decoder_.pending()) {
    unsigned char buf[64];
    ssize_t n;
    do n = ::read(fd_, buf, sizeof buf);
    while (n < 0 && errno == EINTR);
  }
  // A key that sends a sequence is gone whole: nothing of it is left for the shell.
  ::tcflush(fd_, TCIFLUSH);
  decoder_.reset();
  ready_.clear();
}

}  // namespace tessal
