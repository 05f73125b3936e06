// A console for the Windows backend's tests: input records the test fabricates, and an
// output that keeps what the backend would draw (the rows written by the cell calls, the
// cursor, the beeps, the bytes written with escape sequences). No console call is made.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "backends/windows/console_display.h"
#include "backends/windows/console_keys.h"

namespace tessal {

inline INPUT_RECORD key_record(bool down, WORD vk, char16_t ch, DWORD modifiers = 0, WORD repeats = 1) {
  INPUT_RECORD r{};
  r.EventType = KEY_EVENT;
  r.Event.KeyEvent.bKeyDown = down ? TRUE : FALSE;
  r.Event.KeyEvent.wRepeatCount = repeats;
  r.Event.KeyEvent.wVirtualKeyCode = vk;
  r.Event.KeyEvent.uChar.UnicodeChar = static_cast<WCHAR>(ch);
  r.Event.KeyEvent.dwControlKeyState = modifiers;
  return r;
}
inline INPUT_RECORD key_down(WORD vk, char16_t ch = 0, DWORD modifiers = 0) { return key_record(true, vk, ch, modifiers); }
inline INPUT_RECORD key_up(WORD vk, char16_t ch = 0, DWORD modifiers = 0) { return key_record(false, vk, ch, modifiers); }
inline INPUT_RECORD size_record(SHORT cols, SHORT rows) {
  INPUT_RECORD r{};
  r.EventType = WINDOW_BUFFER_SIZE_EVENT;
  r.Event.WindowBufferSizeEvent.dwSize = COORD{cols, rows};
  return r;
}

// Each element one read of records, or a break taken by the control handler.
struct FakeRead {
  std::vector<INPUT_RECORD> records;
  bool break_event = false;
};

class FakeConsoleInput : public ConsoleInput {
 public:
  std::deque<FakeRead> reads;
  int discarded = 0;
  int paused_ms = 0;

  Ready wait() override {
    if (reads.empty()) return Ready::ended;
    if (reads.front().break_event) {
      reads.pop_front();
      return Ready::break_event;
    }
    return Ready::records;
  }
  std::vector<INPUT_RECORD> read() override {
    std::vector<INPUT_RECORD> r = std::move(reads.front().records);
    reads.pop_front();
    return r;
  }
  std::size_t waiting() override { return reads.empty() || reads.front().break_event ? 0 : reads.front().records.size(); }
  void discard() override {
    ++discarded;
    reads.clear();
  }
  void pause(int ms) override { paused_ms += ms; }
};

class FakeConsoleOutput : public ConsoleOutput {
 public:
  Size now{25, 80};
  std::vector<std::string> rows = std::vector<std::string>(1000);
  std::vector<Runs> reverse = std::vector<Runs>(1000);
  std::vector<int> rows_written;  // every put_row, in order
  bool cursor_visible = true;
  ScreenPlace cursor_at{1, 1};
  int beeps = 0;
  std::string bytes;  // everything written with write()

  Size size() override { return now; }
  void write(std::string_view b) override { bytes += b; }
  void put_row(int row, std::string_view b, const Runs& r) override {
    rows.at(static_cast<std::size_t>(row)) = std::string(b);
    reverse.at(static_cast<std::size_t>(row)) = r;
    rows_written.push_back(row);
  }
  void put(ScreenPlace at, std::string_view b) override {
    std::string& row = rows.at(static_cast<std::size_t>(at.row));
    const auto col = static_cast<std::size_t>(at.col - 1);
    if (row.size() < col + b.size()) row.resize(col + b.size(), ' ');
    row.replace(col, b.size(), b);
  }
  void cursor(bool visible, ScreenPlace at) override {
    cursor_visible = visible;
    cursor_at = at;
  }
  ScreenPlace cursor_place() override { return cursor_at; }
  void beep() override { ++beeps; }
};

}  // namespace tessal
