// tessal: class numbers of positive definite binary quadratic forms of discriminant -D.
// This file only wires the real console and clock into the dialogue: the terminal screen when
// standard output is a terminal, the terminal's keys when standard input is one, and the
// redirected streams for either end that is not.
#include <unistd.h>

#include <iostream>
#include <optional>
#include <system_error>

#include "dialogue/clock.h"
#include "dialogue/backends/encoding.h"
#include "dialogue/main_loop.h"
#include "dialogue/backends/raw_terminal.h"
#include "dialogue/backends/stream_console.h"
#include "dialogue/backends/terminal_display.h"
#include "dialogue/backends/terminal_keys.h"

int main() {
  std::ios::sync_with_stdio(false);
  const bool keys_from_terminal = isatty(STDIN_FILENO) == 1;
  const bool screen_on_terminal = isatty(STDOUT_FILENO) == 1;
  const tessal::TerminalEncoding encoding = tessal::detect_terminal_encoding();

  // Raw mode whenever the terminal is at either end, so the break checking is off and no key
  // is echoed by the terminal itself; every end of the program restores it.
  tessal::RawTerminal raw(keys_from_terminal ? STDIN_FILENO : STDOUT_FILENO);
  raw.install_signal_handlers();

  std::optional<tessal::TerminalDisplay> terminal_display;
  std::optional<tessal::StreamDisplay> stream_display;
  tessal::Display* display;
  if (screen_on_terminal)
    display = &terminal_display.emplace(STDOUT_FILENO, encoding, raw);
  else
    display = &stream_display.emplace(std::cout);

  std::optional<tessal::TerminalKeys> terminal_keys;
  std::optional<tessal::StreamKeys> stream_keys;
  tessal::KeyInput* keys;
  if (keys_from_terminal)
    keys = &terminal_keys.emplace(STDIN_FILENO, encoding);
  else
    keys = &stream_keys.emplace(std::cin);
  if (terminal_keys && terminal_display)  // a resize or a stop is drawn while keys are awaited
    terminal_keys->watch(terminal_display->wake_fd(), [&] { terminal_display->take_events(); });

  tessal::Console console{*display, *keys};
  const tessal::SystemClock clock;
  int status;
  try {
    status = tessal::run_dialogue(console, clock);
  } catch (const std::system_error& e) {  // the terminal or the output went away, or the clock
    raw.leave();
    std::cerr << "tessal: " << e.what() << '\n';
    status = 1;
  }
  // What is still buffered goes out; output lost there turns an ordinary end into a failure.
  if (stream_display) {
    if (const std::error_code error = stream_display->flush(); error && status == 0) {
      std::cerr << "tessal: writing the output: " << error.message() << '\n';
      status = 1;
    }
  }
  return status;
}
