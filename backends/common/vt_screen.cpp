// The program's screen drawn with VT escape sequences (xterm, the Linux console, tmux, screen,
// rxvt, libvterm, a console with virtual-terminal processing): every change is the difference
// between the frame wanted and what the screen shows. The escape sequences sent, all of them:
//
//   ESC 7, ESC 8          save and restore the cursor around the first scroll-window set-up
//   ESC [ 1 ; n r         scrolling window rows 1..n (n = rows - 1, fewer while the legend
//                         takes several bottom rows); it homes the cursor
//   ESC [ r               scrolling window reset to the whole screen; it homes the cursor
//   ESC [ ? 7 l, ? 7 h    auto-wrap off, on
//   ESC [ ? 25 l, ? 25 h  cursor hidden, shown
//   ESC [ row ; col H     cursor to a place
//   ESC [ 2 J             the whole screen blanked (the bottom row too)
//   ESC [ K               the rest of a row blanked
//   ESC [ J               the rest of the screen blanked: the bottom rows at the end
//   ESC [ 7 m, ESC [ 0 m  reverse video for the key legend, attributes reset
//   LF                    on the window's last row: the window scrolls up a row
#include "backends/common/vt_screen.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace tessal {

// ---- bytes without allocation ----

VtBytes& VtBytes::add(std::string_view s) noexcept {
  for (char c : s)
    if (length_ < size_) buf_[length_++] = c;
  return *this;
}

VtBytes& VtBytes::number(int n) noexcept {
  char digits[12];
  int k = 0;
  do digits[k++] = static_cast<char>('0' + n % 10);
  while ((n /= 10) > 0 && k < 11);
  while (k > 0) add(std::string_view(&digits[--k], 1));
  return *this;
}

VtBytes& VtBytes::position(int row, int col) noexcept {
  return add("\x1b[").number(row).add(";").number(col).add("H");
}

std::size_t vt_leave_bytes(char* buf, std::size_t size, int bottom_row, ScreenPlace at) noexcept {
  VtBytes b(buf, size);
  b.add("\x1b[0m").position(bottom_row, 1).add("\x1b[J\x1b[r\x1b[?7h");
  b.position(std::max(at.row, 1), std::max(at.col, 1)).add("\x1b[?25h");
  return b.length();
}

namespace {

void append_position(std::string& out, int row, int col) {
  char buf[32];
  VtBytes b(buf, sizeof buf);
  b.position(std::max(row, 1), std::max(col, 1));
  out.append(buf, b.length());
}

TerminalFrame blank_frame(int rows, int cols) {
  TerminalFrame f;
  f.rows = rows;
  f.cols = cols;
  f.cells.assign(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols), ScreenCell{});
  return f;
}

bool same_row(const TerminalFrame& a, int ra, const TerminalFrame& b, int rb) {
  return std::equal(&a.at(ra, 1), &a.at(ra, 1) + a.cols, &b.at(rb, 1));
}

bool blank_row(const TerminalFrame& f, int r) {
  return std::all_of(&f.at(r, 1), &f.at(r, 1) + f.cols, [](const ScreenCell& c) { return c.blank(); });
}

}  // namespace

// ---- the set-up ----

std::string VtScreen::setup_bytes(int rows) {
  return "\x1b" "7\x1b[1;" + std::to_string(rows - 1) + "r\x1b" "8\x1b[?7l\x1b[?25l";
}

void VtScreen::repaint(int rows, int cols) {
  pending_ += "\x1b[?25l\x1b[0m\x1b[1;" + std::to_string(rows - 1) + "r\x1b[?7l\x1b[2J";
  window_rows_ = rows - 1;
  cursor_on_ = false;
  shown_ = blank_frame(rows, cols);
  known_ = true;
}

// ---- drawing ----

// When most rows of the window that should be shown stand some rows lower on the screen,
// the window is scrolled up by that much first (line feeds on its last row): the rows then
// need no drawing, and a terminal keeps its scrolled-off rows as it would for any program.
// The shifts tried are those that some row votes for, so that the work grows with the rows,
// not with their square (a window of 999 rows would take a million row comparisons a draw).
void VtScreen::scroll_window(std::string& out, const TerminalFrame& want) {
  const int window = want.window_rows;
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

  // Step 1: every row wanted votes for the shifts that bring a shown row of its hash to its
  // place, the nearest few of them for a row the screen shows many times over.
  constexpr int nearest_votes = 16;
  std::vector<std::pair<std::size_t, int>> shown_rows;  // (hash, row), sorted
  shown_rows.reserve(static_cast<std::size_t>(window));
  for (int r = 1; r <= window; ++r) shown_rows.emplace_back(have[static_cast<std::size_t>(r)], r);
  std::sort(shown_rows.begin(), shown_rows.end());
  std::vector<int> votes(static_cast<std::size_t>(std::max(window, 1)), 0);  // votes[k]: shift by k
  for (int r = 1; r <= window; ++r) {
    const std::size_t h = need[static_cast<std::size_t>(r)];
    if (h == 0) continue;
    auto it = std::lower_bound(shown_rows.begin(), shown_rows.end(), std::make_pair(h, r));
    for (int n = 0; n < nearest_votes && it != shown_rows.end() && it->first == h; ++n, ++it)
      ++votes[static_cast<std::size_t>(it->second - r)];
  }

  // Step 2: the shift with the most rows that match, the smallest of equals. A shift matches
  // no more rows than voted for it (but for rows shown more than nearest_votes times), so
  // one with no more votes than the best so far is passed by.
  int best = 0, best_matches = matches(0);
  for (int k = 1; k < window; ++k)
    if (votes[static_cast<std::size_t>(k)] > best_matches)
      if (const int m = matches(k); m > best_matches) best = k, best_matches = m;
  if (best == 0) return;

  append_position(out, window, 1);
  out.append(static_cast<std::size_t>(best), '\n');
  for (int r = 1; r <= window; ++r)
    for (int c = 1; c <= shown_.cols; ++c)
      shown_.at(r, c) = r + best <= window ? shown_.at(r + best, c) : ScreenCell{};
}

// One row: from its first cell that differs, the cells wanted, then the rest of the row
// blanked where the screen still shows something.
void VtScreen::draw_row(std::string& out, const TerminalFrame& want, int r) {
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
    out += text_for_(cell.text());
  }
  if (reverse) out += "\x1b[0m";
  const int next = std::max(last_want + 1, first);
  if (last_shown >= next && next <= cols) out += "\x1b[K";  // never from the last column after a character there
  std::copy(&want.at(r, 1), &want.at(r, 1) + cols, &shown_.at(r, 1));
}

std::string VtScreen::draw(const TerminalFrame& want) {
  std::string out = std::move(pending_);
  pending_.clear();
  if (want.window_rows != window_rows_) {  // it homes the cursor: the draw places it anew
    out += "\x1b[1;" + std::to_string(want.window_rows) + "r";
    window_rows_ = want.window_rows;
  }
  std::string body;
  scroll_window(body, want);
  for (int r = 1; r <= want.rows; ++r) draw_row(body, want, r);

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
  return out;
}

}  // namespace tessal
