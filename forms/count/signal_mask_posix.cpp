// The count threads' signal mask on POSIX systems: new threads take the mask of the thread
// that starts them, so every asynchronous signal is blocked around their start.
#include <pthread.h>
#include <signal.h>

#include "forms/count/signal_mask.h"

namespace tessal {

namespace {

class AsynchronousSignalsBlocked {
 public:
  AsynchronousSignalsBlocked() {
    sigset_t set;
    sigfillset(&set);
    for (const int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS})
      sigdelset(&set, fault);
    pthread_sigmask(SIG_BLOCK, &set, &old_);
  }
  ~AsynchronousSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
  AsynchronousSignalsBlocked(const AsynchronousSignalsBlocked&) = delete;
  AsynchronousSignalsBlocked& operator=(const AsynchronousSignalsBlocked&) = delete;

 private:
  sigset_t old_;
};

}  // namespace

void with_asynchronous_signals_blocked(const std::function<void()>& start) {
  const AsynchronousSignalsBlocked blocked;
  start();
}

}  // namespace tessal
