// The one write loop of the POSIX backends, and standard output's stream buffer over it.
#include "backends/posix/fd_output.h"

#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace tessal {

// ---- writing ----

namespace {

long elapsed_ms(const timespec& since) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (now.tv_sec - since.tv_sec) * 1000 + (now.tv_nsec - since.tv_nsec) / 1000000;
}

// The one write loop: short writes and EINTR go on, EAGAIN waits in poll() for room, for no
// longer than what is left of limit_ms (no limit when it is negative). Returns 0, the errno
// of the write that failed, or ETIMEDOUT.
int write_within(int fd, const char* data, std::size_t size, int limit_ms) noexcept {
  timespec start{};
  if (limit_ms >= 0) clock_gettime(CLOCK_MONOTONIC, &start);
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n > 0) {
      data += n;
      size -= static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      const long left = limit_ms < 0 ? -1 : limit_ms - elapsed_ms(start);
      if (limit_ms >= 0 && left <= 0) return ETIMEDOUT;
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, static_cast<int>(left));
    } else {
      return n < 0 ? errno : EIO;
    }
  }
  return 0;
}

}  // namespace

int write_all(int fd, const char* data, std::size_t size) noexcept {
  return write_within(fd, data, size, -1);
}

// The fd's open file is made non-blocking for the writes and put back as it was: a write on a
// terminal whose buffer is full then fails with EAGAIN instead of waiting, and poll() waits
// for room no longer than what is left of the limit.
void write_bounded(int fd, const char* data, std::size_t size, int limit_ms) noexcept {
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0) return;
  if ((flags & O_NONBLOCK) == 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  write_within(fd, data, size, limit_ms);
  if ((flags & O_NONBLOCK) == 0) fcntl(fd, F_SETFL, flags);
}

// ---- standard output ----

FdOutputBuffer::FdOutputBuffer(int fd) : fd_(fd) { setp(buf_.data(), buf_.data() + buf_.size()); }

bool FdOutputBuffer::drain() {
  const std::size_t n = static_cast<std::size_t>(pptr() - pbase());
  setp(buf_.data(), buf_.data() + buf_.size());
  if (failed_ || n == 0) return !failed_;
  failed_ = write_all(fd_, buf_.data(), n) != 0;
  return !failed_;
}

FdOutputBuffer::int_type FdOutputBuffer::overflow(int_type c) {
  if (!drain()) return traits_type::eof();
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  *pptr() = traits_type::to_char_type(c);
  pbump(1);
  return c;
}

int FdOutputBuffer::sync() { return drain() ? 0 : -1; }

}  // namespace tessal
