// The console's screen on a VT-compatible terminal: the program's own screen (ScreenModel:
// 80 columns, its row count, a scrolling window over every row but the bottom one, the
// program's cursor and line breaks, the typed line, the key legend of Ctrl-T) drawn on a
// terminal of whatever size it has now. Every change goes into the model first; the terminal
// gets what differs between the model's view and what it shows. A resize or a return from a
// stop draws the whole screen again from the model.
#pragma once

#include <atomic>
#include <string>
#include <string_view>

#include "console/console.h"
#include "backends/posix/encoding.h"
#include "backends/posix/raw_terminal.h"
#include "backends/posix/screen_events.h"
#include "backends/common/screen_model.h"
#include "backends/common/vt_screen.h"

namespace tessal {

class TerminalDisplay : public Display, private ScreenModes {
 public:
  static constexpr int columns = ScreenModel::columns;

  // Sets the screen up on out_fd (the scroll window, auto-wrap off, the cursor hidden; the
  // cursor stays where it was and nothing is cleared), catches SIGWINCH and gives raw its
  // leave bytes. The row count is the terminal's now: 25 when it reports none.
  TerminalDisplay(int out_fd, TerminalEncoding encoding, RawTerminal& raw);
  // The end: raw.leave() puts the screen and the modes back.
  ~TerminalDisplay() override;
  TerminalDisplay(const TerminalDisplay&) = delete;
  TerminalDisplay& operator=(const TerminalDisplay&) = delete;

  // Each of these first draws the screen again if the terminal was resized or the program
  // stopped since, then writes its whole change at once. A failed write (the terminal is
  // gone) throws std::system_error.
  void print_text(std::string_view sjis) override;
  void end_line() override;
  void clear_screen() override;
  void beep() override;
  void edit_begin() override;
  void edit_show(const LineEditor& editor) override;
  void edit_finish(const LineEditor& editor) override;
  void toggle_legend() override;
  bool is_terminal() const override { return true; }

  // Readable when a resize or a return from a stop waits to be drawn: the key wait polls it
  // and then calls take_events().
  int wake_fd() const { return events_.wake_fd(); }
  void take_events();

 private:
  std::size_t leave_bytes(char* buf, std::size_t size) const noexcept override;
  std::size_t end_line_bytes(char* buf, std::size_t size) const noexcept override;
  std::size_t resume_bytes(char* buf, std::size_t size) const noexcept override;

  void draw();
  void repaint();
  void send(const std::string& out);

  int fd_;
  TerminalEncoding encoding_;
  Cp932 cp932_;
  RawTerminal& raw_;
  ScreenEvents events_;
  int term_rows_;
  int term_cols_;
  ScreenModel model_;

  // What the terminal shows; unknown until the first clear or redraw.
  VtScreen screen_{[this](std::string_view sjis) { return terminal_text(sjis, encoding_, cp932_); }};

  // For the signal handlers: where an end leaves the cursor, and the bottom row (its first
  // terminal row, when the legend is folded over several).
  std::atomic<int> end_place_{1 << 16 | 1};  // row << 16 | column
  std::atomic<int> bottom_row_{25};
};

}  // namespace tessal
