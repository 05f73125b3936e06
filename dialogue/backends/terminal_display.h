// The console's screen on a VT-compatible terminal: 80 columns whatever the terminal's width,
// its row count at start, a scrolling window over every row but the bottom one, the program's
// own cursor and line breaks (the terminal never wraps by itself), the typed line drawn by the
// program, and the one-row key legend of Ctrl-T on the bottom row.
#pragma once

#include <atomic>
#include <string>
#include <string_view>

#include "dialogue/console/console.h"
#include "dialogue/backends/encoding.h"
#include "dialogue/backends/raw_terminal.h"

namespace tessal {

class TerminalDisplay : public Display, private ScreenModes {
 public:
  static constexpr int columns = 80;

  // Sets the screen up on out_fd (the scroll window, auto-wrap off, the cursor hidden; the
  // cursor stays where it was and nothing is cleared) and gives raw its leave bytes. The row
  // count is the terminal's now: 25 when it reports none.
  TerminalDisplay(int out_fd, TerminalEncoding encoding, RawTerminal& raw);
  // The end: raw.leave() puts the screen and the modes back.
  ~TerminalDisplay() override;
  TerminalDisplay(const TerminalDisplay&) = delete;
  TerminalDisplay& operator=(const TerminalDisplay&) = delete;

  // Each of these writes its whole refresh at once. A failed write (the terminal is gone)
  // throws std::system_error.
  void print_text(std::string_view sjis) override;
  void end_line() override;
  void clear_screen() override;
  void beep() override;
  void edit_begin() override;
  void edit_show(const LineEditor& editor) override;
  void edit_finish(const LineEditor& editor) override;
  void toggle_legend() override;
  bool is_terminal() const override { return true; }

  int rows() const { return rows_; }

 private:
  // A place on the screen, row and column from 1; column 81 is a pending wrap.
  struct Place {
    int row;
    int col;
  };

  // The typed line as drawn: the editor's cursor and the end of the text.
  struct Field {
    Place cursor;
    Place end;
  };

  std::size_t leave_bytes(char* buf, std::size_t size) const noexcept override;
  std::size_t resume_bytes(char* buf, std::size_t size) const noexcept override;

  static Place place_for(Place p, int width);
  static Place shown(Place p);
  Place terminal_place() const;
  void new_line(std::string& out);
  void put_char(std::string& out, std::string_view ch);
  Field draw_field(std::string& out, const LineEditor& editor);
  void draw_legend(std::string& out) const;
  void hide_cursor(std::string& out);
  void send(const std::string& out);
  void publish(Place program, Place terminal);

  int fd_;
  TerminalEncoding encoding_;
  Cp932 cp932_;
  RawTerminal& raw_;
  int rows_;
  int bottom_;  // the last row of the scrolling window: rows_ - 1

  Place cursor_{1, 1};  // the program's cursor
  bool cursor_shown_ = false;
  bool legend_ = false;

  // The line being edited: its first row (it moves up when the window scrolls under it), the
  // column it starts in, and how many rows it took when last drawn.
  Place field_{1, 1};
  int field_rows_ = 1;

  // Where an end leaves the cursor, and where the terminal's cursor is; and, for the signal
  // handlers, the same with the cursor's and the legend's state.
  Place program_at_{1, 1};
  Place terminal_at_{1, 1};
  std::atomic<int> program_place_{1 << 8 | 1};   // row << 8 | column
  std::atomic<int> terminal_place_{1 << 8 | 1};  // row << 8 | column
  std::atomic<bool> shown_cursor_{false}, shown_legend_{false};
};

}  // namespace tessal
