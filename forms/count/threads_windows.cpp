// The count's threads on Windows: std::thread, detached, kept for the next team. Starting a
// thread costs about a millisecond under Wine (14 took 17-20 ms there against 4 on Linux on
// the same machine), more than the count at 2^53 - 1 takes on a team, so a thread whose run
// has returned waits for the next start instead of ending. Its stack is the default one the
// process's image asks for, which Windows only reserves and commits as it is used, so no size
// is set.
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "forms/count/threads.h"

namespace tessal {

namespace {

// The threads waiting for a start, and the starts handed to them and not yet taken.
struct Pool {
  std::mutex lock;
  std::condition_variable handed;
  std::vector<ThreadStart> starts;
  std::size_t idle = 0;  // threads waiting; those beyond starts.size() are free
};

// Never destroyed: its threads still wait in it when the process ends.
Pool& pool() {
  static Pool* const p = new Pool;
  return *p;
}

void pooled_thread(ThreadStart start) {
  Pool& p = pool();
  for (;;) {
    start.run(start.argument);
    std::unique_lock lock(p.lock);
    ++p.idle;
    p.handed.wait(lock, [&] { return !p.starts.empty(); });
    --p.idle;
    start = p.starts.back();
    p.starts.pop_back();
  }
}

}  // namespace

bool start_detached_thread(const ThreadStart& start, std::size_t) {
  Pool& p = pool();
  {
    const std::lock_guard lock(p.lock);
    if (p.idle > p.starts.size()) {
      p.starts.push_back(start);
      p.handed.notify_one();
      return true;
    }
  }
  try {
    std::thread(pooled_thread, start).detach();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace tessal
