// The console's control events as a stop request. The handler runs on a thread of its own and
// only sets a flag.
#include "backends/windows/stop_events.h"

#include <atomic>

#include "backends/windows/win32.h"

namespace tessal {

namespace {

// What the handler needs: whether a stop came.
std::atomic<bool> stop_requested{false};

BOOL WINAPI on_control(DWORD) {
  stop_requested.store(true);
  return TRUE;
}

}  // namespace

StopEvents::StopEvents() { SetConsoleCtrlHandler(&on_control, TRUE); }

StopEvents::~StopEvents() { SetConsoleCtrlHandler(&on_control, FALSE); }

bool StopEvents::requested() const noexcept { return stop_requested.load(); }

void StopEvents::end_by_event() noexcept { ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT)); }

}  // namespace tessal
