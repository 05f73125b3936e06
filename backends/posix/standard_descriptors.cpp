// The standard descriptors that were closed at start, filled with descriptors that fail the
// same way, before the program opens anything of its own.
#include "backends/posix/standard_descriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace tessal {

void reserve_closed_standard_descriptors() noexcept {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The other direction from the descriptor's use: the use fails with EBADF, as it did.
    const int against_use = fd == STDIN_FILENO ? O_WRONLY : O_RDONLY;
    int filler = open("/dev/null", against_use);
    if (filler < 0) filler = open("/", O_RDONLY | O_DIRECTORY);  // no /dev/null (a bare chroot)
    // open() takes the lowest free number, which is fd, the ones below being open by now.
    if (filler >= 0 && filler != fd) {
      dup2(filler, fd);
      close(filler);
    }
  }
}

}  // namespace tessal
