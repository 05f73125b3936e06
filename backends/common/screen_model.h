// The program's own screen, kept apart from any terminal: the scroll window's rows as the
// program wrote them (80 columns of Shift-JIS cells, a double-byte character one unit over
// two cells), the bottom row with the key legend, the cursor, and the line being typed. The
// terminal is drawn from it (view()), so a resize, a return from a stop or a terminal
// narrower than 80 columns can always be shown again from what the program meant to show.
// Plain code: no I/O, no terminal.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"

namespace tessal {

// One cell of the screen: a single-byte character, the first half of a double-byte character
// (which holds both bytes), or the second half of one.
struct ScreenCell {
  enum class Kind : std::uint8_t { single, wide, wide_rest };
  char bytes[2] = {' ', 0};
  Kind kind = Kind::single;
  bool reverse = false;  // the key legend

  bool blank() const { return kind == Kind::single && bytes[0] == ' ' && !reverse; }
  std::string_view text() const { return std::string_view(bytes, kind == Kind::wide ? 2 : 1); }
  friend bool operator==(const ScreenCell& a, const ScreenCell& b) {
    return a.kind == b.kind && a.reverse == b.reverse && a.bytes[0] == b.bytes[0] &&
           (a.kind != Kind::wide || a.bytes[1] == b.bytes[1]);
  }
};

// A place on the program's screen, row and column from 1; column 81 is a pending wrap.
struct ScreenPlace {
  int row;
  int col;
  friend bool operator==(const ScreenPlace&, const ScreenPlace&) = default;
};

class ScreenModel {
 public:
  static constexpr int columns = screen_columns;
  using Row = std::array<ScreenCell, columns>;

  // rows: the whole screen, the bottom row included; taken as 2 to largest_drawn_rows.
  explicit ScreenModel(int rows);

  // ---- what the display does ----
  void print_text(std::string_view sjis);
  void end_line();
  void clear();
  void toggle_legend() { legend_ = !legend_; }

  // The typed line: it starts at the cursor; show lays the whole line out again from its
  // start (the window scrolls up under a line that grows past its last row, and the line's
  // rows that scroll off the top are kept above the window while it is typed, so that a line
  // taller than the window can still be shown where its cursor is); finish leaves the
  // program's cursor at the editor's cursor, and the rows above the window are gone. cursor
  // is a byte index into text.
  void edit_begin();
  void edit_show(std::string_view text, std::size_t cursor);
  void edit_finish(std::string_view text, std::size_t cursor);

  // A new row count: the bottom row moves to the new last row; rows that no longer fit above
  // it scroll off the top, as many as keep the cursor and the typed line in the window.
  void resize(int rows);

  // ---- what it shows ----
  int rows() const { return rows_; }
  int window_rows() const { return rows_ - 1; }
  // first_row()..rows-1: the window's rows, and before row 1 those of the typed line that
  // have scrolled off its top.
  const Row& row(int r) const { return window_[static_cast<std::size_t>(kept_ + r - 1)]; }
  int first_row() const { return 1 - kept_; }
  std::string row_text(int r) const;  // Shift-JIS, trailing blanks dropped
  bool legend() const { return legend_; }
  ScreenPlace cursor() const { return cursor_; }
  bool editing() const { return editing_; }
  // Where a person sees the cursor: while a line is typed, the editor's cursor (after column
  // 80 at the start of the next row); otherwise the program's cursor, a pending wrap shown
  // in column 80. Shown only while a line is typed.
  ScreenPlace shown_cursor() const;
  bool cursor_visible() const { return editing_; }
  // Where an end of the program leaves the terminal's cursor: after the typed text while a
  // line is typed, else at the program's cursor; a pending wrap at the next row's start.
  ScreenPlace end_place() const;
  // The last row that must be in sight: the cursor's, or the typed line's last.
  int last_used_row() const;
  // Rows scrolled off the top since the start.
  std::int64_t scrolled() const { return scrolled_; }

 private:
  struct Laid {
    std::string_view ch;
    ScreenPlace at;
  };
  void new_line();
  void scroll_up(int n);
  void put(ScreenPlace at, std::string_view ch);
  void lay_out(std::string_view text, std::size_t cursor);
  void blank_from(int row, int col);
  void drop_kept_rows();

  int rows_;
  std::vector<Row> window_;  // kept_ rows above the window, then the window's rows
  int kept_ = 0;
  ScreenPlace cursor_{1, 1};
  bool legend_ = false;
  std::int64_t scrolled_ = 0;

  // The line being typed: where it starts (its row moves up when the window scrolls under
  // it, below 1 once that row has scrolled off and is kept above the window), how many rows
  // it took when last laid out, the editor's cursor and the end of the text.
  bool editing_ = false;
  ScreenPlace field_{1, 1};
  int field_rows_ = 1;
  ScreenPlace edit_cursor_{1, 1};
  ScreenPlace field_end_{1, 1};
};

// ---- the screen on a terminal of any size ----

// The largest terminal the screen is drawn on: one that reports more rows or columns (stty
// rows 46341 cols 46341) is drawn as this many, which is more than any screen shows, so that
// a frame of rows x cols cells, and the work of drawing it, stay small whatever the size.
constexpr int largest_drawn_rows = 1000;
constexpr int largest_drawn_columns = 1000;

// A terminal's whole screen as it should look: rows x cols cells, the cursor and whether it
// shows, and where an end leaves the cursor. Rows and columns from 1.
struct TerminalFrame {
  int rows = 0;
  int cols = 0;
  // Rows 1..window_rows show the program's window, the rows below them its bottom row (the
  // key legend folded over several on a narrow terminal).
  int window_rows = 0;
  std::vector<ScreenCell> cells;
  ScreenPlace cursor{1, 1};
  bool cursor_visible = false;
  ScreenPlace end{1, 1};

  const ScreenCell& at(int r, int c) const { return cells[static_cast<std::size_t>((r - 1) * cols + (c - 1))]; }
  ScreenCell& at(int r, int c) { return cells[static_cast<std::size_t>((r - 1) * cols + (c - 1))]; }
  std::string row_text(int r) const;  // Shift-JIS, trailing blanks dropped
};

// The model on a terminal of term_rows x term_cols (term_rows == model.rows()), each taken
// as at most largest_drawn_rows and largest_drawn_columns. At 80 columns
// and more every row of the program is one row of the terminal. Narrower, each row is folded
// over as many terminal rows as its text (and the cursor on it) needs, a double-byte
// character never split at a fold; the rows shown are the latest that fit above the bottom
// row, from the first row of the window when all of them fit; a cursor above those (in a
// typed line taller than the window) brings its own row into sight. The bottom row shows
// the legend, folded between its keys over as many rows as the terminal's width needs (at
// most all rows but one), the window above them.
TerminalFrame view(const ScreenModel& model, int term_rows, int term_cols);

}  // namespace tessal
