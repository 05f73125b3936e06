// The console over redirected standard input and output: bytes in one at a time, bytes out
// with CR LF line ends and the column count of the screen discipline, no screen control.
#pragma once

#include <istream>
#include <ostream>
#include <string_view>
#include <system_error>

#include "console/console.h"

namespace tessal {

// Output to a byte stream. A column count is kept (reset by an end of line); nothing wraps
// inside an item, and an item that starts past column 80 starts a new line. clear_screen and
// beep write nothing. The line typed is written when editing finishes, as edited.
class StreamDisplay : public Display {
 public:
  explicit StreamDisplay(std::ostream& out) : out_(out) {}

  void print_text(std::string_view sjis) override;
  void end_line() override;
  void clear_screen() override { column_ = 1; }
  void beep() override {}
  void edit_begin() override;
  void edit_show(const LineEditor&) override {}
  void edit_finish(const LineEditor& editor) override;
  void toggle_legend() override {}
  bool is_terminal() const override { return false; }
  int column() const { return column_; }

  // Sends what is buffered. The error of the first write that failed (its errno), if any.
  std::error_code flush();

 private:
  void write(std::string_view bytes);

  std::ostream& out_;
  int column_ = 1;
  std::error_code error_;
};

// Keys from a byte stream: each byte goes through the console's control-code table, CR ends
// a line, LF is ignored; the end of the stream ends the input.
class StreamKeys : public KeyInput {
 public:
  explicit StreamKeys(std::istream& in) : in_(in) {}

  std::optional<Key> read_key() override;
  void discard_typeahead() override {}
  void wait_any_key() override {}
  bool is_terminal() const override { return false; }

 private:
  std::istream& in_;
  ByteKeys pairs_;
};

}  // namespace tessal
