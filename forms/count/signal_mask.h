// The platform seam of the count's threads: starting them with the asynchronous signals held
// off, so that only the calling thread takes those signals. Built from signal_mask_posix.cpp
// or signal_mask_windows.cpp, whichever platform the build is for.
#pragma once

#include <functional>

namespace tessal {

// Calls start() with every asynchronous signal blocked on the calling thread, and puts the
// caller's mask back after, also when start throws: the threads started meanwhile take the
// blocked mask, and a signal that comes meanwhile waits for the calling thread. The signals
// of a fault in a thread itself (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS) stay
// unblocked. On Windows, which sends no signal to a thread (a console's control events come
// on a thread of their own), it only calls start().
void with_asynchronous_signals_blocked(const std::function<void()>& start);

}  // namespace tessal
