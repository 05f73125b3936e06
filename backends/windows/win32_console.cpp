// The Win32 console calls of the Windows backend. Input: WaitForMultipleObjects on the
// console and the break event, ReadConsoleInputW, GetNumberOfConsoleInputEvents,
// FlushConsoleInputBuffer. Output: GetConsoleScreenBufferInfo for the window, WriteConsoleA,
// and where no escape sequences are taken the cell calls and SetConsoleCursorPosition,
// SetConsoleCursorInfo.
#include "backends/windows/win32_console.h"

#include <algorithm>
#include <limits>
#include <system_error>

#include "backends/windows/handle_output.h"

namespace tessal {

// ---- input ----

ConsoleInput::Ready Win32ConsoleInput::wait() {
  const HANDLE handles[2] = {break_event_, in_};
  const DWORD first = break_event_ != nullptr ? 0 : 1;
  const DWORD got = WaitForMultipleObjects(2 - first, handles + first, FALSE, INFINITE);
  if (got == WAIT_OBJECT_0 + 0 && first == 0) {
    // The keys typed before the Ctrl-C that still wait in the console are read first.
    if (waiting() > 0) return Ready::records;
    ResetEvent(break_event_);
    return Ready::break_event;
  }
  if (got == WAIT_OBJECT_0 + (1 - first)) return Ready::records;
  return Ready::ended;
}

std::vector<INPUT_RECORD> Win32ConsoleInput::read() {
  constexpr DWORD most = 256;
  const DWORD n = std::min<DWORD>(std::max<std::size_t>(waiting(), 1), most);
  std::vector<INPUT_RECORD> records(n);
  DWORD got = 0;
  if (!ReadConsoleInputW(in_, records.data(), n, &got)) got = 0;
  records.resize(got);
  return records;
}

std::size_t Win32ConsoleInput::waiting() {
  DWORD n = 0;
  return GetNumberOfConsoleInputEvents(in_, &n) ? n : 0;
}

void Win32ConsoleInput::discard() {
  FlushConsoleInputBuffer(in_);
  if (break_event_ != nullptr) ResetEvent(break_event_);
}

void Win32ConsoleInput::pause(int ms) { Sleep(static_cast<DWORD>(ms)); }

// ---- output ----

Win32ConsoleOutput::Win32ConsoleOutput(HANDLE out) : out_(out) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (GetConsoleScreenBufferInfo(out_, &info)) {
    // Reverse video: the colours the console had, foreground and background swapped.
    normal_ = info.wAttributes;
    const WORD fg = normal_ & 0x0F, bg = (normal_ >> 4) & 0x0F;
    reverse_ = static_cast<WORD>((normal_ & ~0xFF) | fg << 4 | bg);
  }
}

ConsoleOutput::Size Win32ConsoleOutput::size() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(out_, &info)) return {0, 0};
  return {info.srWindow.Bottom - info.srWindow.Top + 1, info.srWindow.Right - info.srWindow.Left + 1};
}

void Win32ConsoleOutput::write(std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 15));
    DWORD written = 0;
    if (!WriteConsoleA(out_, bytes.data(), chunk, &written, nullptr) || written == 0)
      throw std::system_error(errno_for(GetLastError()), std::generic_category(), "writing to the console");
    bytes.remove_prefix(written);
  }
}

COORD Win32ConsoleOutput::place(int row, int col) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  SHORT top = 0, left = 0;
  if (GetConsoleScreenBufferInfo(out_, &info)) top = info.srWindow.Top, left = info.srWindow.Left;
  constexpr int most = std::numeric_limits<SHORT>::max();
  return COORD{static_cast<SHORT>(std::min(left + col - 1, most)), static_cast<SHORT>(std::min(top + row - 1, most))};
}

void Win32ConsoleOutput::put_row(int row, std::string_view bytes, const Runs& reverse) {
  const int cols = size().cols;
  const COORD start = place(row, 1);
  DWORD done = 0;
  FillConsoleOutputCharacterA(out_, ' ', static_cast<DWORD>(cols), start, &done);
  FillConsoleOutputAttribute(out_, normal_, static_cast<DWORD>(cols), start, &done);
  if (!bytes.empty() &&
      !WriteConsoleOutputCharacterA(out_, bytes.data(), static_cast<DWORD>(bytes.size()), start, &done))
    throw std::system_error(errno_for(GetLastError()), std::generic_category(), "writing to the console");
  for (const auto& [first, last] : reverse)
    FillConsoleOutputAttribute(out_, reverse_, static_cast<DWORD>(last - first + 1), place(row, first), &done);
}

// The cells blanked first: Wine's console on a terminal shows blanks written as characters
// over text only once something else changes the row, blanks filled in at once.
void Win32ConsoleOutput::put(ScreenPlace at, std::string_view bytes) {
  DWORD done = 0;
  const COORD start = place(at.row, at.col);
  FillConsoleOutputCharacterA(out_, ' ', static_cast<DWORD>(bytes.size()), start, &done);
  const std::size_t last = bytes.find_last_not_of(' ');
  if (last != std::string_view::npos &&
      !WriteConsoleOutputCharacterA(out_, bytes.data(), static_cast<DWORD>(last + 1), start, &done))
    throw std::system_error(errno_for(GetLastError()), std::generic_category(), "writing to the console");
}

ScreenPlace Win32ConsoleOutput::cursor_place() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(out_, &info)) return {1, 1};
  return {info.dwCursorPosition.Y - info.srWindow.Top + 1, info.dwCursorPosition.X - info.srWindow.Left + 1};
}

void Win32ConsoleOutput::cursor(bool visible, ScreenPlace at) {
  CONSOLE_CURSOR_INFO info;
  if (GetConsoleCursorInfo(out_, &info)) {
    info.bVisible = visible ? TRUE : FALSE;
    SetConsoleCursorInfo(out_, &info);
  }
  SetConsoleCursorPosition(out_, place(at.row, at.col));
}

void Win32ConsoleOutput::beep() {
  DWORD written = 0;
  WriteConsoleA(out_, "\a", 1, &written, nullptr);
}

}  // namespace tessal
