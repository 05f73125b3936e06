// The typed line echoed on the console while the output is redirected: shown where the
// console's cursor stood, the part around the cursor when it is longer than the row, and
// blanked at Enter before the line goes to the output.
#include "backends/windows/console_echo.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "console/line_editor.h"
#include "tests/windows/console_fakes.h"

namespace tessal {
namespace {

TEST(ConsoleEcho, TypedLineShownThenBlankedAndWrittenToTheOutput) {
  std::ostringstream stream;
  StreamDisplay out(stream);
  FakeConsoleOutput console;
  console.cursor_at = {3, 5};
  EchoingConsoleDisplay display(out, console, 932);
  display.print_text("D=? ");
  display.edit_begin();
  LineEditor editor;
  for (char c : std::string("219")) {
    editor.apply(Key::single(static_cast<std::uint8_t>(c)));
    display.edit_show(editor);
  }
  editor.apply(Key::command(KeyKind::backspace));
  display.edit_show(editor);
  EXPECT_EQ(console.rows[3], "    21 ");
  EXPECT_EQ(console.cursor_at, (ScreenPlace{3, 7}));
  EXPECT_TRUE(stream.str().find("21") == std::string::npos) << "nothing of the line reaches the output before Enter";
  display.edit_finish(editor);
  EXPECT_EQ(console.rows[3], "       ");
  EXPECT_EQ(console.cursor_at, (ScreenPlace{3, 5}));
  display.end_line();
  out.flush();
  EXPECT_EQ(stream.str(), "D=? 21\r\n");
}

// Longer than the rest of the row: the part that ends at the cursor, whole characters only.
TEST(ConsoleEcho, LongLineShowsThePartAroundTheCursor) {
  std::ostringstream stream;
  StreamDisplay out(stream);
  FakeConsoleOutput console;
  console.now = {25, 10};
  console.cursor_at = {1, 5};
  EchoingConsoleDisplay display(out, console, 932);
  display.edit_begin();
  LineEditor editor;
  for (char c : std::string("12345678")) editor.apply(Key::single(static_cast<std::uint8_t>(c)));
  editor.apply(Key::pair(0x82, 0xA0));
  display.edit_show(editor);
  EXPECT_EQ(console.rows[1], "    678\x82\xa0") << "the last 6 columns end with the cursor after あ";
  EXPECT_EQ(console.cursor_at, (ScreenPlace{1, 10}));
}

}  // namespace
}  // namespace tessal
