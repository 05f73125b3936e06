// The console itself behind ConsoleInput and ConsoleOutput: the Win32 calls, and nothing else.
#pragma once

#include <vector>

#include "backends/windows/console_display.h"
#include "backends/windows/console_keys.h"
#include "backends/windows/win32.h"

namespace tessal {

// Records by ReadConsoleInputW; the wait also ends on the break event.
class Win32ConsoleInput : public ConsoleInput {
 public:
  Win32ConsoleInput(HANDLE in, HANDLE break_event) : in_(in), break_event_(break_event) {}

  Ready wait() override;
  std::vector<INPUT_RECORD> read() override;
  std::size_t waiting() override;
  void discard() override;
  void pause(int ms) override;

 private:
  HANDLE in_;
  HANDLE break_event_;
};

// The window of the console's screen buffer: WriteConsoleA for bytes, the cell calls
// (WriteConsoleOutputCharacterA, FillConsoleOutputCharacterA, FillConsoleOutputAttribute) at
// places in the window, and the cursor calls.
class Win32ConsoleOutput : public ConsoleOutput {
 public:
  explicit Win32ConsoleOutput(HANDLE out);

  Size size() override;
  void write(std::string_view bytes) override;
  void put_row(int row, std::string_view bytes, const Runs& reverse) override;
  void put(ScreenPlace at, std::string_view bytes) override;
  void cursor(bool visible, ScreenPlace at) override;
  ScreenPlace cursor_place() override;
  void beep() override;

 private:
  COORD place(int row, int col);

  HANDLE out_;
  WORD normal_ = FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE;
  WORD reverse_ = BACKGROUND_RED | BACKGROUND_GREEN | BACKGROUND_BLUE;
};

}  // namespace tessal
