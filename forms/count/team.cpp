// The count's team: the members' threads started by member 1, detached, with small stacks
// and the asynchronous signals held off, and kept for the next team (signal_mask.h,
// threads.h); the calling thread waits only for the members to return from their work, never
// for a thread to end.
#include "forms/count/team.h"

#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <vector>

#include "forms/count/signal_mask.h"
#include "forms/count/threads.h"

namespace tessal {
namespace {

class Team {
 public:
  Team(unsigned members, const std::function<void(unsigned)>& work)
      : members_(members), work_(work) {
    // Reserved first: no slot moves while a thread may read it.
    slots_.reserve(members);
    starts_.reserve(members);
    for (unsigned i = 0; i < members; ++i) {
      slots_.push_back({this, i});
      starts_.push_back({&Team::run_member, &slots_.back()});
    }
  }

  // Member 0, on the calling thread: the start of member 1, its own part, then the wait for
  // the others.
  void run_caller() {
    with_asynchronous_signals_blocked([&] { start(1); });
    work(0);
    std::unique_lock lock(lock_);
    all_returned_.wait(lock, [&] { return returned_; });
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  struct Slot {
    Team* team;
    unsigned member;
  };

  static void run_member(void* slot) {
    Slot& s = *static_cast<Slot*>(slot);
    if (s.member == 1) {
      for (unsigned m = 2; m < s.team->members_; ++m) s.team->start(m);
    }
    s.team->work(s.member);
  }

  void start(unsigned member) {
    running_.fetch_add(1, std::memory_order_relaxed);
    if (!start_detached_thread(starts_[member], member_stack_bytes)) leave();
  }

  // The member's work, and then its leaving: the last of its touches of the team.
  void work(unsigned member) {
    try {
      work_(member);
    } catch (...) {
      const std::lock_guard lock(lock_);
      if (!failure_) failure_ = std::current_exception();
    }
    leave();
  }

  void leave() {
    if (running_.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    const std::lock_guard lock(lock_);
    returned_ = true;
    all_returned_.notify_all();
  }

  const unsigned members_;
  const std::function<void(unsigned)>& work_;
  std::vector<Slot> slots_;
  std::vector<ThreadStart> starts_;
  std::atomic<unsigned> running_{1};  // the members started and not yet returned
  std::mutex lock_;
  std::condition_variable all_returned_;
  bool returned_ = false;
  std::exception_ptr failure_;
};

}  // namespace

void run_team(unsigned members, const std::function<void(unsigned)>& work) {
  if (members <= 1) {
    work(0);
    return;
  }
  Team(members, work).run_caller();
}

}  // namespace tessal
