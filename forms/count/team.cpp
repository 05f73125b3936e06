// The count's threads. The new threads take the signal mask of the thread that starts them,
// so every asynchronous signal is blocked around their start and the caller's mask put back
// after: a signal that comes meanwhile waits for the calling thread. The signals of a fault
// in the thread itself (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS) stay unblocked.
#include "forms/count/team.h"

#include <pthread.h>
#include <signal.h>

#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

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

void run_team(unsigned threads, const std::function<void(unsigned, TeamSteps&)>& work) {
  TeamSteps steps(threads);
  std::mutex failure_lock;
  std::exception_ptr failure;
  // A member that throws leaves the steps, so the others never wait for it and stop.
  const auto member = [&](unsigned i) {
    try {
      work(i, steps);
    } catch (...) {
      {
        const std::lock_guard lock(failure_lock);
        if (!failure) failure = std::current_exception();
      }
      steps.leave(TeamSteps::Leaving::failed);
    }
  };

  std::vector<std::thread> others;
  {
    const AsynchronousSignalsBlocked blocked;
    try {
      others.reserve(threads - 1);
      for (unsigned i = 1; i < threads; ++i) others.emplace_back(member, i);
    } catch (const std::exception&) {
      // No more threads to be had (std::system_error, std::bad_alloc): the members that did
      // start and the calling thread share the work.
    }
  }
  for (auto missing = others.size() + 1; missing < threads; ++missing)
    steps.leave(TeamSteps::Leaving::never_started);
  member(0);
  for (std::thread& t : others) t.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace tessal
