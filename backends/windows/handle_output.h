// Writing to a Windows handle (a file or a pipe): all of the bytes, whatever one WriteFile
// takes, and standard output as a stream buffer on top.
#pragma once

#include <array>
#include <cstddef>
#include <streambuf>

#include "backends/windows/win32.h"

namespace tessal {

// The errno that names a Win32 error the way the C library names the same failure on Linux:
// EPIPE for a pipe whose reader has gone, ENOSPC for a full disk, EBADF for a handle that is
// no handle, EACCES where writing is refused, EIO for anything else.
int errno_for(DWORD win32_error) noexcept;

// Writes all of the bytes through short writes. Returns 0 or errno_for the failure.
int write_all(HANDLE h, const char* data, std::size_t size) noexcept;

// Standard output as a stream buffer of its own, written with write_all: the C runtime's
// write would take text mode's CR LF and name a closed pipe EINVAL. A write that fails
// leaves the stream bad with errno set to its errno_for.
class HandleOutputBuffer : public std::streambuf {
 public:
  explicit HandleOutputBuffer(HANDLE h);
  HandleOutputBuffer(const HandleOutputBuffer&) = delete;
  HandleOutputBuffer& operator=(const HandleOutputBuffer&) = delete;
  ~HandleOutputBuffer() override { sync(); }

 protected:
  int_type overflow(int_type c) override;
  int sync() override;

 private:
  bool drain();

  HANDLE handle_;
  int error_ = 0;
  std::array<char, 4096> buf_;
};

}  // namespace tessal
