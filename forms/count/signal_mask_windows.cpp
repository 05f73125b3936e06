// The count threads' signal mask on Windows: there is none to set. Windows sends no signal to
// a thread; a console's control events (Ctrl-C, Ctrl-Break, closing the window) run their
// handler on a thread of their own.
#include "forms/count/signal_mask.h"

namespace tessal {

void with_asynchronous_signals_blocked(const std::function<void()>& start) { start(); }

}  // namespace tessal
