// A team of threads for one count: the calling thread and the others side by side, with a
// barrier between the steps of the count. Only the calling thread takes asynchronous signals,
// and no thread outlives the team.
#pragma once

#include <barrier>
#include <functional>

namespace tessal {

// Runs work(member, steps) on `threads` threads at once, member 0 on the calling thread; the
// members meet between steps with steps.arrive_and_wait(). The other threads block every
// asynchronous signal (SIGTERM, SIGHUP, SIGINT and the rest), so the calling thread's
// handlers take them, and all are joined before this returns, also when a member throws;
// the first exception is thrown again then. Where a thread cannot be started the team is
// smaller, so work must be handed out by whoever is there, never by member number alone.
// requires threads >= 1
void run_team(unsigned threads, const std::function<void(unsigned, std::barrier<>&)>& work);

}  // namespace tessal
