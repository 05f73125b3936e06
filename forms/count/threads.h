// The platform seam that runs the count's team on threads: detached, with a stack of a given
// size, kept once started and handed the next start, so that a process starts each thread
// once and a team's members start in microseconds. Built from threads_posix.cpp or
// threads_windows.cpp, whichever platform the build is for.
#pragma once

#include <cstddef>

namespace tessal {

// What a thread runs: run(argument), after which it waits for the next start.
struct ThreadStart {
  void (*run)(void* argument);
  void* argument;
};

// Runs start.run(start.argument) on a thread of its own that nobody joins: a kept thread that
// waits for a start, or a new one (then with a stack of about stack_bytes, which it keeps
// for the later starts); the thread takes the calling thread's signal mask when it is new,
// and keeps the mask it had otherwise. `start` is copied. False when no thread could be had
// (the process's limit of threads, no memory for one, or as many kept as the platform keeps:
// at least 256).
bool start_detached_thread(const ThreadStart& start, std::size_t stack_bytes);

}  // namespace tessal
