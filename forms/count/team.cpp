// The count's threads: started with the asynchronous signals held off (signal_mask.h), so a
// signal that comes meanwhile waits for the calling thread; all joined before the count
// returns.
#include "forms/count/team.h"

#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "forms/count/signal_mask.h"

namespace tessal {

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
  with_asynchronous_signals_blocked([&] {
    try {
      others.reserve(threads - 1);
      for (unsigned i = 1; i < threads; ++i) others.emplace_back(member, i);
    } catch (const std::exception&) {
      // No more threads to be had (std::system_error, std::bad_alloc): the members that did
      // start and the calling thread share the work.
    }
  });
  for (auto missing = others.size() + 1; missing < threads; ++missing)
    steps.leave(TeamSteps::Leaving::never_started);
  member(0);
  for (std::thread& t : others) t.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace tessal
