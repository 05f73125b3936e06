// The program's screen drawn with VT escape sequences, on a terminal or on a console that
// takes them: what the screen shows is kept, and each draw is the difference between it and
// the frame wanted, built as one run of bytes for the caller to write. Plain code: no I/O.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "backends/common/screen_model.h"

namespace tessal {

class VtScreen {
 public:
  // How the text of a cell (Shift-JIS, one character) is sent: in the screen's encoding,
  // taking exactly the cell's columns.
  using TextFor = std::function<std::string(std::string_view sjis)>;

  explicit VtScreen(TextFor text_for) : text_for_(std::move(text_for)) {}

  // The bytes of the set-up at start: the scroll window over rows 1..rows-1 with the cursor
  // kept where it was, auto-wrap off, the cursor hidden. Nothing is cleared.
  static std::string setup_bytes(int rows);

  // Whether what the screen shows is known; not before the first repaint.
  bool known() const { return known_; }
  // The whole screen, rows x cols, is blanked and drawn anew with the next draw: the window
  // and auto-wrap set up again, for a terminal may reset them on a resize (tmux, GNU screen)
  // and a shell may have changed them.
  void repaint(int rows, int cols);
  // The bytes that make the screen show want (the rows and columns of the last repaint),
  // the scroll window set again first when want's window has another height (the legend
  // folded over several rows, or back to one).
  // requires known()
  std::string draw(const TerminalFrame& want);

 private:
  void scroll_window(std::string& out, const TerminalFrame& want);
  void draw_row(std::string& out, const TerminalFrame& want, int row);

  TextFor text_for_;
  TerminalFrame shown_;
  bool known_ = false;
  bool cursor_on_ = false;
  ScreenPlace cursor_at_{1, 1};
  std::string pending_;  // the repaint's set-up, sent with the next draw
  int window_rows_ = 0;  // the scroll window set on the screen: rows 1..window_rows_
};

// ---- bytes that a signal or console handler may build ----

// Appends to a caller's buffer; what does not fit is dropped. No allocation.
class VtBytes {
 public:
  VtBytes(char* buf, std::size_t size) : buf_(buf), size_(size) {}

  VtBytes& add(std::string_view s) noexcept;
  VtBytes& number(int n) noexcept;
  VtBytes& position(int row, int col) noexcept;
  std::size_t length() const { return length_; }

 private:
  char* buf_;
  std::size_t size_;
  std::size_t length_ = 0;
};

// The end: the bottom row blanked (from bottom_row to the screen's end: the legend may take
// several rows), the window and auto-wrap reset, the cursor shown at `at`.
// Fills buf and returns the number of bytes. Async-signal-safe.
std::size_t vt_leave_bytes(char* buf, std::size_t size, int bottom_row, ScreenPlace at) noexcept;

}  // namespace tessal
