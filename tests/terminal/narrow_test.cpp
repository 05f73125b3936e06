// A terminal narrower than 80 columns seen through libvterm, a second emulator beside tmux:
// the program's rows folded at the terminal's width, a double-byte character that would
// straddle a fold moved whole to the next row, and the cursor following it.
#include <gtest/gtest.h>

#include <string>

#include "pty_screen.h"

namespace tessal::testing {
namespace {

std::string digits(int n) {
  std::string d;
  for (int i = 0; i < n; ++i) d += static_cast<char>('0' + (i + 1) % 10);
  return d;
}

TEST(NarrowOnLibvterm, DoubleByteCharacterAtAFoldMovesWholeToTheNextRow) {
  PtyScreen::Options options;
  options.cols = 60;
  PtyScreen s(options);
  wait_for_first_prompt(s);
  s.type(digits(55));  // columns 5..59 of the program's row and of the terminal's
  ASSERT_TRUE(s.wait_for_cursor_shown({4, 60})) << s.dump();
  s.unichar(U'あ');  // columns 60 and 61 of the program's row: past the fold at 60
  ASSERT_TRUE(s.wait_for_row(5, "あ") && s.wait_for_cursor_shown({5, 3})) << s.dump();
  EXPECT_EQ(s.row(4), "D=? " + digits(55)) << "column 60 stays empty";
  EXPECT_EQ(s.cell_width({5, 1}), 2);
  s.key(VTERM_KEY_BACKSPACE);
  s.key(VTERM_KEY_BACKSPACE);  // one byte fewer before it: now it ends on the fold
  s.unichar(U'あ');
  ASSERT_TRUE(s.wait_for_row(4, "D=? " + digits(54) + "あ") && s.wait_for_row(5, "") &&
              s.wait_for_cursor_shown({5, 1}))
      << s.dump();
}

// In a 40 x 6 terminal, 200 digits and then Home: the cursor used to be drawn on the top row
// over a digit in the middle of the line, the line's start out of sight, and typing changed
// only text out of sight. Now the part in sight follows the cursor; End and Enter work as ever.
TEST(NarrowOnLibvterm, TypedLineTallerThanTheWindowFollowsItsCursor) {
  PtyScreen::Options options;
  options.rows = 6;
  options.cols = 40;
  PtyScreen s(options);
  ASSERT_TRUE(s.wait_for_row(5, "D=?") && s.wait_for_cursor_shown({5, 5})) << s.dump();
  const std::string d = digits(200);
  s.type(d);
  ASSERT_TRUE(s.wait_for_row(4, d.substr(196)) && s.wait_for_cursor_shown({4, 5})) << s.dump();
  s.key(VTERM_KEY_HOME);
  ASSERT_TRUE(s.wait_for_row(1, "D=? " + d.substr(0, 36)) && s.wait_for_cursor_shown({1, 5})) << s.dump();
  EXPECT_EQ(s.row(2), d.substr(36, 40)) << s.dump();
  s.type("x");  // over the first digit, in sight
  ASSERT_TRUE(s.wait_for_row(1, "D=? x" + d.substr(1, 35)) && s.wait_for_cursor_shown({1, 6})) << s.dump();
  s.key(VTERM_KEY_END);
  ASSERT_TRUE(s.wait_for_row(4, d.substr(196)) && s.wait_for_cursor_shown({4, 5})) << s.dump();
  s.type("\r");  // refused (the x): an empty row, the refusal, the prompt again
  ASSERT_TRUE(s.wait_for_text(retry) && s.wait_for_row(5, "D=?") && s.wait_for_cursor_shown({5, 5})) << s.dump();
  EXPECT_EQ(s.row(4), retry) << s.dump();
}

}  // namespace
}  // namespace tessal::testing
