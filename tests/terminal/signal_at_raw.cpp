// Preloaded into the program by one screen test (LD_PRELOAD): SIGTERM raised the moment the
// terminal is first put into raw mode, as a signal sent at the program's start may come.
#include <dlfcn.h>
#include <signal.h>
#include <termios.h>

extern "C" int tcsetattr(int fd, int when, const struct termios* t) {
  using Real = int (*)(int, int, const struct termios*);
  static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "tcsetattr"));
  static bool raised = false;
  const int rc = real(fd, when, t);
  if (!raised && rc == 0 && (t->c_lflag & ICANON) == 0) {
    raised = true;
    raise(SIGTERM);
  }
  return rc;
}
