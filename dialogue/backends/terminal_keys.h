// Keys from the terminal: bytes read with poll and decoded into the line editor's key events.
// A lone ESC is told from the start of a sequence by a short wait for the next byte.
#pragma once

#include <deque>

#include "dialogue/console/console.h"
#include "dialogue/backends/encoding.h"
#include "dialogue/backends/key_decoder.h"

namespace tessal {

class TerminalKeys : public KeyInput {
 public:
  // How long a lone ESC (or a sequence or character cut short) waits for its next byte: long
  // enough for the rest of a key's sequence split by a slow link (up to about 100 ms later),
  // short enough that ESC then a key typed by hand stays two keys.
  static constexpr int escape_wait_ms = 150;

  // Reads fd, which the caller keeps in raw mode.
  TerminalKeys(int fd, TerminalEncoding encoding) : fd_(fd), decoder_(encoding) {}

  // Nothing once the terminal is gone (end of file, EIO).
  std::optional<Key> read_key() override;
  // A short pause for the keys still arriving, then every key typed ahead dropped.
  void discard_typeahead() override;
  // One key, any key, swallowed; the rest of its bytes dropped with it.
  void wait_any_key() override;
  bool is_terminal() const override { return true; }

 private:
  bool fill();  // reads what is there (or settles a pending ESC); false at the end

  int fd_;
  KeyDecoder decoder_;
  std::deque<Key> ready_;
};

}  // namespace tessal
