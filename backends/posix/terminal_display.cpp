// The screen on a VT-compatible terminal (xterm, the Linux console, tmux, screen, rxvt,
// libvterm). The program keeps its own screen (ScreenModel) and breaks its own lines, so
// auto-wrap is off and the terminal's width never changes a line break: at 80 columns and
// more a row of the program is a row of the terminal, narrower it is folded over several.
// Every change is drawn as the difference between the model's view and what the terminal
// shows (VtScreen, which lists the escape sequences), built in one buffer and written at
// once; BEL is the beep.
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

// The terminal's size now: 25 x 80 when it reports none, at least the bottom row and one row
// to scroll, and at most the largest size drawn.
struct Size {
  int rows;
  int cols;
};

Size size_of_terminal(int fd) {
  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) != 0) return Size{25, 80};
  return Size{size.ws_row == 0 ? 25 : std::clamp<int>(size.ws_row, 2, largest_drawn_rows),
              size.ws_col == 0 ? 80 : std::min<int>(size.ws_col, largest_drawn_columns)};
}

int pack(ScreenPlace p) { return std::max(p.row, 1) << 16 | std::max(p.col, 1); }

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
  send(VtScreen::setup_bytes(term_rows_));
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
  return vt_leave_bytes(buf, size, bottom_row_.load(), ScreenPlace{at >> 16, at & 0xFFFF});
}

// The cursor stands after the typed text, or after an item the program wrote: CR LF.
std::size_t TerminalDisplay::end_line_bytes(char* buf, std::size_t size) const noexcept {
  VtBytes b(buf, size);
  if ((end_place_.load() & 0xFFFF) > 1) b.add("\r\n");
  return b.length();
}

// After a stop the shell has had the screen: the cursor stays hidden, and the main flow draws
// the whole screen again from the model as soon as it runs (a count in progress, once done).
std::size_t TerminalDisplay::resume_bytes(char* buf, std::size_t size) const noexcept {
  ScreenEvents::note_continued();
  VtBytes b(buf, size);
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

// The whole screen blanked and drawn again from the model.
void TerminalDisplay::repaint() {
  screen_.repaint(term_rows_, term_cols_);
  draw();
}

void TerminalDisplay::draw() {
  if (!screen_.known()) screen_.repaint(term_rows_, term_cols_);
  const TerminalFrame want = view(model_, term_rows_, term_cols_);
  const std::string out = screen_.draw(want);
  end_place_.store(pack(want.end));
  bottom_row_.store(want.window_rows + 1);  // the legend's first row, when it takes several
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
  draw();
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
