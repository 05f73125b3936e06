// The screen in the Windows console, drawn from the model. With virtual-terminal processing
// the escape sequences are VtScreen's (it lists them) and the beep is BEL; without it each
// row that differs is written whole with the console's cell calls, the legend's columns in
// reverse video, and the cursor placed and shown or hidden by the console's cursor calls.
#include "backends/windows/console_display.h"

#include <algorithm>

#include "backends/windows/console_text.h"
#include "console/line_editor.h"

namespace tessal {

namespace {

constexpr ConsoleOutput::Size default_size{25, 80};

int pack(ScreenPlace p) { return std::max(p.row, 1) << 16 | std::max(p.col, 1); }

}  // namespace

ConsoleOutput::Size usable_size(ConsoleOutput::Size reported) {
  if (reported.rows <= 0 || reported.cols <= 0) return default_size;
  return {std::clamp(reported.rows, 2, largest_drawn_rows), std::clamp(reported.cols, 1, largest_drawn_columns)};
}

ConsoleDisplay::ConsoleDisplay(ConsoleOutput& out, unsigned code_page, Drawing drawing)
    : out_(out),
      code_page_(code_page),
      drawing_(drawing),
      size_(usable_size(out.size())),
      model_(size_.rows),
      vt_([this](std::string_view sjis) { return text(sjis); }) {
  bottom_row_.store(size_.rows);
  if (drawing_ == Drawing::escapes) out_.write(VtScreen::setup_bytes(size_.rows));
}

std::string ConsoleDisplay::text(std::string_view sjis) const { return code_page_text(sjis, code_page_); }

// ---- the end ----

void ConsoleDisplay::leave_screen() noexcept {
  if (left_.exchange(true)) return;
  const int at = end_place_.load();
  const ScreenPlace end{at >> 16, at & 0xFFFF};
  try {
    if (drawing_ == Drawing::escapes) {
      char buf[64];
      out_.write(std::string_view(buf, vt_leave_bytes(buf, sizeof buf, bottom_row_.load(), end)));
    } else {
      for (int r = bottom_row_.load(); r <= size_.rows; ++r) out_.put_row(r, "", {});
      out_.cursor(true, end);
    }
  } catch (...) {
    // The console is gone: nothing is left to restore on it.
  }
}

// ---- drawing ----

void ConsoleDisplay::resized() {
  const ConsoleOutput::Size now = usable_size(out_.size());
  if (now.rows == size_.rows && now.cols == size_.cols) return;
  size_ = now;
  model_.resize(size_.rows);
  bottom_row_.store(size_.rows);
  if (drawing_ == Drawing::escapes) vt_.repaint(size_.rows, size_.cols);
  shown_known_ = false;
  draw();
}

// Each row that differs from what the console shows is written whole: the console's cell
// calls take a row at a time as cheaply as a few cells.
void ConsoleDisplay::draw_cells(const TerminalFrame& want) {
  if (!shown_known_ || shown_.rows != want.rows || shown_.cols != want.cols) {
    shown_ = TerminalFrame{};
    shown_.rows = want.rows;
    shown_.cols = want.cols;
    // Unlike every cell wanted, so that every row is written.
    ScreenCell unknown;
    unknown.bytes[0] = 0;
    shown_.cells.assign(want.cells.size(), unknown);
    shown_known_ = true;
  }
  for (int r = 1; r <= want.rows; ++r) {
    if (std::equal(&want.at(r, 1), &want.at(r, 1) + want.cols, &shown_.at(r, 1))) continue;
    if (cursor_shown_) {
      out_.cursor(false, cursor_at_);
      cursor_shown_ = false;
    }
    std::string bytes;
    ConsoleOutput::Runs reverse;
    int last = 0;
    for (int c = 1; c <= want.cols; ++c)
      if (!want.at(r, c).blank()) last = c;
    for (int c = 1; c <= last; ++c) {
      const ScreenCell& cell = want.at(r, c);
      if (cell.reverse) {
        if (!reverse.empty() && reverse.back().second == c - 1) reverse.back().second = c;
        else reverse.emplace_back(c, c);
      }
      if (cell.kind != ScreenCell::Kind::wide_rest) bytes += text(cell.text());
    }
    out_.put_row(r, bytes, reverse);
    std::copy(&want.at(r, 1), &want.at(r, 1) + want.cols, &shown_.at(r, 1));
  }
  if (want.cursor_visible != cursor_shown_ || (want.cursor_visible && !(want.cursor == cursor_at_))) {
    out_.cursor(want.cursor_visible, want.cursor);
    cursor_shown_ = want.cursor_visible;
    cursor_at_ = want.cursor;
  }
}

void ConsoleDisplay::draw() {
  const TerminalFrame want = view(model_, size_.rows, size_.cols);
  if (drawing_ == Drawing::escapes) {
    if (!vt_.known()) vt_.repaint(size_.rows, size_.cols);
    out_.write(vt_.draw(want));
  } else {
    draw_cells(want);
  }
  end_place_.store(pack(want.end));
  bottom_row_.store(want.window_rows + 1);  // the legend's first row, when it takes several
}

// ---- output by lines ----

void ConsoleDisplay::print_text(std::string_view sjis) {
  model_.print_text(sjis);
  draw();
}

void ConsoleDisplay::end_line() {
  model_.end_line();
  draw();
}

void ConsoleDisplay::clear_screen() {
  model_.clear();
  draw();
}

void ConsoleDisplay::beep() {
  if (drawing_ == Drawing::escapes) out_.write("\a");
  else out_.beep();
}

// ---- the line editor ----

void ConsoleDisplay::edit_begin() { model_.edit_begin(); }

void ConsoleDisplay::edit_show(const LineEditor& editor) {
  model_.edit_show(editor.text(), editor.cursor());
  draw();
}

void ConsoleDisplay::edit_finish(const LineEditor& editor) {
  model_.edit_finish(editor.text(), editor.cursor());
  draw();
}

// ---- the key legend ----

void ConsoleDisplay::toggle_legend() {
  model_.toggle_legend();
  draw();
}

}  // namespace tessal
