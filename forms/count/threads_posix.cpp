// The count's threads on POSIX systems: pthreads, detached, with the stack size set, each
// placed on a processor of its own as it starts, and kept for the next start: on the
// development machine (a virtual machine) starting one cost its creator some 60 us and the
// new thread often ran a scheduler tick (4 ms) late, while waking a kept one takes a few
// microseconds.
#include <pthread.h>
#include <sched.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

#include "forms/count/threads.h"

namespace tessal {
namespace {

// The most threads kept, and started: a team has at most 256 members, the calling thread one.
constexpr unsigned most_kept = 256;

// A kept thread's place: the start handed to it, `handed` set once it is there; a place no
// thread has taken yet is `fresh`.
constexpr std::uint32_t fresh = 2;
struct alignas(64) Kept {
  std::atomic<std::uint32_t> handed{fresh};
  ThreadStart start{};
#if defined(__linux__)
  cpu_set_t mask;  // the affinity mask it takes back as it starts, where `placed`
  bool placed = false;
#endif
};

// The kept threads and those of them waiting for a start. Nothing of it is allocated after
// it is made, so that a start never touches the heap. Never destroyed: its threads still wait
// in it when the process ends.
class Pool {
 public:
  // Runs `start` on a waiting thread, or on a new one.
  bool start(const ThreadStart& start, std::size_t stack_bytes) {
    Kept* kept = nullptr;
    {
      const std::lock_guard lock(lock_);
      if (idle_count_ > 0) {
        kept = idle_[--idle_count_];
      } else if (made_ < most_kept) {
        kept = &kept_[made_++];
      } else {
        return false;
      }
    }
    kept->start = start;
    if (kept->handed.exchange(1, std::memory_order_acq_rel) == fresh) {
      return start_thread(*kept, stack_bytes);
    }
    kept->handed.notify_one();
    return true;
  }

  static void* kept_main(void* place);

 private:
  // Sleeps until `kept` is handed its next start.
  void wait_for_start(Kept& kept) {
    {
      const std::lock_guard lock(lock_);
      idle_[idle_count_++] = &kept;
    }
    while (kept.handed.load(std::memory_order_acquire) == 0) {
      kept.handed.wait(0, std::memory_order_acquire);
    }
    kept.handed.store(0, std::memory_order_relaxed);
  }

  bool start_thread(Kept& kept, std::size_t stack_bytes);

  std::mutex lock_;
  std::array<Kept, most_kept> kept_;
  std::array<Kept*, most_kept> idle_{};
  unsigned idle_count_ = 0;
  unsigned made_ = 0;  // places taken
#if defined(__linux__)
  int first_below_ = 0;  // where the places' processors start from (start_thread)
#endif
};

Pool& pool() {
  static Pool* const p = new Pool;
  return *p;
}

void* Pool::kept_main(void* place) {
  Kept& kept = *static_cast<Kept*>(place);
#if defined(__linux__)
  if (kept.placed) pthread_setaffinity_np(pthread_self(), sizeof kept.mask, &kept.mask);
#endif
  kept.handed.store(0, std::memory_order_relaxed);
  for (;;) {
    const ThreadStart start = kept.start;
    start.run(start.argument);
    pool().wait_for_start(kept);
  }
  return nullptr;
}

bool Pool::start_thread(Kept& kept, std::size_t stack_bytes) {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
#if defined(__linux__)
  // Linux queues a new thread on its creator's processor, where it waits until the creator
  // is preempted, often a scheduler tick when the creator goes on computing: the thread is
  // placed on another processor instead, and takes the whole mask back as it starts. The
  // places go round the CPUs of the affinity mask from the one after the processor the first
  // place was made on (the first team's calling thread), so that the threads of a team start
  // on processors of their own, none on its caller's: places made by a member of the team
  // (team.cpp) would otherwise land on the caller's processor, which is busy with its part.
  cpu_set_t mask;
  if (sched_getaffinity(0, sizeof mask, &mask) == 0 && CPU_COUNT(&mask) > 1) {
    const int cpus = CPU_COUNT(&mask);
    const unsigned place = static_cast<unsigned>(&kept - kept_.data());
    if (place == 0) {
      const int here = sched_getcpu();
      first_below_ = 0;  // the CPUs of the mask below the first place's creator's
      for (int cpu = 0; cpu < here && cpu < CPU_SETSIZE; ++cpu) first_below_ += CPU_ISSET(cpu, &mask) ? 1 : 0;
    }
    const int step = 1 + static_cast<int>(place % static_cast<unsigned>(cpus - 1));
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0, k = 0; cpu < CPU_SETSIZE; ++cpu) {
      if (CPU_ISSET(cpu, &mask) && k++ == (first_below_ + step) % cpus) {
        CPU_SET(cpu, &one);
        break;
      }
    }
    if (CPU_COUNT(&one) == 1 && pthread_attr_setaffinity_np(&attributes, sizeof one, &one) == 0) {
      kept.mask = mask;
      kept.placed = true;
    }
  }
#endif
  pthread_t thread;
  const bool started =
      pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED) == 0 &&
      pthread_attr_setstacksize(&attributes, stack_bytes) == 0 &&
      pthread_create(&thread, &attributes, &Pool::kept_main, &kept) == 0;
  pthread_attr_destroy(&attributes);
  return started;
}

}  // namespace

bool start_detached_thread(const ThreadStart& start, std::size_t stack_bytes) {
  return pool().start(start, stack_bytes);
}

}  // namespace tessal
