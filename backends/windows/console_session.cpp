// The console's modes, code pages and control events for the length of the program.
#include "backends/windows/console_session.h"

namespace tessal {

namespace {

// The one session whose end the control handler takes: what a handler needs, and nothing else
// is kept program-wide.
std::atomic<ConsoleSession*> handled_session{nullptr};
// Whether Ctrl-C is a key (the keys are read from the console): then its event is the break.
std::atomic<bool> ctrl_c_is_break{false};

// Wine's console on a Unix terminal takes the escape sequences but misplaces and drops text
// once a write holds more than a few short ones (measured with Wine 8.0 in tmux), while it
// draws the cell calls right: there the screen is drawn with those.
bool escapes_drawn_wrong() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace

DWORD program_input_mode(DWORD saved) {
  return ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS | (saved & ENABLE_QUICK_EDIT_MODE);
}

DWORD program_output_mode_with_escapes(DWORD saved) {
  return (saved & ~static_cast<DWORD>(ENABLE_WRAP_AT_EOL_OUTPUT)) | ENABLE_PROCESSED_OUTPUT |
         ENABLE_VIRTUAL_TERMINAL_PROCESSING;
}

DWORD program_output_mode_without_escapes(DWORD saved) {
  return (saved & ~static_cast<DWORD>(ENABLE_WRAP_AT_EOL_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) |
         ENABLE_PROCESSED_OUTPUT;
}

ConsoleSession::ConsoleSession(HANDLE keys, HANDLE screen) {
  if (keys == nullptr && screen == nullptr) {
    left_.store(true);
    return;
  }
  saved_input_code_page_ = GetConsoleCP();
  saved_output_code_page_ = GetConsoleOutputCP();
  break_event_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  handled_session.store(this);
  ctrl_c_is_break.store(keys != nullptr);
  handler_ = SetConsoleCtrlHandler(&ConsoleSession::on_control, TRUE) != 0;
  if (keys != nullptr && GetConsoleMode(keys, &keys_.saved_mode)) {
    keys_.handle = keys;
    SetConsoleMode(keys, program_input_mode(keys_.saved_mode));
  }
  if (screen != nullptr && GetConsoleMode(screen, &screen_end_.saved_mode)) {
    screen_end_.handle = screen;
    escapes_ = !escapes_drawn_wrong() &&
               SetConsoleMode(screen, program_output_mode_with_escapes(screen_end_.saved_mode)) != 0;
    if (!escapes_) SetConsoleMode(screen, program_output_mode_without_escapes(screen_end_.saved_mode));
  }
}

ConsoleSession::~ConsoleSession() {
  leave();
  if (handler_) SetConsoleCtrlHandler(&ConsoleSession::on_control, FALSE);
  ConsoleSession* self = this;
  handled_session.compare_exchange_strong(self, nullptr);
  if (break_event_ != nullptr) CloseHandle(break_event_);
}

void ConsoleSession::leave() noexcept {
  if (left_.exchange(true)) return;
  if (ScreenLeave* screen = screen_.load()) screen->leave_screen();
  for (const End* end : {&keys_, &screen_end_})
    if (end->handle != nullptr) SetConsoleMode(end->handle, end->saved_mode);
  if (GetConsoleCP() != saved_input_code_page_) SetConsoleCP(saved_input_code_page_);
  if (GetConsoleOutputCP() != saved_output_code_page_) SetConsoleOutputCP(saved_output_code_page_);
}

// On the handler's own thread. The break is taken by the key reader in its turn; every other
// event ends the program: the console restored, then the system's own handling, which ends
// the process.
BOOL WINAPI ConsoleSession::on_control(DWORD event) {
  ConsoleSession* session = handled_session.load();
  if (session == nullptr) return FALSE;
  if (event == CTRL_C_EVENT && ctrl_c_is_break.load()) {
    SetEvent(session->break_event_);
    return TRUE;
  }
  session->leave();
  return FALSE;
}

}  // namespace tessal
