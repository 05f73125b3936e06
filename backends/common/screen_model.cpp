// The program's screen as plain data, and its view on a terminal of any size. The model
// follows the program's line discipline exactly (80 columns, a pending wrap in column 81, a
// double-byte character that would start in column 80 moved whole to the next row, the
// window scrolled by an end of line on its last row); the view only decides where each
// cell of it lands on the terminal.
#include "backends/common/screen_model.h"

#include <algorithm>

#include "console/sjis.h"

namespace tessal {

namespace {

// The editing keys, in the reverse-video bottom row Ctrl-T shows: one item a key, blanks
// between them, 76 columns in all.
constexpr std::string_view legend_items[] = {"Home^K:top", "End^N:end",     "^B^F:word",  "Ins^R:insert",
                                             "Del BS:delete", "^E:cut", "Esc^U:erase"};

// The legend's rows on a terminal `width` columns wide: items joined by blanks as long as they
// fit, an item wider than the terminal split at its width.
std::vector<std::string> legend_rows(int width) {
  const auto w = static_cast<std::size_t>(std::max(width, 1));
  std::vector<std::string> rows;
  std::string row;
  for (std::string_view item : legend_items) {
    if (!row.empty() && row.size() + 1 + item.size() <= w) {
      (row += ' ') += item;
      continue;
    }
    if (!row.empty()) rows.push_back(std::move(row));
    row.assign(item);
    for (; row.size() > w; row.erase(0, w)) rows.push_back(row.substr(0, w));
  }
  if (!row.empty()) rows.push_back(std::move(row));
  return rows;
}

constexpr int columns = ScreenModel::columns;

// Where a character of `width` columns goes when the cursor is at p: on the next row when the
// column is past 80, and also when a double-byte character would start in column 80.
ScreenPlace place_for(ScreenPlace p, int width) {
  if (p.col > columns || (width == 2 && p.col == columns)) return ScreenPlace{p.row + 1, 1};
  return p;
}

// After column 80 the cursor waits at the start of the next row, where the next character goes.
ScreenPlace shown(ScreenPlace p) { return p.col > columns ? ScreenPlace{p.row + 1, 1} : p; }

std::string cells_text(const ScreenCell* cells, int n) {
  std::string out;
  for (int c = 0; c < n; ++c)
    if (cells[c].kind != ScreenCell::Kind::wide_rest) out += cells[c].text();
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

}  // namespace

// ---- the model ----

ScreenModel::ScreenModel(int rows)
    : rows_(std::clamp(rows, 2, largest_drawn_rows)), window_(static_cast<std::size_t>(rows_ - 1)) {}

std::string ScreenModel::row_text(int r) const { return cells_text(row(r).data(), columns); }

// A character at a place of the window, or of the typed line's rows kept above it: whatever
// half of a double-byte character it covers goes with it. Other places are dropped.
void ScreenModel::put(ScreenPlace at, std::string_view ch) {
  if (at.row < first_row() || at.row > window_rows() || at.col < 1 || at.col > columns) return;
  Row& row = window_[static_cast<std::size_t>(kept_ + at.row - 1)];
  const int width = ch.size() == 2 ? 2 : 1;
  auto clear = [&](int col) {
    if (col >= 1 && col <= columns) row[static_cast<std::size_t>(col - 1)] = ScreenCell{};
  };
  for (int col = at.col; col < at.col + width && col <= columns; ++col) {
    const ScreenCell& old = row[static_cast<std::size_t>(col - 1)];
    if (old.kind == ScreenCell::Kind::wide_rest) clear(col - 1);
    if (old.kind == ScreenCell::Kind::wide) clear(col + 1);
  }
  ScreenCell& cell = row[static_cast<std::size_t>(at.col - 1)];
  cell = ScreenCell{};
  cell.bytes[0] = ch[0];
  if (width == 2) {
    cell.bytes[1] = ch[1];
    cell.kind = ScreenCell::Kind::wide;
    if (at.col < columns) row[static_cast<std::size_t>(at.col)].kind = ScreenCell::Kind::wide_rest;
  }
}

void ScreenModel::blank_from(int r, int col) {
  if (r < first_row() || r > window_rows()) return;
  Row& row = window_[static_cast<std::size_t>(kept_ + r - 1)];
  if (col >= 2 && col <= columns && row[static_cast<std::size_t>(col - 1)].kind == ScreenCell::Kind::wide_rest)
    row[static_cast<std::size_t>(col - 2)] = ScreenCell{};
  for (int c = std::max(col, 1); c <= columns; ++c) row[static_cast<std::size_t>(c - 1)] = ScreenCell{};
}

// The window moves up by n rows; the typed line's places move with it. A row of the typed
// line that goes off the top is kept above the window until the line is finished.
void ScreenModel::scroll_up(int n) {
  for (int i = 0; i < n; ++i) {
    if (editing_ && field_.row <= 1) {
      ++kept_;
    } else {
      window_.erase(window_.begin() + kept_);
    }
    window_.emplace_back();
    --field_.row;
    --edit_cursor_.row;
    --field_end_.row;
  }
  scrolled_ += n;
}

void ScreenModel::drop_kept_rows() {
  window_.erase(window_.begin(), window_.begin() + kept_);
  kept_ = 0;
}

void ScreenModel::new_line() {
  if (cursor_.row < window_rows()) {
    ++cursor_.row;
  } else {
    scroll_up(1);  // on the window's last row the window scrolls and the cursor stays
  }
  cursor_.col = 1;
}

void ScreenModel::print_text(std::string_view sjis) {
  for (std::size_t i = 0; i < sjis.size();) {
    const std::size_t n = sjis::char_size(sjis, i);
    const int width = static_cast<int>(n);
    if (place_for(cursor_, width).row != cursor_.row) new_line();
    put(cursor_, sjis.substr(i, n));
    cursor_.col += width;
    i += n;
  }
}

void ScreenModel::end_line() { new_line(); }

void ScreenModel::clear() {
  drop_kept_rows();
  for (Row& row : window_) row.fill(ScreenCell{});
  cursor_ = ScreenPlace{1, 1};
}

// ---- the typed line ----

void ScreenModel::edit_begin() {
  editing_ = true;
  field_ = cursor_;
  field_rows_ = 1;
  edit_cursor_ = field_end_ = cursor_;
}

void ScreenModel::lay_out(std::string_view text, std::size_t cursor) {
  // Step 1: the places of the characters, as print_text would write them.
  std::vector<Laid> laid;
  ScreenPlace p = field_;
  edit_cursor_ = field_;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = sjis::char_size(text, i);
    const ScreenPlace at = place_for(p, static_cast<int>(n));
    if (i == cursor) edit_cursor_ = at;
    laid.push_back({text.substr(i, n), at});
    p = ScreenPlace{at.row, at.col + static_cast<int>(n)};
    i += n;
  }
  field_end_ = p;
  if (cursor >= text.size()) edit_cursor_ = field_end_;

  // Step 2: a line that reaches below the window scrolls it up, the line with it.
  int last_row = std::max(field_end_.row, shown(edit_cursor_).row);
  if (last_row > window_rows()) {
    const int up = last_row - window_rows();
    scroll_up(up);
    for (Laid& l : laid) l.at.row -= up;
    last_row = window_rows();
  }
  const int rows_now = last_row - field_.row + 1;

  // Step 3: the rows the line takes, and the rows it took before, blanked from its start;
  // then its characters.
  const int through = std::min(field_.row + std::max(rows_now, field_rows_) - 1, window_rows());
  for (int r = field_.row; r <= through; ++r) blank_from(r, r == field_.row ? field_.col : 1);
  for (const Laid& l : laid) put(l.at, l.ch);
  field_rows_ = rows_now;
}

void ScreenModel::edit_show(std::string_view text, std::size_t cursor) {
  if (!editing_) edit_begin();
  lay_out(text, cursor);
}

void ScreenModel::edit_finish(std::string_view text, std::size_t cursor) {
  if (!editing_) edit_begin();
  lay_out(text, cursor);
  editing_ = false;
  drop_kept_rows();
  cursor_ = edit_cursor_;
  cursor_.row = std::max(cursor_.row, 1);
}

// ---- places ----

ScreenPlace ScreenModel::shown_cursor() const {
  if (editing_) return shown(edit_cursor_);
  return ScreenPlace{cursor_.row, std::min(cursor_.col, columns)};
}

ScreenPlace ScreenModel::end_place() const {
  ScreenPlace p = editing_ ? field_end_ : cursor_;
  if (p.col > columns) p = ScreenPlace{std::min(p.row + 1, rows_), 1};
  p.row = std::max(p.row, 1);
  return p;
}

int ScreenModel::last_used_row() const {
  int last = cursor_.row;
  if (editing_) last = std::max({field_end_.row, shown(edit_cursor_).row, 1});
  return std::min(last, window_rows());
}

// ---- a new size ----

void ScreenModel::resize(int rows) {
  rows = std::clamp(rows, 2, largest_drawn_rows);
  if (rows == rows_) return;
  const int up = std::max(0, last_used_row() - (rows - 1));
  if (up > 0) {
    scroll_up(up);
    cursor_.row = std::max(cursor_.row - up, 1);
  }
  rows_ = rows;
  window_.resize(static_cast<std::size_t>(kept_ + rows_ - 1));
  if (editing_) field_rows_ = std::max(1, std::min(field_rows_, window_rows() - field_.row + 1));
}

// ---- the view on a terminal ----

std::string TerminalFrame::row_text(int r) const { return cells_text(&at(r, 1), cols); }

namespace {

// One row of the program folded at `width` columns: for every column, the fold (0, 1, ...)
// and the terminal column it lands in.
struct FoldedRow {
  int folds = 1;
  std::array<ScreenPlace, columns + 1> at{};  // at[col] = {fold, terminal column}; index 0 unused
};

FoldedRow fold(const ScreenModel::Row& row, int width, int must_show_col) {
  FoldedRow f;
  int fold_no = 0, col = 1, last = 0;
  for (int c = 1; c <= columns; ++c) {
    const ScreenCell& cell = row[static_cast<std::size_t>(c - 1)];
    if (cell.kind == ScreenCell::Kind::wide_rest && c > 1) {
      f.at[static_cast<std::size_t>(c)] = ScreenPlace{f.at[static_cast<std::size_t>(c - 1)].row,
                                                     f.at[static_cast<std::size_t>(c - 1)].col + 1};
      col = f.at[static_cast<std::size_t>(c)].col + 1;
      continue;
    }
    const int w = cell.kind == ScreenCell::Kind::wide ? 2 : 1;
    if (col + w - 1 > width) ++fold_no, col = 1;  // a double-byte character goes whole
    f.at[static_cast<std::size_t>(c)] = ScreenPlace{fold_no, col};
    col += w;
    if (!cell.blank()) last = c;
  }
  int needed = last > 0 ? f.at[static_cast<std::size_t>(last)].row : 0;
  if (must_show_col >= 1) needed = std::max(needed, f.at[static_cast<std::size_t>(std::min(must_show_col, columns))].row);
  f.folds = needed + 1;
  return f;
}

}  // namespace

TerminalFrame view(const ScreenModel& model, int term_rows, int term_cols) {
  TerminalFrame frame;
  frame.rows = std::clamp(term_rows, 2, largest_drawn_rows);
  frame.cols = std::clamp(term_cols, 1, largest_drawn_columns);
  frame.cells.assign(static_cast<std::size_t>(frame.rows) * static_cast<std::size_t>(frame.cols), ScreenCell{});
  const int width = std::min(frame.cols, columns);
  const int window = std::min(model.window_rows(), frame.rows - 1);  // the model's rows match
  // The bottom row: one terminal row, or the legend's rows, all but one row of the terminal
  // at most.
  const std::vector<std::string> legend = model.legend() ? legend_rows(frame.cols) : std::vector<std::string>{};
  const int bottom_rows = std::clamp(static_cast<int>(legend.size()), 1, frame.rows - 1);
  const int term_window = frame.rows - bottom_rows;
  frame.window_rows = term_window;

  const ScreenPlace cursor = model.shown_cursor();
  const ScreenPlace end = model.end_place();
  // The rows from the first one kept above the window (a typed line taller than it) on.
  const int top_row = model.first_row();
  const auto index = [&](int r) { return static_cast<std::size_t>(r - top_row); };
  std::vector<FoldedRow> folded(index(window) + 1);
  for (int r = top_row; r <= window; ++r) {
    int must = 0;
    if (r == cursor.row) must = cursor.col;
    if (r == end.row) must = std::max(must, end.col);
    folded[index(r)] = fold(model.row(r), width, must);
  }

  // Step 1: the rows in sight: the last one used and as many before it as fit, from the
  // window's first row when all of them do.
  const int anchor = std::clamp(std::max(model.last_used_row(), std::min(cursor.row, window)), 1, window);
  int first = anchor;
  int used = folded[index(anchor)].folds;
  while (first > 1 && used + folded[index(first - 1)].folds <= term_window) {
    --first;
    used += folded[index(first)].folds;
  }
  int skip = std::max(0, used - term_window);  // a single row taller than the window
  // A cursor above them (Home in a typed line taller than the window): the rows from the
  // cursor's own row on instead, so that the part in sight follows the cursor.
  if (model.cursor_visible() && cursor.row >= top_row && cursor.row <= window) {
    const int cursor_fold = folded[index(cursor.row)].at[static_cast<std::size_t>(std::clamp(cursor.col, 1, columns))].row;
    if (cursor.row < first || (cursor.row == first && cursor_fold < skip)) {
      first = cursor.row;
      skip = std::max(0, cursor_fold - term_window + 1);
    }
  }

  // Step 2: the cells, row by row, fold by fold, down to the window's last terminal row.
  std::vector<int> top(index(window) + 1, 0);  // the terminal row of fold 0
  int t = 1 - skip;
  for (int r = first; r <= window; ++r) {
    const FoldedRow& f = folded[index(r)];
    top[index(r)] = t;
    for (int c = 1; c <= columns; ++c) {
      const ScreenPlace at = f.at[static_cast<std::size_t>(c)];
      const int tr = t + at.row;
      if (tr >= 1 && tr <= term_window && at.col <= frame.cols) frame.at(tr, at.col) = model.row(r)[static_cast<std::size_t>(c - 1)];
    }
    t += f.folds;
  }

  // Step 3: the bottom row, the legend's rows below the window.
  for (int i = 0; i < bottom_rows && i < static_cast<int>(legend.size()); ++i) {
    const std::string& text = legend[static_cast<std::size_t>(i)];
    for (int c = 1; c <= static_cast<int>(text.size()); ++c) {
      ScreenCell& cell = frame.at(term_window + 1 + i, c);
      cell.bytes[0] = text[static_cast<std::size_t>(c - 1)];
      cell.reverse = true;
    }
  }

  // Step 4: the cursor and the end's place on the terminal.
  auto place = [&](ScreenPlace p) {
    if (p.row < first || p.row > window) return ScreenPlace{p.row > window ? frame.rows : 1, 1};
    const ScreenPlace at = folded[index(p.row)].at[static_cast<std::size_t>(std::clamp(p.col, 1, columns))];
    return ScreenPlace{std::clamp(top[index(p.row)] + at.row, 1, frame.rows), std::min(at.col, frame.cols)};
  };
  frame.cursor = place(cursor);
  frame.cursor_visible = model.cursor_visible();
  frame.end = place(end);
  return frame;
}

}  // namespace tessal
