// Writing to a file descriptor: all of the bytes whatever the descriptor takes at a time, a
// bounded write for a terminal that may have stopped reading, and standard output as a stream
// buffer on top of them.
#pragma once

#include <array>
#include <cstddef>
#include <streambuf>

namespace tessal {

// Writes all of the bytes, through short writes and EINTR (and EAGAIN, by waiting). Returns 0
// or the errno of the write that failed. Async-signal-safe.
int write_all(int fd, const char* data, std::size_t size) noexcept;

// Writes what fd takes within about limit_ms and never blocks longer: for a terminal that may
// have stopped reading. Async-signal-safe.
void write_bounded(int fd, const char* data, std::size_t size, int limit_ms) noexcept;

// Standard output as a stream buffer of its own: bytes written with write_all, so a short
// write, EINTR and EAGAIN (a non-blocking pipe that is full: wait until it takes more) are
// not failures. A write that fails leaves the stream bad.
class FdOutputBuffer : public std::streambuf {
 public:
  explicit FdOutputBuffer(int fd);
  FdOutputBuffer(const FdOutputBuffer&) = delete;
  FdOutputBuffer& operator=(const FdOutputBuffer&) = delete;
  ~FdOutputBuffer() override { sync(); }

 protected:
  int_type overflow(int_type c) override;
  int sync() override;

 private:
  bool drain();

  int fd_;
  bool failed_ = false;
  std::array<char, 4096> buf_;
};

}  // namespace tessal
