// The screen in the Windows console, read back from what the display would draw: the whole
// dialogue through the cell calls, a size change of the window drawn anew at the new size,
// the key legend in reverse video, the beep, the cursor shown only while a line is typed, and
// the end. Wine's console shows none of a resize, the beep or a hidden cursor, so these are
// read here from the calls and bytes themselves.
#include "backends/windows/console_display.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "backends/windows/console_keys.h"
#include "console/line_editor.h"
#include "dialogue/main_loop.h"
#include "tests/fixed_clock.h"
#include "tests/program_texts.h"
#include "tests/windows/console_fakes.h"

namespace tessal {
namespace {

std::vector<INPUT_RECORD> typed(std::string_view text) {
  std::vector<INPUT_RECORD> records;
  for (char c : text) {
    // Letters by their upper-case virtual key: 'a' .. 'z' as codes are the function keys.
    const WORD vk = c == '\r' ? VK_RETURN : static_cast<WORD>(std::toupper(static_cast<unsigned char>(c)));
    records.push_back(key_down(vk, static_cast<char16_t>(c)));
    records.push_back(key_up(vk, static_cast<char16_t>(c)));
  }
  return records;
}

// The dialogue on the console: the display over the fake output, the keys over fabricated
// reads, one read a line. Returns the dialogue's status.
int run(FakeConsoleOutput& out, FakeConsoleInput& in, ConsoleDisplay::Drawing drawing, unsigned code_page = 932) {
  ConsoleDisplay display(out, code_page, drawing);
  ConsoleKeys keys(in);
  keys.on_resize([&] { display.resized(); });
  Console console{display, keys};
  const FixedClock clock;
  return run_dialogue(console, clock);
}

TEST(ConsoleDisplay, CellCallsDrawTheDialogueRowByRow) {
  FakeConsoleOutput out;
  FakeConsoleInput in;
  in.reads.push_back({typed("21\r")});
  in.reads.push_back({typed("y\r")});
  in.reads.push_back({typed("0\r")});
  EXPECT_EQ(run(out, in, ConsoleDisplay::Drawing::cell_calls), 0);
  const std::vector<std::string> want = {
      std::string(banner_rows[0]), std::string(banner_rows[1]), std::string(banner_rows[2]),
      "D=? 21", "", "Grundzahl... 23", "           23", "CULC ? (Y/N) ? y", "1991-04-23", "10:15:02",
      "*** reduced form : f(x,y) ***", "-2=< KB =< 2", "", "1991-04-23", "10:15:02", "", "HD 23 = 3", "",
      "D=? 0"};
  for (std::size_t r = 0; r < want.size(); ++r) {
    std::string row = out.rows[r + 1];
    row.erase(row.find_last_not_of(' ') + 1);
    EXPECT_EQ(row, want[r]) << "row " << r + 1;
  }
  EXPECT_TRUE(out.bytes.empty()) << "no escape sequence goes to a console drawn by its cell calls";
}

// A size record (Wine sends none when its terminal is resized): the model takes the new row
// count and every row is written again, the bottom row at its new place.
TEST(ConsoleDisplay, ResizeRedrawsEveryRowAtTheNewSize) {
  FakeConsoleOutput out;
  ConsoleDisplay display(out, 932, ConsoleDisplay::Drawing::cell_calls);
  display.clear_screen();
  display.print_text("first");
  display.end_line();
  display.toggle_legend();
  out.rows_written.clear();
  out.now = {30, 80};
  display.resized();
  ASSERT_FALSE(out.rows_written.empty());
  EXPECT_EQ(out.rows_written.size(), 30u) << "every row of the new window";
  EXPECT_EQ(out.rows[1].substr(0, 5), "first");
  EXPECT_FALSE(out.reverse[30].empty()) << "the legend stands on the new bottom row";
  out.rows_written.clear();
  display.resized();
  EXPECT_TRUE(out.rows_written.empty()) << "the same size draws nothing";
}

TEST(ConsoleDisplay, LegendIsReverseVideoOnTheBottomRowAndGoesAgain) {
  FakeConsoleOutput out;
  ConsoleDisplay display(out, 932, ConsoleDisplay::Drawing::cell_calls);
  display.clear_screen();
  display.toggle_legend();
  ASSERT_EQ(out.reverse[25].size(), 1u);
  EXPECT_EQ(out.reverse[25][0].first, 1);
  EXPECT_EQ(out.rows[25].rfind("Home^K", 0), 0u) << out.rows[25];
  display.toggle_legend();
  EXPECT_TRUE(out.reverse[25].empty());
  EXPECT_EQ(out.rows[25], "");
}

// The cursor is hidden while the program prints and shown, at the editor's cursor, while a
// line is typed; a console that takes escapes gets the same as a terminal.
TEST(ConsoleDisplay, CursorShownOnlyWhileALineIsTyped) {
  for (const auto drawing : {ConsoleDisplay::Drawing::cell_calls, ConsoleDisplay::Drawing::escapes}) {
    SCOPED_TRACE(drawing == ConsoleDisplay::Drawing::escapes ? "escapes" : "cell calls");
    FakeConsoleOutput out;
    ConsoleDisplay display(out, 932, drawing);
    display.clear_screen();
    display.print_text("D=? ");
    const auto shown = [&] {
      if (drawing == ConsoleDisplay::Drawing::cell_calls) return out.cursor_visible;
      const auto on = out.bytes.rfind("\x1b[?25h"), off = out.bytes.rfind("\x1b[?25l");
      return on != std::string::npos && (off == std::string::npos || on > off);
    };
    EXPECT_FALSE(shown());
    LineEditor editor;
    display.edit_begin();
    editor.apply(Key::single('4'));
    display.edit_show(editor);
    EXPECT_TRUE(shown());
    if (drawing == ConsoleDisplay::Drawing::cell_calls) EXPECT_EQ(out.cursor_at, (ScreenPlace{1, 6}));
    else EXPECT_NE(out.bytes.find("\x1b[1;6H\x1b[?25h"), std::string::npos);
    display.edit_finish(editor);
    display.end_line();
    display.print_text("Grundzahl");
    EXPECT_FALSE(shown());
  }
}

TEST(ConsoleDisplay, BeepIsTheConsolesBeepOrBel) {
  FakeConsoleOutput cells;
  ConsoleDisplay a(cells, 932, ConsoleDisplay::Drawing::cell_calls);
  a.beep();
  EXPECT_EQ(cells.beeps, 1);
  FakeConsoleOutput escapes;
  ConsoleDisplay b(escapes, 932, ConsoleDisplay::Drawing::escapes);
  escapes.bytes.clear();
  b.beep();
  EXPECT_EQ(escapes.bytes, "\a");
}

// With escapes: the set-up of a terminal (window over every row but the bottom one, auto-wrap
// off, cursor hidden), and after a resize a whole new screen with the new window.
TEST(ConsoleDisplay, EscapesSetTheWindowUpAndAgainAfterAResize) {
  FakeConsoleOutput out;
  ConsoleDisplay display(out, 932, ConsoleDisplay::Drawing::escapes);
  EXPECT_EQ(out.bytes, "\x1b" "7\x1b[1;24r\x1b" "8\x1b[?7l\x1b[?25l");
  display.clear_screen();
  display.print_text("first");
  out.bytes.clear();
  out.now = {40, 100};
  display.resized();
  EXPECT_NE(out.bytes.find("\x1b[1;39r"), std::string::npos);
  EXPECT_NE(out.bytes.find("\x1b[2J"), std::string::npos);
  EXPECT_NE(out.bytes.find("first"), std::string::npos);
}

// The texts in the console's code page: the refusal in Japanese on 932, and on 437 one '?'
// a column, the columns kept.
TEST(ConsoleDisplay, TextsGoOutInTheOutputCodePage) {
  for (unsigned code_page : {932u, 437u}) {
    SCOPED_TRACE(code_page);
    FakeConsoleOutput out;
    FakeConsoleInput in;
    in.reads.push_back({typed("x\r")});
    in.reads.push_back({typed("0\r")});
    run(out, in, ConsoleDisplay::Drawing::cell_calls, code_page);
    const std::string retry = "\x8d\xc4\x93\xfc\x97\xcd\x82\xb5\x82\xc4\x82\xad\x82\xbe\x82\xb3\x82\xa2";
    EXPECT_EQ(out.rows[6].substr(0, retry.size()), code_page == 932 ? retry : std::string(retry.size(), '?'));
  }
}

// The end: the bottom row blanked and the cursor shown where the program's cursor stood;
// only once, also when the control handler and the normal end both take it.
TEST(ConsoleDisplay, LeaveBlanksTheBottomRowAndShowsTheCursorOnce) {
  FakeConsoleOutput out;
  ConsoleDisplay display(out, 932, ConsoleDisplay::Drawing::cell_calls);
  display.clear_screen();
  display.toggle_legend();
  display.print_text("12*Break*");
  display.leave_screen();
  EXPECT_EQ(out.rows[25], "");
  EXPECT_TRUE(out.reverse[25].empty());
  EXPECT_TRUE(out.cursor_visible);
  EXPECT_EQ(out.cursor_at, (ScreenPlace{1, 10}));
  out.rows_written.clear();
  display.leave_screen();
  EXPECT_TRUE(out.rows_written.empty());

  // A console narrower than the legend folds it over several bottom rows: all are blanked.
  FakeConsoleOutput narrow;
  narrow.now = {25, 40};
  ConsoleDisplay folded(narrow, 932, ConsoleDisplay::Drawing::cell_calls);
  folded.clear_screen();
  folded.toggle_legend();
  ASSERT_FALSE(narrow.reverse[24].empty()) << "the legend takes the last two rows at 40 columns";
  folded.leave_screen();
  EXPECT_EQ(narrow.rows[24], "");
  EXPECT_EQ(narrow.rows[25], "");

  FakeConsoleOutput vt;
  ConsoleDisplay escapes(vt, 932, ConsoleDisplay::Drawing::escapes);
  escapes.clear_screen();
  escapes.print_text("0");
  vt.bytes.clear();
  escapes.leave_screen();
  EXPECT_EQ(vt.bytes, "\x1b[0m\x1b[25;1H\x1b[J\x1b[r\x1b[?7h\x1b[1;2H\x1b[?25h");
}

TEST(ConsoleDisplay, AbsurdWindowSizesAreTakenWithinBounds) {
  EXPECT_EQ(usable_size({0, 0}).rows, 25);
  EXPECT_EQ(usable_size({0, 0}).cols, 80);
  EXPECT_EQ(usable_size({1, 80}).rows, 2);
  EXPECT_LE(usable_size({30000, 30000}).rows, 1000);
  EXPECT_LE(usable_size({30000, 30000}).cols, 1000);
}

}  // namespace
}  // namespace tessal
