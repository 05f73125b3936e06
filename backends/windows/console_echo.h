// Redirected output with the keys from the console: the output goes to the stream byte for
// byte as ever; while a line is typed it is shown on the console where its cursor stood (the
// console echoes nothing of the keys the program reads), and blanked again at Enter, before
// the line goes to the output, so that a console that also shows the output (tessal | more)
// shows each line once. The beep goes to the console.
#pragma once

#include <string_view>

#include "backends/common/stream_console.h"
#include "backends/windows/console_display.h"
#include "console/console.h"

namespace tessal {

class EchoingConsoleDisplay : public Display {
 public:
  EchoingConsoleDisplay(StreamDisplay& out, ConsoleOutput& console, unsigned code_page)
      : out_(out), console_(console), code_page_(code_page) {}

  void print_text(std::string_view sjis) override { out_.print_text(sjis); }
  void end_line() override { out_.end_line(); }
  void clear_screen() override { out_.clear_screen(); }
  void beep() override { console_.beep(); }
  void edit_begin() override;
  void edit_show(const LineEditor& editor) override;
  void edit_finish(const LineEditor& editor) override;
  void toggle_legend() override {}
  bool is_terminal() const override { return false; }

 private:
  // The typed text within the row from the start place on: all of it when it fits, else the
  // part around the cursor. cursor is a byte index into sjis.
  void show(std::string_view sjis, std::size_t cursor);

  StreamDisplay& out_;
  ConsoleOutput& console_;
  unsigned code_page_;
  ScreenPlace start_{1, 1};
  int shown_ = 0;  // columns shown
};

}  // namespace tessal
