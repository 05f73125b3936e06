// The one write loop of the Windows backend for files and pipes, and standard output's
// stream buffer over it.
#include "backends/windows/handle_output.h"

#include <algorithm>
#include <cerrno>
#include <limits>

namespace tessal {

int errno_for(DWORD win32_error) noexcept {
  switch (win32_error) {
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:             // the pipe is being closed
    case ERROR_PIPE_NOT_CONNECTED:  // its reader has gone (what Wine gives)
      return EPIPE;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_INVALID_HANDLE:
      return EBADF;
    case ERROR_ACCESS_DENIED:
      return EACCES;
    default:
      return EIO;
  }
}

int write_all(HANDLE h, const char* data, std::size_t size) noexcept {
  while (size > 0) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, std::numeric_limits<DWORD>::max()));
    DWORD written = 0;
    if (!WriteFile(h, data, chunk, &written, nullptr)) return errno_for(GetLastError());
    if (written == 0) return EIO;
    data += written;
    size -= written;
  }
  return 0;
}

HandleOutputBuffer::HandleOutputBuffer(HANDLE h) : handle_(h) { setp(buf_.data(), buf_.data() + buf_.size()); }

bool HandleOutputBuffer::drain() {
  const std::size_t n = static_cast<std::size_t>(pptr() - pbase());
  setp(buf_.data(), buf_.data() + buf_.size());
  if (error_ == 0 && n > 0) error_ = write_all(handle_, buf_.data(), n);
  if (error_ != 0) errno = error_;
  return error_ == 0;
}

HandleOutputBuffer::int_type HandleOutputBuffer::overflow(int_type c) {
  if (!drain()) return traits_type::eof();
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  *pptr() = traits_type::to_char_type(c);
  pbump(1);
  return c;
}

int HandleOutputBuffer::sync() { return drain() ? 0 : -1; }

}  // namespace tessal
