// The program on an 80 x 25 terminal, as a person sees it: the rows of the screen, the cursor
// and whether it shows, the beeps. Every step waits for what a person would wait for (text on
// the screen, the cursor at a place) against a deadline.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "pty_screen.h"

namespace tessal::testing {
namespace {

// From the start to the prompt after the count for 21 and Y.
void run_21_and_yes(PtyScreen& s) {
  wait_for_first_prompt(s);
  s.type("21\r");
  ASSERT_TRUE(s.wait_for_row(8, "CULC ? (Y/N) ?") && s.wait_for_cursor_shown({8, 16})) << s.dump();
  s.type("Y\r");
  ASSERT_TRUE(s.wait_for_row(19, "D=?") && s.wait_for_cursor_shown({19, 5})) << s.dump();
}

// ---- the screen ----

TEST(Screen, BannerAndFirstPromptStandAtTheTopWithTheCursorAfterThePrompt) {
  PtyScreen s;
  wait_for_first_prompt(s);
  for (int r = 1; r <= 3; ++r) EXPECT_EQ(s.row(r), banner_rows[r - 1]) << "row " << r;
  for (int r = 5; r <= 25; ++r) EXPECT_EQ(s.row(r), "") << "row " << r;
  EXPECT_TRUE(s.cursor_visible());
}

TEST(Screen, TwentyOneAndYesShowTheWholeReportRowByRow) {
  PtyScreen s;
  ASSERT_NO_FATAL_FAILURE(run_21_and_yes(s));

  const std::string date = "\\d{4}-\\d{2}-\\d{2}";
  const std::string time = "\\d{2}:\\d{2}:\\d{2}";
  for (int r = 1; r <= 3; ++r) EXPECT_EQ(s.row(r), banner_rows[r - 1]) << "row " << r;
  const std::vector<std::string> expected = {
      "D=\\? 21", "", "Grundzahl\\.\\.\\. 23", "           23", "CULC \\? \\(Y/N\\) \\? Y",
      date, time, "\\*\\*\\* reduced form : f\\(x,y\\) \\*\\*\\*", "-2=< KB =< 2", "",
      date, time, "", "HD 23 = 3", "", "D=\\?", "", "", "", "", "", ""};
  for (int r = 4; r <= 25; ++r)
    EXPECT_TRUE(std::regex_match(s.row(r), std::regex(expected[r - 4]))) << "row " << r << ":\n" << s.dump();
  EXPECT_TRUE(s.cursor_visible());
}

TEST(Screen, AnswerOtherThanYesClearsTheScreenAndShowsTheBannerAgain) {
  PtyScreen s;
  wait_for_first_prompt(s);
  s.type("21\r");
  ASSERT_TRUE(s.wait_for_row(8, "CULC ? (Y/N) ?")) << s.dump();
  s.type("N\r");
  ASSERT_TRUE(s.wait_until([&] { return s.row(8).empty() && s.row(6).empty(); })) << s.dump();
  ASSERT_TRUE(s.wait_for_row(4, "D=?") && s.wait_for_cursor_shown({4, 5})) << s.dump();
  for (int r = 1; r <= 3; ++r) EXPECT_EQ(s.row(r), banner_rows[r - 1]) << "row " << r;
  for (int r = 5; r <= 25; ++r) EXPECT_EQ(s.row(r), "") << "row " << r;
}

TEST(Screen, ScrollingMovesRowsAboveTheBottomRowOnly) {
  PtyScreen s;
  wait_for_first_prompt(s);
  s.type("\x14");  // Ctrl-T: the key legend on the bottom row
  ASSERT_TRUE(s.wait_until([&] { return s.row(25).find("Home") != std::string::npos; })) << s.dump();
  EXPECT_TRUE(s.reverse_video({25, 1}));
  const std::string legend = s.row(25);

  // Every refused line takes three rows: the line, an empty row, the message; then the prompt.
  for (int i = 0; i < 10; ++i) s.type("x" + std::to_string(i) + "\r");
  ASSERT_TRUE(s.wait_for_row(21, "D=? x9") && s.wait_for_row(23, retry) && s.wait_for_row(24, "D=?") &&
              s.wait_for_cursor_shown({24, 5}))
      << s.dump();
  EXPECT_NE(s.row(1), banner_rows[0]) << "the window did not scroll:\n" << s.dump();
  EXPECT_EQ(s.row(25), legend) << "the bottom row moved:\n" << s.dump();

  s.type("\x14");  // and off again: the bottom row is blank and stays so
  ASSERT_TRUE(s.wait_for_row(25, "")) << s.dump();
  for (int i = 0; i < 3; ++i) s.type("y" + std::to_string(i) + "\r");
  ASSERT_TRUE(s.wait_for_row(21, "D=? y2") && s.wait_for_row(24, "D=?")) << s.dump();
  EXPECT_EQ(s.row(25), "");
}

TEST(Screen, CursorIsHiddenWheneverTheScreenChangesOutsideTheTypedLine) {
  PtyScreen s;
  ASSERT_NO_FATAL_FAILURE(run_21_and_yes(s));
  // Printing, counting, and the redraws of the typed line all happen with the cursor hidden.
  EXPECT_EQ(s.changes_with_cursor_shown(), 0);
}

// ---- the typed line ----

const std::string digits90 = [] {
  std::string d;
  for (int i = 0; i < 9; ++i) d += "1234567890";
  return d;
}();

TEST(LineOnScreen, LineWrapsPastColumn80AndIsEditedAcrossTheRows) {
  PtyScreen s;
  wait_for_first_prompt(s);
  s.type(digits90);
  ASSERT_TRUE(s.wait_for_row(5, digits90.substr(76)) && s.wait_for_cursor({5, 15})) << s.dump();
  EXPECT_EQ(s.row(4), "D=? " + digits90.substr(0, 76));

  for (int i = 0; i < 20; ++i) s.key(VTERM_KEY_LEFT);  // back over the row boundary
  ASSERT_TRUE(s.wait_for_cursor({4, 75})) << s.dump();
  s.type("X");  // overwrites the character under the cursor
  ASSERT_TRUE(s.wait_until([&] { return s.row(4).substr(74, 1) == "X"; }) && s.wait_for_cursor({4, 76})) << s.dump();

  for (int i = 0; i < 10; ++i) s.key(VTERM_KEY_RIGHT);  // on to the second row
  ASSERT_TRUE(s.wait_for_cursor({5, 6})) << s.dump();
  s.key(VTERM_KEY_BACKSPACE);  // the character before the cursor goes, the rest moves back
  ASSERT_TRUE(s.wait_for_row(5, "7890234567890") && s.wait_for_cursor({5, 5})) << s.dump();

  // Enter on the second row: the refusal starts below it.
  s.type("\r");
  ASSERT_TRUE(s.wait_for_row(7, retry) && s.wait_for_row(8, "D=?") && s.wait_for_cursor({8, 5})) << s.dump();
  EXPECT_EQ(s.row(6), "");
}

TEST(LineOnScreen, EnterOnAnEarlierRowOfAWrappedLineContinuesBelowThatRow) {
  PtyScreen s;
  wait_for_first_prompt(s);
  s.type(digits90 + "x");
  ASSERT_TRUE(s.wait_for_cursor({5, 16})) << s.dump();
  s.key(VTERM_KEY_HOME);
  ASSERT_TRUE(s.wait_for_cursor({4, 5})) << s.dump();
  s.type("\r");
  // The end of line goes to row 5, so the empty row, the message and the prompt follow it.
  ASSERT_TRUE(s.wait_for_row(6, retry) && s.wait_for_row(7, "D=?") && s.wait_for_cursor({7, 5})) << s.dump();
}

TEST(LineOnScreen, InsertModeMovesTheRestAndOverwriteReplaces) {
  PtyScreen s;
  wait_for_first_prompt(s);
  s.type("125");
  s.key(VTERM_KEY_LEFT);
  s.key(VTERM_KEY_LEFT);
  s.type("9");
  ASSERT_TRUE(s.wait_for_row(4, "D=? 195") && s.wait_for_cursor({4, 7})) << "overwrite\n" << s.dump();
  s.key(VTERM_KEY_INS);
  s.type("8");
  ASSERT_TRUE(s.wait_for_row(4, "D=? 1985") && s.wait_for_cursor({4, 8})) << "insert\n" << s.dump();
  s.key(VTERM_KEY_LEFT);  // a cursor move switches insert mode off
  s.type("7");
  ASSERT_TRUE(s.wait_for_row(4, "D=? 1975") && s.wait_for_cursor({4, 8})) << "overwrite again\n" << s.dump();
  s.type("\x12" "6");  // Ctrl-R: insert on
  ASSERT_TRUE(s.wait_for_row(4, "D=? 19765") && s.wait_for_cursor({4, 9})) << "Ctrl-R\n" << s.dump();
  s.key(VTERM_KEY_DEL);
  ASSERT_TRUE(s.wait_for_row(4, "D=? 1976") && s.wait_for_cursor({4, 9})) << "Delete\n" << s.dump();
}

TEST(LineOnScreen, EscAndCtrlUEraseTheLineAndTheNextKeyStillCounts) {
  PtyScreen s;
  wait_for_first_prompt(s);
  s.type("123");
  ASSERT_TRUE(s.wait_for_row(4, "D=? 123")) << s.dump();
  s.key(VTERM_KEY_ESCAPE);  // alone: told from a sequence by the wait that follows it
  ASSERT_TRUE(s.wait_for_row(4, "D=?") && s.wait_for_cursor({4, 5})) << "ESC\n" << s.dump();
  s.type("45");
  ASSERT_TRUE(s.wait_for_row(4, "D=? 45")) << s.dump();
  s.type("\x15");
  ASSERT_TRUE(s.wait_for_row(4, "D=?") && s.wait_for_cursor({4, 5})) << "Ctrl-U\n" << s.dump();
  const int bells = s.bells();
  s.type("\x1b" "6");  // ESC and a key at once: Alt-6, which only beeps
  ASSERT_TRUE(s.wait_until([&] { return s.bells() > bells; })) << "Alt-6 beeps\n" << s.dump();
  EXPECT_EQ(s.row(4), "D=?");
  s.type("6");
  ASSERT_TRUE(s.wait_for_row(4, "D=? 6") && s.wait_for_cursor({4, 6})) << s.dump();
}

TEST(LineOnScreen, HomeAndEndWorkInEveryFamilysBytes) {
  struct Family {
    const char* name;
    std::string home, end;
  };
  const Family families[] = {
      {"xterm and libvterm", "\x1b[H", "\x1b[F"},
      {"Linux console and tmux", "\x1b[1~", "\x1b[4~"},
      {"rxvt", "\x1b[7~", "\x1b[8~"},
      {"application cursor mode", "\x1bOH", "\x1bOF"},
  };
  PtyScreen s;
  wait_for_first_prompt(s);
  for (const Family& f : families) {
    s.type("123");
    ASSERT_TRUE(s.wait_for_cursor({4, 8})) << f.name << "\n" << s.dump();
    s.type(f.home);
    ASSERT_TRUE(s.wait_for_cursor({4, 5})) << f.name << " home\n" << s.dump();
    s.type("9");
    ASSERT_TRUE(s.wait_for_row(4, "D=? 923")) << f.name << "\n" << s.dump();
    s.type(f.end);
    ASSERT_TRUE(s.wait_for_cursor({4, 8})) << f.name << " end\n" << s.dump();
    s.type("\x15");
    ASSERT_TRUE(s.wait_for_row(4, "D=?")) << f.name << "\n" << s.dump();
  }
}

TEST(LineOnScreen, FunctionKeysEnterNothing) {
  PtyScreen s;
  wait_for_first_prompt(s);
  s.key(static_cast<VTermKey>(VTERM_KEY_FUNCTION(1)));
  s.key(static_cast<VTermKey>(VTERM_KEY_FUNCTION(5)));
  s.key(static_cast<VTermKey>(VTERM_KEY_FUNCTION(12)));
  s.type("\x1b[[A");     // the Linux console's F1
  s.type("\x1b[11~");    // rxvt's F1
  s.type("\x1b[1;2P");   // Shift-F1
  s.type("7");
  ASSERT_TRUE(s.wait_for_cursor({4, 6})) << s.dump();
  EXPECT_EQ(s.row(4), "D=? 7");
  EXPECT_EQ(s.bells(), 0);
}

TEST(LineOnScreen, CommandsWithoutAnActionOnlyBeep) {
  struct Command {
    const char* name;
    std::string bytes;
  };
  const Command commands[] = {
      {"cursor up", "\x1b[A"}, {"cursor down", "\x1b[B"}, {"page up", "\x1b[5~"},
      {"page down", "\x1b[6~"}, {"Ctrl-G", "\x07"},       {"Ctrl-L", "\x0c"},
  };
  PtyScreen s;
  wait_for_first_prompt(s);
  s.type("12");
  ASSERT_TRUE(s.wait_for_cursor({4, 7})) << s.dump();
  int bells = 0;
  for (const Command& c : commands) {
    ASSERT_TRUE(s.wait_for_idle());  // else a slow program reads this key with the one before
    s.type(c.bytes);
    ++bells;
    ASSERT_TRUE(s.wait_until([&] { return s.bells() == bells; })) << c.name << "\n" << s.dump();
    EXPECT_EQ(s.row(4), "D=? 12") << c.name;
    EXPECT_EQ(s.cursor(), (Pos{4, 7})) << c.name;
  }
}

TEST(LineOnScreen, The256thByteIsRefusedWithABeep) {
  PtyScreen s;
  wait_for_first_prompt(s);
  s.type(std::string(255, '1'));
  // 76 bytes after the prompt, two full rows, 19 on the fourth.
  ASSERT_TRUE(s.wait_for_row(7, std::string(19, '1')) && s.wait_for_cursor({7, 20})) << s.dump();
  EXPECT_EQ(s.bells(), 0);
  s.type("2");
  ASSERT_TRUE(s.wait_until([&] { return s.bells() == 1; })) << s.dump();
  EXPECT_EQ(s.row(7), std::string(19, '1'));
  EXPECT_EQ(s.cursor(), (Pos{7, 20}));
}

// ---- encodings ----

TEST(LineOnScreen, TypedUtf8EntersAsShiftJisAndTakesTwoColumnsAndTheRefusalReadsInJapanese) {
  PtyScreen s;
  wait_for_first_prompt(s);
  s.unichar(U'あ');
  ASSERT_TRUE(s.wait_for_row(4, "D=? あ") && s.wait_for_cursor({4, 7})) << s.dump();
  EXPECT_EQ(s.cell_width({4, 5}), 2);
  s.unichar(U'α');  // one column wide on the terminal, two in the program: padded
  ASSERT_TRUE(s.wait_for_cursor({4, 9})) << s.dump();
  EXPECT_EQ(s.row(4), "D=? あα");
  s.unichar(U'é');  // no Shift-JIS form: refused
  ASSERT_TRUE(s.wait_until([&] { return s.bells() == 1; })) << s.dump();
  s.type("1");
  ASSERT_TRUE(s.wait_for_row(4, "D=? あα 1") && s.wait_for_cursor({4, 10})) << s.dump();

  s.type("\r");
  ASSERT_TRUE(s.wait_for_row(6, retry) && s.wait_for_row(7, "D=?")) << s.dump();
  for (int col = 1; col <= 17; col += 2) EXPECT_EQ(s.cell_width({6, col}), 2) << "column " << col;
}

TEST(LineOnScreen, DoubleByteCharacterThatWouldStartInColumn80MovesToTheNextRowWhole) {
  PtyScreen s;
  wait_for_first_prompt(s);
  s.type(std::string(75, '1'));  // columns 5..79
  ASSERT_TRUE(s.wait_for_cursor({4, 80})) << s.dump();
  s.unichar(U'あ');
  ASSERT_TRUE(s.wait_for_row(5, "あ") && s.wait_for_cursor({5, 3})) << s.dump();
  EXPECT_EQ(s.row(4), "D=? " + std::string(75, '1')) << "column 80 stays empty";
  s.key(VTERM_KEY_LEFT);  // the character is one unit on its own row
  ASSERT_TRUE(s.wait_for_cursor({5, 1})) << s.dump();
  s.key(VTERM_KEY_BACKSPACE);  // one byte fewer before it: now it fits in columns 79 and 80
  ASSERT_TRUE(s.wait_for_row(4, "D=? " + std::string(74, '1') + "あ") && s.wait_for_row(5, "") &&
              s.wait_for_cursor({4, 79}))
      << s.dump();
  s.key(VTERM_KEY_END);  // after column 80 the cursor waits at the start of the next row
  ASSERT_TRUE(s.wait_for_cursor({5, 1})) << s.dump();
  s.key(VTERM_KEY_BACKSPACE);
  ASSERT_TRUE(s.wait_for_row(4, "D=? " + std::string(74, '1')) && s.wait_for_cursor({4, 79})) << s.dump();
}

// ---- the break ----

TEST(StopOnScreen, CtrlCWritesBreakAfterTheTypedTextThenAsksForAKey) {
  PtyScreen s;
  wait_for_first_prompt(s);
  s.type("12");
  s.key(VTERM_KEY_LEFT);  // the break goes to the end of the text wherever the cursor is
  ASSERT_TRUE(s.wait_for_cursor({4, 6})) << s.dump();
  s.type("\x03");
  ASSERT_TRUE(s.wait_for_row(4, "D=? 12*Break*") && s.wait_for_row(5, key_prompt)) << s.dump();
  EXPECT_FALSE(s.cursor_visible()) << "the key prompt takes no line";
  const auto status = s.press_until_exit(" ");
  ASSERT_TRUE(status) << s.dump();
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
  EXPECT_EQ(s.cursor(), (Pos{6, 1}));
  EXPECT_TRUE(s.cursor_visible());
}

}  // namespace
}  // namespace tessal::testing
