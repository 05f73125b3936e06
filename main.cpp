// tessal: class numbers of positive definite binary quadratic forms of discriminant -D.
// This file only wires the real console and clock into the dialogue: the terminal screen when
// standard output is a terminal, the terminal's keys when standard input is one, and the
// redirected streams for either end that is not; or, for --table, standard output and the
// stop signals into the table mode. The command line is dialogue/command_line's.
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "command/table_mode.h"
#include "dialogue/clock.h"
#include "dialogue/command_line.h"
#include "backends/posix/encoding.h"
#include "backends/posix/fd_input.h"
#include "backends/posix/fd_output.h"
#include "dialogue/main_loop.h"
#include "main_run.h"
#include "backends/posix/plain_display.h"
#include "backends/posix/raw_terminal.h"
#include "backends/posix/standard_descriptors.h"
#include "backends/posix/stop_signals.h"
#include "backends/common/stream_console.h"
#include "backends/posix/terminal_display.h"
#include "backends/posix/terminal_keys.h"

namespace {

// --table A B: the rows to standard output, the progress line when standard error is a
// terminal, SIGINT and SIGTERM ending it after whole lines (then the signal's own end).
int run_table_mode(const tessal::TableArguments& args) {
  tessal::StopSignals signals;
  const bool progress_on_terminal = isatty(STDERR_FILENO) == 1;
  tessal::TableEnds ends;
  ends.write_lines = [](std::string_view lines) {
    const int error = tessal::write_all(STDOUT_FILENO, lines.data(), lines.size());
    return error == 0 ? std::error_code() : std::error_code(error, std::generic_category());
  };
  if (progress_on_terminal) {
    ends.write_progress = [](std::string_view bytes) { tessal::write_all(STDERR_FILENO, bytes.data(), bytes.size()); };
  }
  ends.stop_requested = [&] { return signals.requested(); };
  ends.lines_on_progress_terminal = progress_on_terminal && isatty(STDOUT_FILENO) == 1;
  ends.messages = &std::cerr;
  ends.threads = tessal::table_threads();
  switch (tessal::run_table(args, ends)) {
    case tessal::TableEnd::done: return 0;
    case tessal::TableEnd::failed: return 1;
    case tessal::TableEnd::stopped: signals.end_by_signal();
  }
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  // A standard descriptor closed at start stays a failed end, and no open takes its number.
  tessal::reserve_closed_standard_descriptors();
  std::optional<tessal::TableArguments> table;
  if (const auto status = tessal::run_command_line(argc, argv, TESSAL_VERSION, std::cout, std::cerr, &table))
    return *status;
  if (table) return run_table_mode(*table);

  std::ios::sync_with_stdio(false);
  const bool keys_from_terminal = isatty(STDIN_FILENO) == 1;
  const bool screen_on_terminal = isatty(STDOUT_FILENO) == 1;
  const tessal::TerminalEncoding encoding = tessal::detect_terminal_encoding();

  // Raw mode for each end that is the terminal: the keys' end without break checking and
  // echo, the screen's end without output processing; every end of the program restores it.
  tessal::RawTerminal raw(keys_from_terminal ? STDIN_FILENO : -1, screen_on_terminal ? STDOUT_FILENO : -1);
  tessal::FdOutputBuffer stdout_buffer(STDOUT_FILENO);
  std::ostream out(&stdout_buffer);
  tessal::FdInputBuffer stdin_buffer(STDIN_FILENO);
  std::istream in(&stdin_buffer);

  // A terminal that cannot address its cursor gets plain lines; redirected output with the
  // keys from the terminal gets the typed line echoed on the terminal.
  std::optional<tessal::TerminalDisplay> terminal_display;
  std::optional<tessal::PlainTerminalDisplay> plain_display;
  std::optional<tessal::StreamDisplay> stream_display;
  std::optional<tessal::EchoingStreamDisplay> echoing_display;
  tessal::Display* display;
  if (screen_on_terminal && tessal::cursor_addressable(std::getenv("TERM"))) {
    display = &terminal_display.emplace(STDOUT_FILENO, encoding, raw);
  } else if (screen_on_terminal) {
    display = &plain_display.emplace(STDOUT_FILENO, encoding, raw);
  } else {
    display = &stream_display.emplace(out);
    if (const int tty = keys_from_terminal ? tessal::open_terminal_for_writing(STDIN_FILENO) : -1; tty >= 0)
      display = &echoing_display.emplace(*stream_display, STDOUT_FILENO, tty, encoding, raw);
  }

  std::optional<tessal::TerminalKeys> terminal_keys;
  std::optional<tessal::StreamKeys> stream_keys;
  tessal::KeyInput* keys;
  if (keys_from_terminal) {
    terminal_keys.emplace(STDIN_FILENO, encoding);
    const std::string typed = terminal_keys->keep_typed_ahead(raw.typed_ahead(), raw.typed_ahead_enter_is_lf());
    if (echoing_display && raw.typed_ahead_echoed()) echoing_display->take_back_terminal_echo(typed);
    if (!screen_on_terminal) terminal_keys->watch_output(STDOUT_FILENO);
    keys = &*terminal_keys;
  } else
    keys = &stream_keys.emplace(in);
  if (terminal_display) {  // a resize or a stop is drawn while keys are awaited
    const auto draw_events = [&] { terminal_display->take_events(); };
    if (terminal_keys) terminal_keys->watch(terminal_display->wake_fd(), draw_events);
    stdin_buffer.watch(terminal_display->wake_fd(), draw_events);
  }

  tessal::Console console{*display, *keys};
  const tessal::SystemClock clock;
  return tessal::run_wired_dialogue(console, clock, stream_display, [&] { raw.leave(); });
}
