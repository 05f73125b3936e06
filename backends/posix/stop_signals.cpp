// SIGINT and SIGTERM caught as a stop request: the handler only notes the signal; the
// program stops where it can, puts the default action back and raises the signal again.
#include "backends/posix/stop_signals.h"

#include <signal.h>
#include <unistd.h>

namespace tessal {

namespace {

// The signal that came, 0 before one: written by the handler only.
volatile sig_atomic_t caught = 0;

extern "C" void note_signal(int signal) { caught = signal; }

constexpr int stop_signals[] = {SIGINT, SIGTERM};

}  // namespace

StopSignals::StopSignals() {
  for (const int s : stop_signals) {
    struct sigaction old{};
    sigaction(s, nullptr, &old);
    if (old.sa_handler == SIG_IGN) continue;
    struct sigaction action{};
    action.sa_handler = note_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;  // a write goes on: the lines it carries stay whole
    sigaction(s, &action, nullptr);
  }
}

StopSignals::~StopSignals() {
  for (const int s : stop_signals) {
    struct sigaction old{};
    sigaction(s, nullptr, &old);
    if (old.sa_handler == note_signal) signal(s, SIG_DFL);
  }
}

bool StopSignals::requested() const noexcept { return caught != 0; }

void StopSignals::end_by_signal() noexcept {
  const int s = caught;
  signal(s, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, s);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(s);
  _exit(128 + s);  // not reached: the default action of SIGINT and SIGTERM ends the process
}

}  // namespace tessal
