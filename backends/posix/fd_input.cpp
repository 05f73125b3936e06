// Standard input's stream buffer: poll() on the input and on the screen's wake-up pipe before
// every read, so that the read itself never waits while the screen has something to draw.
#include "backends/posix/fd_input.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace tessal {

FdInputBuffer::int_type FdInputBuffer::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  for (;;) {
    const bool watching = wake_fd_ >= 0 && on_wake_;
    pollfd p[2] = {{fd_, POLLIN, 0}, {watching ? wake_fd_ : -1, POLLIN, 0}};  // a negative fd is not polled
    const int ready = ::poll(p, 2, -1);
    if (ready < 0) {
      if (errno == EINTR) continue;  // a stop and continue, a resize: the wake-up pipe has it
      return traits_type::eof();
    }
    if (watching && (p[1].revents & POLLIN)) on_wake_();
    if (p[0].revents == 0) continue;
    // Readable, at its end (POLLHUP), or in error: the read tells which.
    const ssize_t n = ::read(fd_, buf_.data(), buf_.size());
    if (n > 0) {
      setg(buf_.data(), buf_.data(), buf_.data() + n);
      return traits_type::to_int_type(*gptr());
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    return traits_type::eof();
  }
}

}  // namespace tessal
