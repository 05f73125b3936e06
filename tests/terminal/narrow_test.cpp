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

}  // namespace
}  // namespace tessal::testing
