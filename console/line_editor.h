// The line editor: a pure state machine over key events. It holds the line buffer (at most
// 255 bytes, a double-byte character always whole), the cursor and the insert flag; the
// display draws it, the key source feeds it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "console/key.h"

namespace tessal {

class LineEditor {
 public:
  static constexpr std::size_t max_bytes = 255;

  enum class Outcome {
    editing,        // the key was taken (or ignored); go on reading
    beep,           // the key was refused or only beeps
    enter,          // the line is complete
    break_key,      // Ctrl-C
    toggle_legend,  // Ctrl-T
  };

  Outcome apply(const Key& key);

  std::string_view text() const { return text_; }
  std::size_t cursor() const { return cursor_; }
  bool insert_mode() const { return insert_; }
  void cursor_to_end() { cursor_ = text_.size(); }

 private:
  Outcome put(std::string_view ch);
  std::size_t unit_at(std::size_t i) const;  // size of the character starting at i
  std::size_t prev_start(std::size_t i) const;  // start of the character before index i
  bool is_word(std::size_t i) const;

  std::string text_;
  std::size_t cursor_ = 0;
  bool insert_ = false;
};

}  // namespace tessal
