// Reading standard input when it is not the terminal (a file, a pipe, a fifo): a stream
// buffer that waits for input with poll(), so that a non-blocking pipe with nothing in it yet
// is waited for rather than taken for the end, and so that the screen's events (a resize, a
// return from a stop) are drawn while the program waits for the next byte.
#pragma once

#include <array>
#include <functional>
#include <streambuf>

namespace tessal {

class FdInputBuffer : public std::streambuf {
 public:
  explicit FdInputBuffer(int fd) : fd_(fd) {}
  FdInputBuffer(const FdInputBuffer&) = delete;
  FdInputBuffer& operator=(const FdInputBuffer&) = delete;

  // While waiting for input, also wait for wake_fd to become readable, and then call on_wake
  // (the display draws what happened to the screen) and go on waiting.
  void watch(int wake_fd, std::function<void()> on_wake) {
    wake_fd_ = wake_fd;
    on_wake_ = std::move(on_wake);
  }

 protected:
  // The next bytes, waited for as long as it takes: only a read of nothing (the writer has
  // gone, the file has ended) or a failed read is the end.
  int_type underflow() override;

 private:
  int fd_;
  int wake_fd_ = -1;
  std::function<void()> on_wake_;
  std::array<char, 4096> buf_;
};

}  // namespace tessal
