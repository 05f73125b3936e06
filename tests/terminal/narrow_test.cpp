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

// The key legend (Ctrl-T) used to be cut at the terminal's width: at 40 columns it ended at
// "Ins^R:ins". It is folded between its keys over the bottom rows now, the window above them
// scrolling on its own, and Ctrl-T again gives the rows back to the window.
TEST(NarrowOnLibvterm, KeyLegendIsFoldedOverTheBottomRowsAndNothingIsCut) {
  PtyScreen::Options options;
  options.cols = 40;
  PtyScreen s(options);
  ASSERT_TRUE(s.wait_for_row(5, "D=?") && s.wait_for_cursor_shown({5, 5})) << s.dump();
  const std::string legend[] = {"Home^K:top End^N:end ^B^F:word", "Ins^R:insert Del BS:delete ^E:cut", "Esc^U:erase"};
  const auto legend_shown = [&] {
    for (int i = 0; i < 3; ++i)
      if (s.row(23 + i) != legend[i] || !s.reverse_video({23 + i, 1})) return false;
    return true;
  };
  s.type("\x14");
  ASSERT_TRUE(s.wait_until(legend_shown)) << s.dump();
  // Refused lines, each four rows, until the window has scrolled: the legend stays whole.
  for (int i = 0; i < 6; ++i) {
    s.type("x\r");
    ASSERT_TRUE(s.wait_for_text(retry)) << s.dump();
  }
  const auto at_prompt = [&](int last_row) {
    const Pos at = s.cursor();
    return s.cursor_visible() && at.col == 5 && at.row <= last_row && s.row(at.row) == "D=?" &&
           s.row(at.row - 1) == retry;
  };
  ASSERT_TRUE(s.wait_until([&] { return at_prompt(22); })) << s.dump();
  EXPECT_TRUE(legend_shown()) << s.dump();

  s.type("\x14");  // the legend off: the window takes the rows again
  ASSERT_TRUE(s.wait_until([&] { return s.row(25).empty() && !s.reverse_video({23, 1}) && at_prompt(24); })) << s.dump();
  s.type("x\r");
  ASSERT_TRUE(s.wait_until([&] { return s.cursor().row == 24 && at_prompt(24); })) << s.dump();
  EXPECT_EQ(s.row(25), "");
}

}  // namespace
}  // namespace tessal::testing
