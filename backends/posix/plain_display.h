// The dialogue on a terminal by plain bytes only, never an escape sequence: on a terminal
// that cannot address its cursor (TERM dumb, unset or empty, as in an editor's shell buffer),
// and for the typed line on the terminal while the program's output goes to a pipe or a file.
// The typed line is echoed on one row with characters, BS and blanks.
#pragma once

#include <string>
#include <string_view>
#include <atomic>
#include <optional>
#include <vector>

#include "console/console.h"
#include "backends/posix/encoding.h"
#include "backends/posix/raw_terminal.h"
#include "backends/common/stream_console.h"

namespace tessal {

// Whether a terminal of this TERM can address its cursor: not when TERM is unset (nullptr),
// empty or "dumb".
bool cursor_addressable(const char* term);

// The typed line echoed from where the terminal's cursor stands, within `room` columns of
// that row (the terminal never wraps it): a longer line shows the part around the cursor.
// Each call returns the bytes to send: characters, BS (one column left) and blanks only.
class LineEcho {
 public:
  LineEcho(int room, TerminalEncoding encoding, Cp932& cp932);

  // What is shown becomes the text with the cursor at byte index `cursor`.
  std::string show(std::string_view sjis, std::size_t cursor);
  // The cursor moved to the end of what is shown.
  std::string to_end();
  // What is shown blanked, the cursor back at the start.
  std::string erase();
  // The whole text is in sight.
  bool whole() const { return first_ == 0 && whole_; }

 private:
  int room_;
  TerminalEncoding encoding_;
  Cp932& cp932_;
  std::vector<std::string> shown_;  // the characters in sight, Shift-JIS
  int at_ = 0;                      // the terminal's cursor, in columns from the start
  std::size_t first_ = 0;           // the first character in sight
  bool whole_ = true;
};

// The terminal's width now (80 when it reports none).
int terminal_columns(int fd);

// The whole dialogue on a terminal that cannot address its cursor: the lines as redirected
// output has them (CR LF, the column count, nothing wrapped inside an item), in the
// terminal's encoding; the typed line echoed by the program (the terminal echoes nothing in
// raw mode), so it shows once; the beep. Clearing the screen and the key legend write
// nothing.
// What an end leaves on a terminal written by plain bytes: no modes of the screen to undo or
// set up again, only the line ended at an end by a signal while the cursor stands inside one.
class PlainScreenModes : public ScreenModes {
 public:
  void set_mid_line(bool mid_line) { mid_line_.store(mid_line); }

  std::size_t leave_bytes(char*, std::size_t) const noexcept override { return 0; }
  std::size_t end_line_bytes(char* buf, std::size_t size) const noexcept override;
  std::size_t resume_bytes(char*, std::size_t) const noexcept override { return 0; }

 private:
  std::atomic<bool> mid_line_{false};
};

class PlainTerminalDisplay : public Display {
 public:
  // Gives raw the line end of an end by a signal.
  PlainTerminalDisplay(int fd, TerminalEncoding encoding, RawTerminal& raw);
  ~PlainTerminalDisplay() override;
  PlainTerminalDisplay(const PlainTerminalDisplay&) = delete;
  PlainTerminalDisplay& operator=(const PlainTerminalDisplay&) = delete;

  void print_text(std::string_view sjis) override;
  void end_line() override;
  void clear_screen() override { column_ = 1; }
  void beep() override;
  void edit_begin() override;
  void edit_show(const LineEditor& editor) override;
  void edit_finish(const LineEditor& editor) override;
  void toggle_legend() override {}
  bool is_terminal() const override { return true; }

 private:
  void send(const std::string& out);

  void note_place() { modes_.set_mid_line(column_ > 1 || echo_); }

  int fd_;
  TerminalEncoding encoding_;
  Cp932 cp932_;
  RawTerminal& raw_;
  PlainScreenModes modes_;
  int column_ = 1;
  std::optional<LineEcho> echo_;  // while a line is typed
};

// Redirected output with the keys from the terminal: the output goes to `out` byte for byte
// as ever; while a line is typed it is echoed on the terminal (tty_fd) as edited, and blanked
// again at Enter, before the line goes to the output, so that a terminal that also shows the
// output (tessal | tee log) shows each line once. The echo of a line waits until the
// output's reader has taken what went before it (output_fd, a pipe), so that it shows after
// the prompt also for keys typed ahead. The beep goes to the terminal.
class EchoingStreamDisplay : public Display {
 public:
  // Gives raw the line end on the terminal of an end by a signal while a line is typed.
  EchoingStreamDisplay(StreamDisplay& out, int output_fd, int tty_fd, TerminalEncoding encoding, RawTerminal& raw);
  ~EchoingStreamDisplay() override;
  EchoingStreamDisplay(const EchoingStreamDisplay&) = delete;
  EchoingStreamDisplay& operator=(const EchoingStreamDisplay&) = delete;

  // Keys typed before the start, which the terminal itself echoed: that echo is taken back
  // (when it is plain ASCII on one row), as the program echoes them after the prompt. Called
  // before anything is written.
  void take_back_terminal_echo(std::string_view typed_ahead);

  void print_text(std::string_view sjis) override {
    out_.print_text(sjis);
    written_ = true;
  }
  void end_line() override {
    out_.end_line();
    written_ = true;
  }
  void clear_screen() override { out_.clear_screen(); }
  void beep() override;
  void edit_begin() override;
  void edit_show(const LineEditor& editor) override;
  void edit_finish(const LineEditor& editor) override;
  void toggle_legend() override {}
  bool is_terminal() const override { return false; }

 private:
  void send(const std::string& bytes);
  void wait_for_output_taken();

  StreamDisplay& out_;
  int output_fd_;
  bool written_ = true;  // output went out since the echo waited for its reader
  int tty_fd_;
  TerminalEncoding encoding_;
  Cp932 cp932_;
  RawTerminal& raw_;
  PlainScreenModes modes_;  // mid-line while a line is typed: the prompt or the echo shows
  std::optional<LineEcho> echo_;  // while a line is typed
};

// The terminal of fd opened again for writing, for the echo; -1 when fd is not a terminal or
// it cannot be opened.
int open_terminal_for_writing(int fd);

}  // namespace tessal
