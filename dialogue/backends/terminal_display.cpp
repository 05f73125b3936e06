// The screen on a VT-compatible terminal (xterm, the Linux console, tmux, screen, rxvt,
// libvterm). The program keeps its own cursor and breaks its own lines, so auto-wrap is off
// and a terminal narrower or wider than 80 columns never changes a line break. Every refresh
// is built in one buffer and written at once. The escape sequences sent, all of them:
//
//   ESC 7, ESC 8          save and restore the cursor around the first scroll-window set-up
//   ESC [ 1 ; n r         scrolling window rows 1..n (n = rows - 1); it homes the cursor
//   ESC [ r               scrolling window reset to the whole screen; it homes the cursor
//   ESC [ ? 7 l, ? 7 h    auto-wrap off, on
//   ESC [ ? 25 l, ? 25 h  cursor hidden, shown
//   ESC [ row ; col H     cursor to a place
//   ESC [ 2 J             the whole screen blanked (the bottom row too)
//   ESC [ K, ESC [ 2 K    the rest of a row, a whole row blanked
//   ESC [ 7 m, ESC [ 0 m  reverse video for the key legend, attributes reset
//   BEL                   the beep
//   CR LF, LF             end of line; LF alone scrolls the window under a growing line
//
// No function-key line is switched on or off: the bottom row is the program's own, and
// Ctrl-T shows the key legend there.
#include "dialogue/backends/terminal_display.h"

#include <sys/ioctl.h>

#include <algorithm>
#include <system_error>
#include <vector>

#include "dialogue/console/line_editor.h"
#include "dialogue/console/sjis.h"

namespace tessal {

namespace {

// The editing keys, in the reverse-video bottom row Ctrl-T shows.
constexpr std::string_view legend =
    "Home^K:top End^N:end ^B^F:word Ins^R:insert Del BS:delete ^E:cut Esc^U:erase";
static_assert(legend.size() <= TerminalDisplay::columns);

// ---- bytes that a signal handler may build too ----

// Appends to a caller's buffer; what does not fit is dropped. No allocation.
class Bytes {
 public:
  Bytes(char* buf, std::size_t size) : buf_(buf), size_(size) {}

  Bytes& add(std::string_view s) noexcept {
    for (char c : s)
      if (length_ < size_) buf_[length_++] = c;
    return *this;
  }
  Bytes& number(int n) noexcept {
    char digits[12];
    int k = 0;
    do digits[k++] = static_cast<char>('0' + n % 10);
    while ((n /= 10) > 0 && k < 11);
    while (k > 0) add(std::string_view(&digits[--k], 1));
    return *this;
  }
  Bytes& position(int row, int col) noexcept {
    return add("\x1b[").number(row).add(";").number(col).add("H");
  }
  std::size_t length() const { return length_; }

 private:
  char* buf_;
  std::size_t size_;
  std::size_t length_ = 0;
};

void append_position(std::string& out, int row, int col) {
  char buf[32];
  Bytes b(buf, sizeof buf);
  b.position(std::max(row, 1), std::max(col, 1));
  out.append(buf, b.length());
}

int rows_of_terminal(int fd) {
  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_row == 0) return 25;
  return std::max<int>(size.ws_row, 2);  // at least one row to scroll and the bottom row
}

}  // namespace

// ---- set-up and the end ----

TerminalDisplay::TerminalDisplay(int out_fd, TerminalEncoding encoding, RawTerminal& raw)
    : fd_(out_fd), encoding_(encoding), raw_(raw), rows_(rows_of_terminal(out_fd)), bottom_(rows_ - 1) {
  std::string out = "\x1b" "7\x1b[1;" + std::to_string(bottom_) + "r\x1b" "8\x1b[?7l\x1b[?25l";
  send(out);
  raw_.attach(this, fd_);
}

TerminalDisplay::~TerminalDisplay() {
  raw_.leave();
  raw_.attach(nullptr, -1);
}

// The bottom row blanked, the window and auto-wrap reset, the cursor shown where the program's
// cursor stood (a pending wrap at column 81 stands at the start of the next row).
std::size_t TerminalDisplay::leave_bytes(char* buf, std::size_t size) const noexcept {
  const int at = program_place_.load();
  int row = at >> 8;
  int col = at & 0xFF;
  if (col > columns) row = std::min(row + 1, rows_), col = 1;
  Bytes b(buf, size);
  b.add("\x1b[0m").position(rows_, 1).add("\x1b[2K\x1b[r\x1b[?7h").position(row, col).add("\x1b[?25h");
  return b.length();
}

// After a stop: the window, auto-wrap off, the legend if it was shown, the cursor as it was.
std::size_t TerminalDisplay::resume_bytes(char* buf, std::size_t size) const noexcept {
  Bytes b(buf, size);
  b.add("\x1b[1;").number(bottom_).add("r\x1b[?7l");
  if (shown_legend_.load()) b.position(rows_, 1).add("\x1b[7m").add(legend).add("\x1b[0m\x1b[K");
  const int at = terminal_place_.load();
  b.position(at >> 8, at & 0xFF);
  b.add(shown_cursor_.load() ? "\x1b[?25h" : "\x1b[?25l");
  return b.length();
}

// ---- writing ----

void TerminalDisplay::send(const std::string& out) {
  if (const int error = write_all(fd_, out.data(), out.size()))
    throw std::system_error(error, std::generic_category(), "writing to the terminal");
}

// Where the program's cursor stands for an end, and where the terminal's cursor is now.
void TerminalDisplay::publish(Place program, Place terminal) {
  program_at_ = program;
  terminal_at_ = terminal;
  // Row and column in one value each, so that a handler never reads half of a change.
  program_place_.store(std::max(program.row, 1) << 8 | program.col);
  terminal_place_.store(std::max(terminal.row, 1) << 8 | terminal.col);
  shown_cursor_.store(cursor_shown_);
  shown_legend_.store(legend_);
}

void TerminalDisplay::hide_cursor(std::string& out) {
  if (cursor_shown_) out += "\x1b[?25l";
  cursor_shown_ = false;
}

// ---- output by lines ----

// Where a character of `width` columns goes when the cursor is at p: on the next row when the
// column is past 80, and also when a double-byte character would start in column 80.
TerminalDisplay::Place TerminalDisplay::place_for(Place p, int width) {
  if (p.col > columns || (width == 2 && p.col == columns)) return Place{p.row + 1, 1};
  return p;
}

void TerminalDisplay::new_line(std::string& out) {
  out += "\r\n";  // on the window's last row the window scrolls and the cursor stays
  if (cursor_.row < bottom_) ++cursor_.row;
  cursor_.col = 1;
}

void TerminalDisplay::put_char(std::string& out, std::string_view ch) {
  const int width = static_cast<int>(ch.size());
  if (place_for(cursor_, width).row != cursor_.row) new_line(out);
  out += terminal_text(ch, encoding_, cp932_);
  cursor_.col += width;
}

void TerminalDisplay::print_text(std::string_view sjis) {
  std::string out;
  hide_cursor(out);
  for (std::size_t i = 0; i < sjis.size();) {
    const std::size_t n = sjis::char_size(sjis, i);
    put_char(out, sjis.substr(i, n));
    i += n;
  }
  publish(cursor_, terminal_place());
  send(out);
}

void TerminalDisplay::end_line() {
  std::string out;
  hide_cursor(out);
  new_line(out);
  publish(cursor_, terminal_place());
  send(out);
}

void TerminalDisplay::clear_screen() {
  std::string out;
  hide_cursor(out);
  out += "\x1b[2J";
  if (legend_) draw_legend(out);
  out += "\x1b[H";
  cursor_ = Place{1, 1};
  publish(cursor_, terminal_place());
  send(out);
}

void TerminalDisplay::beep() { send("\a"); }

// The terminal's cursor outside the line editor: the program's, a pending wrap shown in
// column 80 (with auto-wrap off the terminal keeps it there).
TerminalDisplay::Place TerminalDisplay::terminal_place() const {
  return Place{cursor_.row, std::min(cursor_.col, columns)};
}

// The editor's cursor as the user sees it: after column 80 it waits at the next row's start.
TerminalDisplay::Place TerminalDisplay::shown(Place p) {
  return p.col > columns ? Place{p.row + 1, 1} : p;
}

// ---- the line editor ----

void TerminalDisplay::edit_begin() {
  field_ = cursor_;
  field_rows_ = 1;
}

// Draws the whole line from its start. The editor's cursor and the line's end come back in
// column 81 when they stand after a character in column 80.
TerminalDisplay::Field TerminalDisplay::draw_field(std::string& out, const LineEditor& editor) {
  const std::string_view text = editor.text();

  // Step 1: lay the line out as print_text would write it.
  struct Cell {
    std::string_view ch;
    Place at;
  };
  std::vector<Cell> cells;
  Field f{field_, field_};
  Place p = field_;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = sjis::char_size(text, i);
    const Place at = place_for(p, static_cast<int>(n));
    if (i == editor.cursor()) f.cursor = at;
    cells.push_back({text.substr(i, n), at});
    p = Place{at.row, at.col + static_cast<int>(n)};
    i += n;
  }
  f.end = p;
  if (editor.cursor() >= text.size()) f.cursor = f.end;

  // Step 2: a line that reaches below the window scrolls it up, the line with it. A cursor
  // after column 80 is shown at the start of the next row, where the next character goes.
  int last_row = std::max(f.end.row, shown(f.cursor).row);
  if (last_row > bottom_) {
    const int up = last_row - bottom_;
    append_position(out, bottom_, 1);
    out.append(static_cast<std::size_t>(up), '\n');
    field_.row -= up;
    f.cursor.row -= up;
    f.end.row -= up;
    for (Cell& c : cells) c.at.row -= up;
    last_row = bottom_;
  }
  const int rows_now = last_row - field_.row + 1;

  // Step 3: row by row, the characters and then the rest of the row blanked; rows the line
  // took before and no longer reaches are blanked whole.
  std::size_t k = 0;
  const int through = field_.row + std::max(rows_now, field_rows_) - 1;
  for (int row = field_.row; row <= through; ++row) {
    const int first_col = row == field_.row ? field_.col : 1;
    std::string glyphs;
    int next_col = first_col;
    for (; k < cells.size() && cells[k].at.row == row; ++k) {
      glyphs += terminal_text(cells[k].ch, encoding_, cp932_);
      next_col = cells[k].at.col + static_cast<int>(cells[k].ch.size());
    }
    if (row < 1 || first_col > columns) continue;  // scrolled away, or no room after the prompt
    append_position(out, row, first_col);
    out += glyphs;
    if (next_col <= columns) out += "\x1b[K";  // never from column 80 after a character there
  }
  field_rows_ = rows_now;
  return f;
}

void TerminalDisplay::edit_show(const LineEditor& editor) {
  std::string out;
  hide_cursor(out);
  const Field f = draw_field(out, editor);
  const Place at = shown(f.cursor);
  append_position(out, at.row, at.col);
  out += "\x1b[?25h";
  cursor_shown_ = true;
  publish(f.end, at);  // should the program end now, it ends below the typed text
  send(out);
}

void TerminalDisplay::edit_finish(const LineEditor& editor) {
  std::string out;
  hide_cursor(out);
  cursor_ = draw_field(out, editor).cursor;
  cursor_.row = std::max(cursor_.row, 1);
  const Place at = terminal_place();
  append_position(out, at.row, at.col);
  publish(cursor_, at);
  send(out);
}

// ---- the key legend ----

void TerminalDisplay::draw_legend(std::string& out) const {
  append_position(out, rows_, 1);
  out += "\x1b[7m";
  out += legend;
  out += "\x1b[0m\x1b[K";
}

void TerminalDisplay::toggle_legend() {
  legend_ = !legend_;
  std::string out;
  hide_cursor(out);
  if (legend_) {
    draw_legend(out);
  } else {
    append_position(out, rows_, 1);
    out += "\x1b[2K";
  }
  append_position(out, terminal_at_.row, terminal_at_.col);
  publish(program_at_, terminal_at_);
  send(out);
}

}  // namespace tessal
