// Keys from the Windows console: input records read through a ConsoleInput (the real console,
// or a test's fabricated records) and decoded into the line editor's key events. A break
// that the console's control handler took (a CTRL_C_EVENT) is the break key, in its turn.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "backends/common/key_bursts.h"
#include "backends/windows/key_records.h"
#include "backends/windows/win32.h"
#include "console/console.h"

namespace tessal {

// Where the records come from: the console's calls, behind an interface so that tests feed
// records of their own.
class ConsoleInput {
 public:
  virtual ~ConsoleInput() = default;

  enum class Ready { records, break_event, ended };
  // Waits until records are there or a break was taken; ended when the console is gone.
  virtual Ready wait() = 0;
  // Reads the records that are there (at least one after wait() said records).
  virtual std::vector<INPUT_RECORD> read() = 0;
  // Records still waiting to be read.
  virtual std::size_t waiting() = 0;
  // The records waiting and the breaks taken, all dropped.
  virtual void discard() = 0;
  virtual void pause(int ms) = 0;
};

class ConsoleKeys : public KeyInput {
 public:
  explicit ConsoleKeys(ConsoleInput& input) : input_(input) {}

  // Called when a record says the console's size changed (the display draws it anew).
  void on_resize(std::function<void()> resized) { resized_ = std::move(resized); }

  // Nothing once the console is gone.
  std::optional<Key> read_key() override;
  // A short pause for the keys still arriving, then every key typed ahead dropped.
  void discard_typeahead() override;
  // One key pressed, any key; what came with it dropped.
  void wait_any_key() override;
  bool is_terminal() const override { return true; }
  // Keys of one read came in one burst, and so did those of the reads after it while more
  // records were already waiting (a paste).
  bool typed_with_previous() const override { return keys_.typed_with_previous(); }

 private:
  bool fill();  // false at the end

  ConsoleInput& input_;
  KeyRecords records_;
  std::function<void()> resized_;
  KeyBursts keys_;
  bool more_waiting_ = false;
};

}  // namespace tessal
