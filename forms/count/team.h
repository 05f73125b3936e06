// A team of threads for one count: the calling thread and the others side by side, with a
// barrier between the steps of the count. Only the calling thread takes asynchronous signals,
// and no thread outlives the team.
#pragma once

#include <atomic>
#include <barrier>
#include <functional>

namespace tessal {

// Where the members of a team meet between the steps of their work.
class TeamSteps {
 public:
  explicit TeamSteps(unsigned members) : barrier_(members) {}
  // Waits until every member has come; false when one has failed meanwhile, so that what
  // the others would do next (on its unfinished results) is left undone.
  bool next() {
    barrier_.arrive_and_wait();
    return !failed_.load();
  }
  // Why a member leaves the steps early.
  enum class Leaving { failed, never_started };
  // A member that failed, or never started: never waited for again.
  void leave(Leaving why) {
    if (why == Leaving::failed) failed_.store(true);
    barrier_.arrive_and_drop();
  }

 private:
  std::barrier<> barrier_;
  std::atomic<bool> failed_{false};
};

// Runs work(member, steps) on `threads` threads at once, member 0 on the calling thread; the
// members meet between steps with steps.next(). The other threads block every asynchronous
// signal (SIGTERM, SIGHUP, SIGINT and the rest), so the calling thread's handlers take them,
// and all are joined before this returns, also when a member throws; the first exception is
// thrown again then. Where a thread cannot be started the team is smaller, so work must be
// handed out by whoever is there, never by member number alone (member 0 is always there).
// requires threads >= 1
void run_team(unsigned threads, const std::function<void(unsigned, TeamSteps&)>& work);

}  // namespace tessal
