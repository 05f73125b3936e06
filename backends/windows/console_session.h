// The console's state for the length of the program, as an object: its input and output
// modes and code pages saved at start and put back at every end through one restore path,
// which the destructor, the display's end and the console's control handler all take.
// Ctrl-C is a key (processed input off); a CTRL_C_EVENT that comes anyway is the break key in
// its turn; Ctrl-Break, closing the console window, log-off and shutdown end the program.
#pragma once

#include <atomic>

#include "backends/windows/console_display.h"
#include "backends/windows/win32.h"

namespace tessal {

// The modes the program sets, from the modes the console had.
// Keys: window events (a size change) on; processed input (Ctrl-C a key, not an event), line
// input, echo, mouse input and virtual-terminal input (under which some consoles drop the
// arrows and ESC) off; quick edit kept as the user had it.
DWORD program_input_mode(DWORD saved);
// Screen: processed output (BEL beeps) with virtual-terminal processing; wrapping at the end
// of a row off, for the program breaks its own lines.
DWORD program_output_mode_with_escapes(DWORD saved);
// The same where the console takes no escape sequences.
DWORD program_output_mode_without_escapes(DWORD saved);

class ConsoleSession {
 public:
  // keys: the console's input handle when the keys are read from it, else nullptr; screen:
  // its output handle when the screen is drawn on it, else nullptr. Each end that is given
  // gets the program's modes; the control handler is in place before them.
  ConsoleSession(HANDLE keys, HANDLE screen);
  ~ConsoleSession();
  ConsoleSession(const ConsoleSession&) = delete;
  ConsoleSession& operator=(const ConsoleSession&) = delete;

  // The screen end took virtual-terminal processing.
  bool escapes() const { return escapes_; }
  // Set when a CTRL_C_EVENT came while the keys are read from the console; the key reader
  // waits on it beside the console and resets it.
  HANDLE break_event() const { return break_event_; }

  // The screen whose leave_screen() every end takes first; nullptr detaches it.
  void attach(ScreenLeave* screen) { screen_.store(screen); }

  // The end: the screen's leave, then the saved modes and code pages. Only the first call
  // does anything; safe from the control handler's thread.
  void leave() noexcept;

 private:
  static BOOL WINAPI on_control(DWORD event);

  struct End {
    HANDLE handle = nullptr;
    DWORD saved_mode = 0;
  };
  End keys_;
  End screen_end_;
  UINT saved_input_code_page_ = 0;
  UINT saved_output_code_page_ = 0;
  bool escapes_ = false;
  HANDLE break_event_ = nullptr;
  std::atomic<ScreenLeave*> screen_{nullptr};
  std::atomic<bool> left_{false};
  bool handler_ = false;
};

}  // namespace tessal
