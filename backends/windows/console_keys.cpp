// The console's key source: it blocks until records come (or the control handler takes a
// break), decodes them, and hands a size change to the display.
#include "backends/windows/console_keys.h"

namespace tessal {

bool ConsoleKeys::fill() {
  switch (input_.wait()) {
    case ConsoleInput::Ready::ended:
      return false;
    case ConsoleInput::Ready::break_event:
      keys_.new_burst();
      keys_.push(Key::command(KeyKind::break_key));
      more_waiting_ = false;
      return true;
    case ConsoleInput::Ready::records:
      break;
  }
  const std::vector<INPUT_RECORD> records = input_.read();
  // A burst: the records of one read, and of the reads after it while records were already
  // waiting when it was made.
  if (!more_waiting_) keys_.new_burst();
  more_waiting_ = input_.waiting() > 0;
  bool resized = false;
  for (const INPUT_RECORD& r : records) {
    KeyRecords::Decoded d = records_.add(r);
    resized = resized || d.resized;
    for (const Key& k : d.keys) keys_.push(k);
  }
  if (resized && resized_) resized_();
  return true;
}

std::optional<Key> ConsoleKeys::read_key() {
  while (keys_.empty())
    if (!fill()) return std::nullopt;
  return keys_.pop();
}

void ConsoleKeys::discard_typeahead() {
  // The pause lets keys already on their way arrive, so they are dropped with the others.
  constexpr int pause_ms = 100;
  input_.pause(pause_ms);
  input_.discard();
  records_.reset();
  keys_.clear();
}

// A key pressed, or a break the handler took (under Wine Ctrl-C always goes there); a size
// change is drawn and the wait goes on.
void ConsoleKeys::wait_any_key() {
  bool pressed = !keys_.empty();
  while (!pressed) {
    const ConsoleInput::Ready ready = input_.wait();
    if (ready != ConsoleInput::Ready::records) break;
    bool resized = false;
    for (const INPUT_RECORD& r : input_.read()) {
      pressed = pressed || is_any_key(r);
      resized = resized || r.EventType == WINDOW_BUFFER_SIZE_EVENT;
    }
    if (resized && resized_) resized_();
  }
  input_.discard();
  records_.reset();
  keys_.clear();
}

}  // namespace tessal
