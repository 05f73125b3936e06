// tessal on Windows: class numbers of positive definite binary quadratic forms of discriminant
// -D. This file only wires the Windows console and the clock into the dialogue, as main.cpp
// does the terminal: the console's screen when standard output is the console, its keys when
// standard input is, and the redirected streams (in binary mode) for either end that is not;
// or, for --table, standard output and the console's stop events into the table mode. The
// command line is dialogue/command_line's.
#include <iostream>
#include <new>
#include <optional>
#include <string_view>
#include <system_error>

#include "backends/common/stream_console.h"
#include "backends/windows/console_display.h"
#include "backends/windows/console_echo.h"
#include "backends/windows/console_keys.h"
#include "backends/windows/console_session.h"
#include "backends/windows/handle_output.h"
#include "backends/windows/standard_handles.h"
#include "backends/windows/stop_events.h"
#include "backends/windows/win32.h"
#include "backends/windows/win32_console.h"
#include "dialogue/clock.h"
#include "dialogue/command_line.h"
#include "command/table_mode.h"
#include "dialogue/main_loop.h"
#include "main_run.h"

namespace {

// --table A B: the rows to standard output, the progress line when standard error is the
// console, Ctrl-C and Ctrl-Break ending it after whole lines (then as the console ends it).
int run_table_mode(const tessal::TableArguments& args, HANDLE out) {
  tessal::StopEvents stops;
  const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  const bool progress_on_console = tessal::is_console(err);
  tessal::TableEnds ends;
  ends.write_lines = [out](std::string_view lines) {
    const int error = tessal::write_all(out, lines.data(), lines.size());
    return error == 0 ? std::error_code() : std::error_code(error, std::generic_category());
  };
  if (progress_on_console) {
    ends.write_progress = [err](std::string_view bytes) {
      DWORD written = 0;
      WriteConsoleA(err, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    };
  }
  ends.stop_requested = [&] { return stops.requested(); };
  ends.lines_on_progress_terminal = progress_on_console && tessal::is_console(out);
  ends.messages = &std::cerr;
  ends.threads = tessal::table_threads();
  switch (tessal::run_table(args, ends)) {
    case tessal::TableEnd::done: return 0;
    case tessal::TableEnd::failed: return 1;
    case tessal::TableEnd::stopped: stops.end_by_event();
  }
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  tessal::standard_streams_binary();
  const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  tessal::HandleOutputBuffer stdout_buffer(out);
  std::ostream out_stream(&stdout_buffer);
  std::optional<tessal::TableArguments> table;
  if (const auto status = tessal::run_command_line(argc, argv, TESSAL_VERSION, out_stream, std::cerr, &table))
    return *status;
  if (table) return run_table_mode(*table, out);

  std::ios::sync_with_stdio(false);
  const bool keys_from_console = tessal::is_console(in);
  const bool screen_on_console = tessal::is_console(out);
  // The console's modes for each end that is the console; every end of the program restores
  // them.
  tessal::ConsoleSession session(keys_from_console ? in : nullptr, screen_on_console ? out : nullptr);

  // Redirected output with the keys from the console gets the typed line echoed on the
  // console the keys come from.
  std::optional<tessal::Win32ConsoleOutput> console_output;
  std::optional<tessal::ConsoleDisplay> console_display;
  std::optional<tessal::StreamDisplay> stream_display;
  std::optional<tessal::EchoingConsoleDisplay> echoing_display;
  HANDLE echo_console = INVALID_HANDLE_VALUE;
  tessal::Display* display;
  if (screen_on_console) {
    display = &console_display.emplace(console_output.emplace(out), GetConsoleOutputCP(),
                                       session.escapes() ? tessal::ConsoleDisplay::Drawing::escapes
                                                         : tessal::ConsoleDisplay::Drawing::cell_calls);
    session.attach(&*console_display);
  } else {
    display = &stream_display.emplace(out_stream);
    if (keys_from_console)
      echo_console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, 0, nullptr);
    if (tessal::is_console(echo_console))
      display = &echoing_display.emplace(*stream_display, console_output.emplace(echo_console), GetConsoleOutputCP());
  }

  std::optional<tessal::Win32ConsoleInput> console_input;
  std::optional<tessal::ConsoleKeys> console_keys;
  std::optional<tessal::StreamKeys> stream_keys;
  tessal::KeyInput* keys;
  if (keys_from_console) {
    keys = &console_keys.emplace(console_input.emplace(in, session.break_event()));
    if (console_display) console_keys->on_resize([&] { console_display->resized(); });
  } else {
    keys = &stream_keys.emplace(std::cin);
  }

  tessal::Console console{*display, *keys};
  const tessal::SystemClock clock;
  const int status = tessal::run_wired_dialogue(console, clock, stream_display, [&] { session.leave(); });
  session.leave();
  return status;
}
