// The console the dialogue talks through: a display (the terminal screen, or a redirected
// standard output) and a key source (terminal keys, or redirected standard input bytes),
// picked independently at start so that every mix of redirection works.
#pragma once

#include <optional>
#include <string_view>

#include "console/key.h"

namespace tessal {

class LineEditor;

// The program's screen is this many columns wide on every display; its column count runs
// 1..screen_columns + 1, the last a pending wrap.
constexpr int screen_columns = 80;

// Where the program's text goes. Texts are Shift-JIS bytes; a double-byte character takes two
// columns. Every display keeps the program's own column count, 1..81 (81: a pending wrap).
class Display {
 public:
  virtual ~Display() = default;

  // Writes one item at the cursor: when the column is past 80 the line is ended first.
  virtual void print_text(std::string_view sjis) = 0;
  virtual void end_line() = 0;
  virtual void clear_screen() = 0;
  virtual void beep() = 0;

  // Line editing. edit_begin at the cursor after the prompt; edit_show after every key;
  // edit_finish draws the line as it stands and leaves the cursor at the editor's cursor.
  virtual void edit_begin() = 0;
  virtual void edit_show(const LineEditor& editor) = 0;
  virtual void edit_finish(const LineEditor& editor) = 0;
  virtual void toggle_legend() = 0;

  virtual bool is_terminal() const = 0;
};

// Where the keys come from.
class KeyInput {
 public:
  virtual ~KeyInput() = default;

  // The next key, or nothing once the input has ended.
  virtual std::optional<Key> read_key() = 0;
  // For the key prompt: after a short pause drop the keys typed ahead; then wait for one
  // key and swallow it.
  virtual void discard_typeahead() = 0;
  virtual void wait_any_key() = 0;

  virtual bool is_terminal() const = 0;
  // The last key read came close behind the one before it (as the keys of a paste do, however
  // a slow link cuts it up), not after a pause.
  virtual bool typed_with_previous() const { return false; }
};

struct Console {
  Display& display;
  KeyInput& keys;

  // Both ends are the terminal: only then a stop asks for a key.
  bool interactive() const { return display.is_terminal() && keys.is_terminal(); }
};

}  // namespace tessal
