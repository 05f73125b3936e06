// The platform seam that starts a thread of the count's team: detached, with a stack of a
// given size. Built from threads_posix.cpp or threads_windows.cpp, whichever platform the
// build is for.
#pragma once

#include <cstddef>

namespace tessal {

// What a new thread runs: run(argument), after which it ends.
struct ThreadStart {
  void (*run)(void* argument);
  void* argument;
};

// Starts start.run(start.argument) on a thread of its own that nobody joins, with a stack of
// about stack_bytes; the thread takes the calling thread's signal mask. `start` must stay
// where it is until run has begun. False when no thread could be had (the process's limit of
// threads, or no memory for one).
bool start_detached_thread(const ThreadStart& start, std::size_t stack_bytes);

}  // namespace tessal
