// Keys from the terminal: bytes read with poll and decoded into the line editor's key events.
// A lone ESC is told from the start of a sequence by a short wait for the next byte.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "console/console.h"
#include "backends/common/key_bursts.h"
#include "backends/posix/encoding.h"
#include "backends/posix/key_decoder.h"

namespace tessal {

class TerminalKeys : public KeyInput {
 public:
  // How long a lone ESC (or a sequence or character cut short) waits for its next byte: long
  // enough for the rest of a key's sequence split by a slow link (up to about 100 ms later),
  // short enough that ESC then a key typed by hand stays two keys.
  static constexpr int escape_wait_ms = 150;
  // Keys closer together than this are one burst (a paste, over a slow link in pieces some
  // milliseconds apart): a refused key in it rings no second bell. Typing by hand leaves
  // longer gaps between keys.
  static constexpr std::chrono::milliseconds burst_gap{75};

  // Reads fd, which the caller keeps in raw mode.
  TerminalKeys(int fd, TerminalEncoding encoding) : fd_(fd), decoder_(std::move(encoding)) {}

  // `bytes` were typed before raw mode and went through the terminal's line discipline: they
  // are read now and kept as the first keys; with enter_is_lf an LF among them is Enter (the
  // discipline's ICRNL made it). Returns them as read.
  std::string keep_typed_ahead(std::size_t bytes, bool enter_is_lf);
  // While a key is awaited, the output on fd (a pipe) is watched too: once its reader has
  // gone the program ends at once, as at its next write, rather than eating the next line
  // typed. SIGPIPE is raised; when it is ignored, std::system_error (EPIPE) is thrown.
  void watch_output(int fd) { watched_ = fd; }

  // While waiting for a key, also wait for wake_fd to become readable, and then call
  // on_wake (the display draws a resize or a return from a stop) and go on waiting.
  void watch(int wake_fd, std::function<void()> on_wake) {
    wake_fd_ = wake_fd;
    on_wake_ = std::move(on_wake);
  }

  // Nothing once the terminal is gone (end of file, EIO).
  std::optional<Key> read_key() override;
  // A short pause for the keys still arriving, then every key typed ahead dropped.
  void discard_typeahead() override;
  // One key, any key, swallowed; the rest of its bytes dropped with it.
  void wait_any_key() override;
  bool is_terminal() const override { return true; }
  // The key came in one burst with the one before: the reader waited no longer than
  // burst_gap for its bytes (a paste, keys held down, a sequence), however they were read.
  bool typed_with_previous() const override { return keys_.typed_with_previous(); }

 private:
  bool fill();  // reads what is there (or settles a pending ESC); false at the end
  int wait(int timeout_ms);  // poll on the keys (and the wake fd): > 0 when keys are there
  [[noreturn]] void output_gone();

  int fd_;
  int watched_ = -1;
  KeyDecoder decoder_;
  KeyBursts keys_;
  int wake_fd_ = -1;
  std::function<void()> on_wake_;
};

}  // namespace tessal
