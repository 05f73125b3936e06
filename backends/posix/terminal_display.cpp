// The screen on a VT-compatible terminal (xterm, the Linux console, tmux, screen, rxvt,
// libvterm). The program keeps its own screen (ScreenModel) and breaks its own lines, so
// auto-wrap is off and the terminal's width never changes a line break: at 80 columns and
// more a row of the program is a row of the terminal, narrower it is folded over several.
// Every change is drawn as the difference between the model's view and what the terminal
// shows, built in one buffer and written at once. The escape sequences sent, all of them:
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
//   LF                    on the window's last row: the window scrolls up a row
//
// No function-key line is switched on or off: the bottom row is the program's own, and
// Ctrl-T shows the key legend there.
#include "backends/posix/terminal_display.h"

#include <sys/ioctl.h>

#include <algorithm>
#include <functional>
#include <system_error>
#include <vector>

#include "backends/posix/fd_output.h"
#include "console/line_editor.h"

namespace tessal {

namespace {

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

// The terminal's size now: 25 x 80 when it reports none, and at least the bottom row and one
// row to scroll.
struct Size {
  int rows;
  int cols;
};

Size size_of_terminal(int fd) {
  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) != 0) return Size{25, 80};
  return Size{size.ws_row == 0 ? 25 : std::max<int>(size.ws_row, 2), size.ws_col == 0 ? 80 : size.ws_col};
}

int pack(ScreenPlace p) { return std::max(p.row, 1) << 16 | std::max(p.col, 1); }

TerminalFrame blank_frame(int rows, int cols) {
  TerminalFrame f;
  f.rows = rows;
  f.cols = cols;
  f.cells.assign(static_cast<std::size_t>(rows * cols), ScreenCell{});
  return f;
}

bool same_row(const TerminalFrame& a, int ra, const TerminalFrame& b, int rb) {
  return std::equal(&a.at(ra, 1), &a.at(ra, 1) + a.cols, &b.at(rb, 1));
}

bool blank_row(const TerminalFrame& f, int r) {
  return std::all_of(&f.at(r, 1), &f.at(r, 1) + f.cols, [](const ScreenCell& c) { return c.blank(); });
}

}  // namespace

// ---- set-up and the end ----

TerminalDisplay::TerminalDisplay(int out_fd, TerminalEncoding encoding, RawTerminal& raw)
    : fd_(out_fd),
      encoding_(encoding),
      raw_(raw),
      term_rows_(size_of_terminal(out_fd).rows),
      term_cols_(size_of_terminal(out_fd).cols),
      model_(term_rows_) {
  bottom_row_.store(term_rows_);
  send("\x1b" "7\x1b[1;" + std::to_string(term_rows_ - 1) + "r\x1b" "8\x1b[?7l\x1b[?25l");
  raw_.attach(this, fd_);
}

TerminalDisplay::~TerminalDisplay() {
  raw_.leave();
  raw_.attach(nullptr, -1);
}

// The bottom row blanked, the window and auto-wrap reset, the cursor shown where the program's
// cursor stood (a pending wrap at column 81 stands at the start of the next row).
std::size_t TerminalDisplay::leave_bytes(char* buf, std::size_t size) const noexcept {
  const int at = end_place_.load();
  Bytes b(buf, size);
  b.add("\x1b[0m").position(bottom_row_.load(), 1).add("\x1b[2K\x1b[r\x1b[?7h");
  b.position(at >> 16, at & 0xFFFF).add("\x1b[?25h");
  return b.length();
}

// After a stop the shell has had the screen: the cursor stays hidden, and the main flow draws
// the whole screen again from the model as soon as it runs (a count in progress, once done).
std::size_t TerminalDisplay::resume_bytes(char* buf, std::size_t size) const noexcept {
  ScreenEvents::note_continued();
  Bytes b(buf, size);
  b.add("\x1b[?7l\x1b[?25l");
  return b.length();
}

// ---- resizes and stops ----

void TerminalDisplay::take_events() {
  const ScreenEvents::Pending p = events_.take();
  if (!p) return;
  // A resize while the program was stopped sends it no SIGWINCH (it is not in the foreground
  // then): after a stop the size is read again too.
  {
    const Size size = size_of_terminal(fd_);
    term_rows_ = size.rows;
    term_cols_ = size.cols;
    model_.resize(term_rows_);
    bottom_row_.store(term_rows_);
  }
  repaint();
}

// ---- drawing ----

void TerminalDisplay::send(const std::string& out) {
  if (out.empty()) return;
  if (const int error = write_all(fd_, out.data(), out.size()))
    throw std::system_error(error, std::generic_category(), "writing to the terminal");
}

// The whole screen blanked and drawn again; the window and auto-wrap set up anew, for a
// terminal (tmux, GNU screen) resets them on a resize and a shell may have changed them.
void TerminalDisplay::repaint() {
  pending_ += "\x1b[?25l\x1b[0m\x1b[1;" + std::to_string(term_rows_ - 1) + "r\x1b[?7l\x1b[2J";
  cursor_on_ = false;
  shown_ = blank_frame(term_rows_, term_cols_);
  shown_known_ = true;
  draw();
}

// When most rows of the window that should be shown stand some rows lower on the terminal,
// the window is scrolled up by that much first (line feeds on its last row): the rows then
// need no drawing, and a terminal keeps its scrolled-off rows as it would for any program.
void TerminalDisplay::scroll_window(std::string& out, const TerminalFrame& want) {
  const int window = want.rows - 1;
  std::vector<std::size_t> have(static_cast<std::size_t>(window + 1)), need(have.size());
  auto hash = [](const TerminalFrame& f, int r) {
    std::size_t h = 0;
    for (int c = 1; c <= f.cols; ++c) {
      const ScreenCell& cell = f.at(r, c);
      h = h * 131 + static_cast<unsigned char>(cell.bytes[0]) * 7 + static_cast<unsigned char>(cell.bytes[1]) +
          static_cast<std::size_t>(cell.kind) * 3 + cell.reverse;
    }
    return h;
  };
  for (int r = 1; r <= window; ++r) {
    have[static_cast<std::size_t>(r)] = hash(shown_, r);
    need[static_cast<std::size_t>(r)] = blank_row(want, r) ? 0 : hash(want, r);
  }
  auto matches = [&](int k) {
    int n = 0;
    for (int r = 1; r + k <= window; ++r)
      if (need[static_cast<std::size_t>(r)] != 0 && need[static_cast<std::size_t>(r)] == have[static_cast<std::size_t>(r + k)] &&
          same_row(want, r, shown_, r + k))
        ++n;
    return n;
  };
  int best = 0, best_matches = matches(0);
  for (int k = 1; k < window; ++k)
    if (const int m = matches(k); m > best_matches) best = k, best_matches = m;
  if (best == 0) return;

  append_position(out, window, 1);
  out.append(static_cast<std::size_t>(best), '\n');
  for (int r = 1; r <= window; ++r)
    for (int c = 1; c <= shown_.cols; ++c)
      shown_.at(r, c) = r + best <= window ? shown_.at(r + best, c) : ScreenCell{};
}

// One row: from its first cell that differs, the cells wanted, then the rest of the row
// blanked where the terminal still shows something.
void TerminalDisplay::draw_row(std::string& out, const TerminalFrame& want, int r) {
  const int cols = want.cols;
  int first = 1;
  while (first <= cols && want.at(r, first) == shown_.at(r, first)) ++first;
  if (first > cols) return;
  if (first > 1 && (want.at(r, first).kind == ScreenCell::Kind::wide_rest ||
                    shown_.at(r, first).kind == ScreenCell::Kind::wide_rest))
    --first;  // a double-byte character is drawn whole
  int last_want = 0, last_shown = 0;
  for (int c = first; c <= cols; ++c) {
    if (!want.at(r, c).blank()) last_want = c;
    if (!shown_.at(r, c).blank()) last_shown = c;
  }
  append_position(out, r, first);
  bool reverse = false;
  for (int c = first; c <= last_want; ++c) {
    const ScreenCell& cell = want.at(r, c);
    if (cell.kind == ScreenCell::Kind::wide_rest) continue;
    if (cell.reverse != reverse) out += cell.reverse ? "\x1b[7m" : "\x1b[0m";
    reverse = cell.reverse;
    out += terminal_text(cell.text(), encoding_, cp932_);
  }
  if (reverse) out += "\x1b[0m";
  const int next = std::max(last_want + 1, first);
  if (last_shown >= next && next <= cols) out += "\x1b[K";  // never from the last column after a character there
  std::copy(&want.at(r, 1), &want.at(r, 1) + cols, &shown_.at(r, 1));
}

void TerminalDisplay::draw() {
  if (!shown_known_) {
    repaint();
    return;
  }
  const TerminalFrame want = view(model_, term_rows_, term_cols_);
  std::string body;
  scroll_window(body, want);
  for (int r = 1; r <= want.rows; ++r) draw_row(body, want, r);

  std::string out = std::move(pending_);
  pending_.clear();
  if (!body.empty() && cursor_on_) {
    out += "\x1b[?25l";
    cursor_on_ = false;
  }
  out += body;
  if (want.cursor_visible) {
    if (!cursor_on_ || !(cursor_at_ == want.cursor) || !body.empty()) {
      append_position(out, want.cursor.row, want.cursor.col);
      out += "\x1b[?25h";
    }
    cursor_on_ = true;
    cursor_at_ = want.cursor;
  } else if (cursor_on_) {
    out += "\x1b[?25l";
    cursor_on_ = false;
  }
  end_place_.store(pack(want.end));
  send(out);
}

// ---- output by lines ----

void TerminalDisplay::print_text(std::string_view sjis) {
  take_events();
  model_.print_text(sjis);
  draw();
}

void TerminalDisplay::end_line() {
  take_events();
  model_.end_line();
  draw();
}

void TerminalDisplay::clear_screen() {
  take_events();
  model_.clear();
  if (shown_known_) {
    draw();
  } else {
    repaint();
  }
}

void TerminalDisplay::beep() { send("\a"); }

// ---- the line editor ----

void TerminalDisplay::edit_begin() {
  take_events();
  model_.edit_begin();
}

void TerminalDisplay::edit_show(const LineEditor& editor) {
  take_events();
  model_.edit_show(editor.text(), editor.cursor());
  draw();
}

void TerminalDisplay::edit_finish(const LineEditor& editor) {
  take_events();
  model_.edit_finish(editor.text(), editor.cursor());
  draw();
}

// ---- the key legend ----

void TerminalDisplay::toggle_legend() {
  take_events();
  model_.toggle_legend();
  draw();
}

}  // namespace tessal
