// The terminal without escape sequences. The typed line is kept on the row where it starts:
// a terminal that wraps by itself cannot be backed over a wrap with BS, so a line longer than
// the room left on the row shows the part around the cursor. The bytes sent, all of them:
//
//   the characters, in the terminal's encoding   CR LF   BS   BEL   blanks
#include "backends/posix/plain_display.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <system_error>
#include <utility>

#include "console/line_editor.h"
#include "console/sjis.h"
#include "backends/posix/fd_output.h"

namespace tessal {

bool cursor_addressable(const char* term) {
  return term != nullptr && *term != '\0' && std::strcmp(term, "dumb") != 0;
}

int terminal_columns(int fd) {
  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return screen_columns;
  return size.ws_col;
}

int open_terminal_for_writing(int fd) {
  if (!isatty(fd)) return -1;
  const char* name = ttyname(fd);
  return name ? ::open(name, O_WRONLY | O_NOCTTY | O_CLOEXEC) : -1;
}

// ---- the typed line, echoed ----

namespace {

int width_of(const std::string& ch) { return ch.size() == 2 ? 2 : 1; }

int width_of(const std::vector<std::string>& chars, std::size_t from, std::size_t to) {
  int w = 0;
  for (std::size_t i = from; i < to; ++i) w += width_of(chars[i]);
  return w;
}

}  // namespace

LineEcho::LineEcho(int room, TerminalEncoding encoding, Cp932& cp932)
    : room_(std::max(room, 2)), encoding_(encoding), cp932_(cp932) {}

std::string LineEcho::show(std::string_view sjis, std::size_t cursor) {
  // Step 1: the characters, and the one the cursor stands on.
  std::vector<std::string> chars;
  std::size_t at_char = 0;
  for (std::size_t i = 0; i < sjis.size();) {
    const std::size_t n = sjis::char_size(sjis, i);
    if (i < cursor) at_char = chars.size() + 1;
    chars.emplace_back(sjis.substr(i, n));
    i += n;
  }

  // Step 2: the part in sight: all of it when it fits before the row's last column (which
  // stays empty), else from a first character that keeps the cursor in sight.
  const int usable = room_ - 1;
  whole_ = width_of(chars, 0, chars.size()) <= usable;
  if (whole_) {
    first_ = 0;
  } else {
    first_ = std::min(first_, at_char);
    while (first_ < at_char && width_of(chars, first_, at_char) > usable - 1) ++first_;
  }
  std::vector<std::string> want;
  int width = 0;
  for (std::size_t i = first_; i < chars.size() && width + width_of(chars[i]) <= usable; ++i) {
    want.push_back(chars[i]);
    width += width_of(chars[i]);
  }
  const int cursor_col = width_of(chars, first_, at_char);

  // Step 3: back to where the two differ, the new characters, blanks over what is left of
  // the old ones, and back to the cursor.
  std::size_t same = 0;
  while (same < want.size() && same < shown_.size() && want[same] == shown_[same]) ++same;
  int from = width_of(want, 0, same);
  std::string out;
  if (at_ < from) {  // the cursor stands inside the common part: write from there
    from = at_;
    same = 0;
    for (int w = 0; w < from; w += width_of(want[same++])) {
    }
  }
  out.append(static_cast<std::size_t>(at_ - from), '\b');
  for (std::size_t i = same; i < want.size(); ++i) out += terminal_text(want[i], encoding_, cp932_);
  const int old_width = width_of(shown_, 0, shown_.size());
  if (old_width > width) {
    out.append(static_cast<std::size_t>(old_width - width), ' ');
    out.append(static_cast<std::size_t>(old_width - width), '\b');
  }
  out.append(static_cast<std::size_t>(width - cursor_col), '\b');
  shown_ = std::move(want);
  at_ = cursor_col;
  return out;
}

std::string LineEcho::to_end() {
  std::string out;
  int w = 0;
  for (const std::string& ch : shown_) {
    if (w >= at_) out += terminal_text(ch, encoding_, cp932_);
    w += width_of(ch);
  }
  at_ = w;
  return out;
}

std::string LineEcho::erase() {
  const int width = width_of(shown_, 0, shown_.size());
  std::string out(static_cast<std::size_t>(at_), '\b');
  out.append(static_cast<std::size_t>(width), ' ');
  out.append(static_cast<std::size_t>(width), '\b');
  shown_.clear();
  at_ = 0;
  first_ = 0;
  return out;
}

// ---- a terminal that cannot address its cursor ----

void PlainTerminalDisplay::send(const std::string& out) {
  if (out.empty()) return;
  if (const int error = write_all(fd_, out.data(), out.size()))
    throw std::system_error(error, std::generic_category(), "writing to the terminal");
}

std::size_t PlainScreenModes::end_line_bytes(char* buf, std::size_t size) const noexcept {
  if (!mid_line_.load() || size < 2) return 0;
  buf[0] = '\r';
  buf[1] = '\n';
  return 2;
}

PlainTerminalDisplay::PlainTerminalDisplay(int fd, TerminalEncoding encoding, RawTerminal& raw)
    : fd_(fd), encoding_(encoding), raw_(raw) {
  raw_.attach(&modes_, fd_);
}

PlainTerminalDisplay::~PlainTerminalDisplay() { raw_.attach(nullptr, -1); }

void PlainTerminalDisplay::print_text(std::string_view sjis) {
  std::string out;
  if (column_ > screen_columns) {
    out += "\r\n";
    column_ = 1;
  }
  out += terminal_text(sjis, encoding_, cp932_);
  column_ += static_cast<int>(sjis.size());  // a double-byte character is two bytes, two columns
  send(out);
  note_place();
}

void PlainTerminalDisplay::end_line() {
  send("\r\n");
  column_ = 1;
  note_place();
}

void PlainTerminalDisplay::beep() { send("\a"); }

void PlainTerminalDisplay::edit_begin() {
  echo_.emplace(terminal_columns(fd_) - std::min(column_, screen_columns + 1) + 1, encoding_, cp932_);
  note_place();
}

void PlainTerminalDisplay::edit_show(const LineEditor& editor) {
  if (!echo_) edit_begin();
  send(echo_->show(editor.text(), editor.cursor()));
}

// The line stays as typed when it is all in sight; else it is written again whole.
void PlainTerminalDisplay::edit_finish(const LineEditor& editor) {
  if (!echo_) edit_begin();
  LineEcho& echo = *echo_;
  std::string out = echo.show(editor.text(), editor.text().size());
  const std::string_view text = editor.text();
  if (echo.whole() && column_ <= screen_columns) {
    out += echo.to_end();
    column_ += static_cast<int>(text.size());
    send(out);
  } else {
    send(out + echo.erase());
    if (!text.empty()) print_text(text);
  }
  echo_.reset();
  note_place();
}

// ---- redirected output, the typed line on the terminal ----

EchoingStreamDisplay::EchoingStreamDisplay(StreamDisplay& out, int output_fd, int tty_fd, TerminalEncoding encoding,
                                           RawTerminal& raw)
    : out_(out), output_fd_(output_fd), tty_fd_(tty_fd), encoding_(encoding), raw_(raw) {
  raw_.attach(&modes_, tty_fd_);
}

// The terminal's echo stands just before its cursor: backed over, blanked, backed over again.
void EchoingStreamDisplay::take_back_terminal_echo(std::string_view typed_ahead) {
  const bool plain = !typed_ahead.empty() && std::all_of(typed_ahead.begin(), typed_ahead.end(), [](char c) {
    return c >= 0x20 && c <= 0x7E;
  });
  if (!plain || typed_ahead.size() >= static_cast<std::size_t>(terminal_columns(tty_fd_))) return;
  const std::string back(typed_ahead.size(), '\b');
  send(back + std::string(typed_ahead.size(), ' ') + back);
}

// The reader of the output shows it on this terminal too, if anywhere (tee): what the program
// wrote must be on the terminal before the echo. A pipe's reader has taken it once the pipe
// holds nothing (FIONREAD), and it writes it out a moment later; a reader that takes nothing
// is waited for only a short while.
void EchoingStreamDisplay::wait_for_output_taken() {
  struct stat st {};
  if (fstat(output_fd_, &st) != 0 || !S_ISFIFO(st.st_mode)) return;
  constexpr int longest_wait_ms = 500;
  constexpr int step_ms = 5;
  constexpr int reader_writes_ms = 20;
  for (int waited = 0; waited < longest_wait_ms; waited += step_ms) {
    int held = 0;
    if (ioctl(output_fd_, FIONREAD, &held) != 0 || held == 0) break;
    ::poll(nullptr, 0, step_ms);
  }
  ::poll(nullptr, 0, reader_writes_ms);
}

EchoingStreamDisplay::~EchoingStreamDisplay() { raw_.attach(nullptr, -1); }

void EchoingStreamDisplay::send(const std::string& bytes) {
  // The echo is only a help to the eye: a terminal that cannot take it changes nothing.
  if (tty_fd_ >= 0 && !bytes.empty()) write_all(tty_fd_, bytes.data(), bytes.size());
}

void EchoingStreamDisplay::beep() { send("\a"); }

// The terminal shows the prompt where the output's reader (tee) put it, if anywhere: the
// echo starts at the terminal's cursor, with the room the output's column leaves.
void EchoingStreamDisplay::edit_begin() {
  out_.edit_begin();
  echo_.emplace(terminal_columns(tty_fd_) - std::min(out_.column(), screen_columns + 1) + 1, encoding_, cp932_);
  modes_.set_mid_line(true);
}

void EchoingStreamDisplay::edit_show(const LineEditor& editor) {
  if (!echo_) edit_begin();
  const std::string bytes = echo_->show(editor.text(), editor.cursor());
  if (bytes.empty()) return;
  if (std::exchange(written_, false)) wait_for_output_taken();
  send(bytes);
}

void EchoingStreamDisplay::edit_finish(const LineEditor& editor) {
  if (echo_) send(echo_->erase());
  echo_.reset();
  modes_.set_mid_line(false);
  out_.edit_finish(editor);
  written_ = true;
}

}  // namespace tessal
