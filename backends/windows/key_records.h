// The console's input records as the line editor's key events: a push decoder with no I/O.
// Key-down records by their virtual key (the editing keys, the arrows, the function keys)
// or their character (typed and composed text, converted to Shift-JIS; the Ctrl keys as the
// control codes of the console's table); a buffer-size record says the window changed.
#pragma once

#include <cstdint>
#include <vector>

#include "backends/windows/win32.h"
#include "console/key.h"

namespace tessal {

class KeyRecords {
 public:
  // What one record gave: its keys (a held key's repeats each once), and whether it was a
  // change of the console's size.
  struct Decoded {
    std::vector<Key> keys;
    bool resized = false;
  };

  Decoded add(const INPUT_RECORD& record);
  // Forgets a high surrogate still waiting for its low half (the typed-ahead keys dropped).
  void reset() { high_surrogate_ = 0; }

 private:
  void key_down(const KEY_EVENT_RECORD& k, std::vector<Key>& out);
  void character(char16_t c, bool alt, std::vector<Key>& out);

  char16_t high_surrogate_ = 0;
};

// Whether a record is "any key" for the key prompt: a key
// pressed, not a key let go, a lone modifier, the mouse, a focus or a size change.
bool is_any_key(const INPUT_RECORD& record);

}  // namespace tessal
