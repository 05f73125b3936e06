// The program's screen as plain code: texts and line ends written into the model, its rows
// and cursor read back; the view of it on terminals of other sizes, folded below 80 columns
// and bounded above; and its drawing's scroll. No terminal is involved.
#include "backends/common/screen_model.h"
#include "backends/common/vt_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tessal {
namespace {

const std::string a_sjis = "\x82\xa0";  // あ, a double-byte character

std::string digits(int n) {
  std::string d;
  for (int i = 0; i < n; ++i) d += static_cast<char>('0' + (i + 1) % 10);
  return d;
}

std::vector<std::string> frame_rows(const TerminalFrame& f) {
  std::vector<std::string> rows;
  for (int r = 1; r <= f.rows; ++r) rows.push_back(f.row_text(r));
  return rows;
}

std::string show(const std::vector<std::string>& rows) {
  std::string out;
  for (std::size_t i = 0; i < rows.size(); ++i) out += std::to_string(i + 1) + "|" + rows[i] + "\n";
  return out;
}

// ---- writes in, rows out ----

TEST(ScreenModel, TextAndLineEndsFillRowsAndAnEightyColumnLineLeavesNoEmptyRow) {
  ScreenModel m(25);
  m.print_text("D=");
  m.print_text("? ");
  EXPECT_EQ(m.row_text(1), "D=?");
  EXPECT_EQ(m.cursor(), (ScreenPlace{1, 5}));
  m.end_line();
  m.print_text(std::string(80, 'x'));
  EXPECT_EQ(m.cursor(), (ScreenPlace{2, 81})) << "a pending wrap";
  m.end_line();
  m.print_text("y");
  EXPECT_EQ(m.row_text(3), "y");
  EXPECT_EQ(m.cursor(), (ScreenPlace{3, 2}));
}

TEST(ScreenModel, ItemLongerThanTheRowIsSplitAtColumn80AndADoubleByteCharacterMovesWhole) {
  ScreenModel m(25);
  m.print_text(std::string(79, '1') + a_sjis + "z");
  EXPECT_EQ(m.row_text(1), std::string(79, '1')) << "column 80 stays empty";
  EXPECT_EQ(m.row_text(2), a_sjis + "z");
  EXPECT_EQ(m.row(2)[1].kind, ScreenCell::Kind::wide_rest);
  EXPECT_EQ(m.cursor(), (ScreenPlace{2, 4}));
}

TEST(ScreenModel, EndOfLineOnTheWindowsLastRowScrollsTheWindowAndNotTheBottomRow) {
  ScreenModel m(5);  // window rows 1..4
  m.toggle_legend();
  for (int i = 1; i <= 6; ++i) {
    m.print_text("row " + std::to_string(i));
    if (i < 6) m.end_line();
  }
  EXPECT_EQ(m.row_text(1), "row 3");
  EXPECT_EQ(m.row_text(4), "row 6");
  EXPECT_EQ(m.cursor(), (ScreenPlace{4, 6}));
  EXPECT_EQ(m.scrolled(), 2);
  EXPECT_TRUE(m.legend());
}

TEST(ScreenModel, TypedLineIsLaidOutFromItsStartAndShrinkingItBlanksWhatItLeft) {
  ScreenModel m(25);
  m.print_text("D=? ");
  m.edit_begin();
  m.edit_show(digits(90), 90);
  EXPECT_EQ(m.row_text(1), "D=? " + digits(90).substr(0, 76));
  EXPECT_EQ(m.row_text(2), digits(90).substr(76));
  EXPECT_EQ(m.shown_cursor(), (ScreenPlace{2, 15}));
  EXPECT_TRUE(m.cursor_visible());
  m.edit_show("12", 1);
  EXPECT_EQ(m.row_text(1), "D=? 12");
  EXPECT_EQ(m.row_text(2), "");
  EXPECT_EQ(m.shown_cursor(), (ScreenPlace{1, 6}));
  EXPECT_EQ(m.end_place(), (ScreenPlace{1, 7})) << "an end leaves the cursor after the text";
  m.edit_finish("12", 1);
  EXPECT_FALSE(m.cursor_visible());
  EXPECT_EQ(m.cursor(), (ScreenPlace{1, 6})) << "the print position is the editor's cursor";
}

TEST(ScreenModel, TypedLineGrowingPastTheLastRowScrollsTheWindowUp) {
  ScreenModel m(5);
  for (int i = 1; i <= 3; ++i) {
    m.print_text("row " + std::to_string(i));
    m.end_line();
  }
  m.print_text("D=? ");  // row 4, the window's last
  m.edit_begin();
  m.edit_show(digits(100), 100);
  EXPECT_EQ(m.row_text(3), "D=? " + digits(76));
  EXPECT_EQ(m.row_text(4), digits(100).substr(76));
  EXPECT_EQ(m.row_text(2), "row 3");
  EXPECT_EQ(m.shown_cursor(), (ScreenPlace{4, 25}));
}

// ---- a resize ----

TEST(ScreenModel, ResizeInTheMiddleOfATypedLineKeepsTheLineAndItsCursor) {
  ScreenModel m(25);
  for (int i = 1; i <= 21; ++i) {
    m.print_text("row " + std::to_string(i));
    m.end_line();
  }
  m.print_text("D=? ");  // row 22
  m.edit_begin();
  m.edit_show(digits(90), 10);  // rows 22 and 23, the cursor on row 22

  // Fewer rows: the rows that no longer fit scroll off the top, the line stays whole.
  m.resize(20);
  EXPECT_EQ(m.rows(), 20);
  EXPECT_EQ(m.row_text(18), "D=? " + digits(76));
  EXPECT_EQ(m.row_text(19), digits(90).substr(76));
  EXPECT_EQ(m.row_text(17), "row 21");
  EXPECT_EQ(m.row_text(1), "row 5");
  EXPECT_EQ(m.shown_cursor(), (ScreenPlace{18, 15}));

  // Editing goes on in the new window, and more rows add blank rows below.
  m.edit_show(digits(90) + "x", 91);
  EXPECT_EQ(m.shown_cursor(), (ScreenPlace{19, 16}));
  m.resize(30);
  EXPECT_EQ(m.row_text(18), "D=? " + digits(76));
  EXPECT_EQ(m.row_text(29), "");
  EXPECT_EQ(m.shown_cursor(), (ScreenPlace{19, 16}));
  m.edit_finish(digits(90) + "x", 91);
  m.end_line();
  EXPECT_EQ(m.cursor(), (ScreenPlace{20, 1}));
}

TEST(ScreenModel, ResizeToFewerRowsThanTheCursorsRowKeepsTheCursorOnTheLastRowOfTheWindow) {
  ScreenModel m(25);
  for (int i = 1; i <= 24; ++i) {
    m.print_text("row " + std::to_string(i));
    if (i < 24) m.end_line();
  }
  m.resize(10);
  EXPECT_EQ(m.row_text(9), "row 24");
  EXPECT_EQ(m.row_text(1), "row 16");
  EXPECT_EQ(m.cursor(), (ScreenPlace{9, 7}));
}

// ---- the view: wide terminals and folding ----

TEST(ScreenView, AtEightyColumnsAndMoreEveryRowIsOneTerminalRowAndTheLegendIsOnTheBottomRow) {
  ScreenModel m(5);
  m.print_text(std::string(80, 'x'));
  m.end_line();
  m.print_text("D=? ");
  m.edit_begin();
  m.edit_show("7", 1);
  m.toggle_legend();
  for (int cols : {80, 132}) {
    SCOPED_TRACE(std::to_string(cols) + " columns");
    const TerminalFrame f = view(m, 5, cols);
    EXPECT_EQ(f.row_text(1), std::string(80, 'x'));
    EXPECT_EQ(f.row_text(2), "D=? 7");
    EXPECT_EQ(f.cursor, (ScreenPlace{2, 6}));
    EXPECT_TRUE(f.cursor_visible);
    EXPECT_EQ(f.row_text(5).substr(0, 4), "Home");
    EXPECT_TRUE(f.at(5, 1).reverse);
  }
}

// The key legend (Ctrl-T) used to be cut at the terminal's width: at 40 columns it ended at
// "Ins^R:ins". Narrower than the legend it is folded between its keys over as many bottom
// rows as it needs, and the window shows above them.
TEST(ScreenView, KeyLegendOnANarrowTerminalIsFoldedAndNothingIsCut) {
  const std::string legend = "Home^K:top End^N:end ^B^F:word Ins^R:insert Del BS:delete ^E:cut Esc^U:erase";
  struct Case {
    int cols;
    std::vector<std::string> rows;  // the legend's rows at the bottom
  };
  const Case cases[] = {
      {80, {legend}},
      {76, {legend}},
      {75, {"Home^K:top End^N:end ^B^F:word Ins^R:insert Del BS:delete ^E:cut", "Esc^U:erase"}},
      {40, {"Home^K:top End^N:end ^B^F:word", "Ins^R:insert Del BS:delete ^E:cut", "Esc^U:erase"}},
      {13, {"Home^K:top", "End^N:end", "^B^F:word", "Ins^R:insert", "Del BS:delete", "^E:cut", "Esc^U:erase"}},
      {10, {"Home^K:top", "End^N:end", "^B^F:word", "Ins^R:inse", "rt", "Del BS:del", "ete ^E:cut", "Esc^U:eras", "e"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.cols) + " columns");
    ScreenModel m(25);
    m.print_text("D=? ");
    m.edit_begin();
    m.edit_show("7", 1);
    m.toggle_legend();
    const TerminalFrame f = view(m, 25, c.cols);
    const int legend_rows = static_cast<int>(c.rows.size());
    ASSERT_EQ(f.window_rows, 25 - legend_rows) << show(frame_rows(f));
    for (int i = 0; i < legend_rows; ++i) {
      const int r = f.window_rows + 1 + i;
      EXPECT_EQ(f.row_text(r), c.rows[static_cast<std::size_t>(i)]) << show(frame_rows(f));
      EXPECT_TRUE(f.at(r, 1).reverse) << "row " << r;
    }
    EXPECT_EQ(f.row_text(1), "D=? 7") << show(frame_rows(f));
    EXPECT_EQ(f.cursor, (ScreenPlace{1, 6}));
    m.toggle_legend();
    EXPECT_EQ(view(m, 25, c.cols).window_rows, 24) << "without the legend";
  }
}

TEST(ScreenView, NarrowerThanEightyColumnsEachRowIsFoldedAndADoubleByteCharacterIsNeverSplit) {
  struct Case {
    const char* name;
    int cols;
    std::string text;
    std::vector<std::string> rows;  // the window's terminal rows in use
  };
  const Case cases[] = {
      {"80 columns at 60", 60, digits(80), {digits(60), digits(80).substr(60)}},
      {"80 columns at 40", 40, digits(80), {digits(40), digits(80).substr(40)}},
      {"80 columns at 30", 30, digits(80), {digits(30), digits(80).substr(30, 30), digits(80).substr(60)}},
      {"a double-byte character across the fold at 60", 60, digits(59) + a_sjis + "zz",
       {digits(59), a_sjis + "zz"}},
      {"a double-byte character just before the fold at 60", 60, digits(58) + a_sjis + "zz",
       {digits(58) + a_sjis, "zz"}},
      {"a short row needs one terminal row", 40, "D=?", {"D=?"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScreenModel m(25);
    m.print_text(c.text);
    m.end_line();
    m.print_text("next");
    const TerminalFrame f = view(m, 25, c.cols);
    const auto rows = frame_rows(f);
    for (std::size_t i = 0; i < c.rows.size(); ++i) EXPECT_EQ(rows[i], c.rows[i]) << show(rows);
    EXPECT_EQ(rows[c.rows.size()], "next") << show(rows);
    EXPECT_EQ(f.cursor, (ScreenPlace{static_cast<int>(c.rows.size()) + 1, 5}));
  }
}

TEST(ScreenView, TypedLineOnANarrowTerminalShowsWholeWithItsCursor) {
  ScreenModel m(20);
  m.print_text("D=? ");
  m.edit_begin();
  m.edit_show(digits(70), 70);  // 74 columns of the program's row
  const TerminalFrame f = view(m, 20, 60);
  EXPECT_EQ(f.row_text(1), "D=? " + digits(56));
  EXPECT_EQ(f.row_text(2), digits(70).substr(56));
  EXPECT_EQ(f.cursor, (ScreenPlace{2, 15}));
  m.edit_show(digits(70), 3);
  EXPECT_EQ(view(m, 20, 60).cursor, (ScreenPlace{1, 8}));
  m.edit_show(digits(70), 60);
  EXPECT_EQ(view(m, 20, 60).cursor, (ScreenPlace{2, 5}));

  // A cursor in a part of the row with nothing written yet still gets its fold.
  m.edit_show(std::string(57, ' '), 57);
  const TerminalFrame blank = view(m, 20, 60);
  EXPECT_EQ(blank.cursor, (ScreenPlace{2, 2}));
}

TEST(ScreenView, RowsThatDoNotFitFoldedScrollOutOfSightButStayInTheModel) {
  ScreenModel m(6);  // window rows 1..5
  for (int i = 1; i <= 4; ++i) {
    m.print_text(std::string(70, static_cast<char>('a' + i - 1)));
    m.end_line();
  }
  m.print_text("D=? ");
  // At 40 columns every full row takes two terminal rows: the window's five terminal rows
  // show rows 3 and 4 folded and the prompt; rows 1 and 2 are out of sight.
  const TerminalFrame f = view(m, 6, 40);
  const auto rows = frame_rows(f);
  EXPECT_EQ(rows[0], std::string(40, 'c')) << show(rows);
  EXPECT_EQ(rows[1], std::string(30, 'c')) << show(rows);
  EXPECT_EQ(rows[2], std::string(40, 'd')) << show(rows);
  EXPECT_EQ(rows[3], std::string(30, 'd')) << show(rows);
  EXPECT_EQ(rows[4], "D=?") << show(rows);
  EXPECT_EQ(m.row_text(1), std::string(70, 'a')) << "the model keeps its rows";
}

// A typed line taller than the window: in a 40 x 6 terminal, 200 digits and then Home used to
// leave the cursor drawn on row 1 over a digit in the middle of the line, the line's start
// out of sight. The part in sight now follows the cursor; End shows the end again. At 80
// columns the same with a window of two rows, where the line's first row has scrolled off
// the top of the program's own window: it is kept while the line is typed.
TEST(ScreenView, TypedLineTallerThanTheWindowShowsThePartWithTheCursor) {
  struct Case {
    const char* name;
    int rows;
    int cols;
    std::vector<std::string> at_home;  // the terminal's window after Home
    std::string at_end_last;           // its last row that shows text after End
    ScreenPlace end_cursor;
    ScreenPlace after_enter;  // the program's cursor after Enter
  };
  const std::string d = digits(200);
  const Case cases[] = {
      {"40 x 6", 6, 40,
       {"D=? " + d.substr(0, 36), d.substr(36, 40), d.substr(76, 40), d.substr(116, 40), d.substr(156, 40)},
       d.substr(196), {4, 5}, {4, 1}},
      {"80 x 3", 3, 80, {"D=? " + d.substr(0, 76), d.substr(76, 80)}, d.substr(156), {2, 45}, {2, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScreenModel m(c.rows);
    m.print_text("D=? ");
    m.edit_begin();
    m.edit_show(d, d.size());
    const TerminalFrame typed = view(m, c.rows, c.cols);
    EXPECT_EQ(typed.cursor, c.end_cursor) << show(frame_rows(typed));

    m.edit_show(d, 0);  // Home
    const TerminalFrame home = view(m, c.rows, c.cols);
    const auto rows = frame_rows(home);
    for (std::size_t i = 0; i < c.at_home.size(); ++i) EXPECT_EQ(rows[i], c.at_home[i]) << show(rows);
    EXPECT_EQ(home.cursor, (ScreenPlace{1, 5})) << show(rows);
    EXPECT_TRUE(home.cursor_visible);

    m.edit_show("x" + d.substr(1), 1);  // typed over the first digit: in sight
    EXPECT_EQ(view(m, c.rows, c.cols).row_text(1), "D=? x" + d.substr(1, c.cols - 5));
    EXPECT_EQ(view(m, c.rows, c.cols).cursor, (ScreenPlace{1, 6}));

    m.edit_show("x" + d.substr(1), d.size());  // End
    const TerminalFrame end = view(m, c.rows, c.cols);
    EXPECT_EQ(end.cursor, c.end_cursor) << show(frame_rows(end));
    EXPECT_EQ(end.row_text(c.end_cursor.row), c.at_end_last) << show(frame_rows(end));

    m.edit_finish("x" + d.substr(1), d.size());  // Enter: the program's cursor after the line
    m.end_line();
    EXPECT_EQ(m.cursor(), c.after_enter);
    EXPECT_FALSE(view(m, c.rows, c.cols).cursor_visible);
  }
}

// On every small terminal, with the cursor at every place of a full line and after a resize
// in the middle: the cursor is in the terminal's window and stands on the very character the
// editor's cursor is at (a blank at the end of the line).
TEST(ScreenView, CursorOfALongTypedLineAlwaysStandsOnItsCharacter) {
  const std::string alphabet = "0123456789abcdefghijklmnopqrstuvwxyzABC";  // 39: no fold's multiple
  std::string text;
  for (int i = 0; i < 251; ++i) text += alphabet[static_cast<std::size_t>(i) % alphabet.size()];
  for (int rows : {2, 3, 4, 6}) {
    for (int cols : {10, 17, 40, 80}) {
      SCOPED_TRACE(std::to_string(rows) + " x " + std::to_string(cols));
      ScreenModel m(rows);
      m.print_text("D=? ");
      m.edit_begin();
      for (std::size_t at = 0; at <= text.size(); ++at) {
        if (at == text.size() / 2) m.resize(rows + 1);
        m.edit_show(text, at);
        const TerminalFrame f = view(m, m.rows(), cols);
        ASSERT_TRUE(f.cursor_visible);
        ASSERT_GE(f.cursor.row, 1);
        ASSERT_LE(f.cursor.row, f.rows - 1) << "cursor at " << at << "\n" << show(frame_rows(f));
        const char want = at < text.size() ? text[at] : ' ';
        ASSERT_EQ(f.at(f.cursor.row, f.cursor.col).bytes[0], want) << "cursor at " << at << "\n" << show(frame_rows(f));
      }
      m.edit_finish(text, text.size());
      EXPECT_EQ(m.first_row(), 1) << "the rows kept above the window are gone";
    }
  }
}

TEST(ScreenView, EndPlaceOfAPendingWrapIsTheStartOfTheNextRow) {
  ScreenModel m(25);
  m.print_text(std::string(80, 'x'));
  EXPECT_EQ(m.end_place(), (ScreenPlace{2, 1}));
  EXPECT_EQ(view(m, 25, 80).end, (ScreenPlace{2, 1}));
  EXPECT_EQ(view(m, 25, 60).end, (ScreenPlace{3, 1})) << "below both folds";
}

// stty rows 46341 cols 46341: rows * cols overflowed an int (an abort); 40000 x 40000 took
// gigabytes a frame. Every size is taken as at most the largest drawn.
TEST(ScreenView, AbsurdTerminalSizeIsTakenAsTheLargestDrawnSize) {
  struct Case {
    int rows;
    int cols;
  };
  const Case cases[] = {{46341, 46341}, {40000, 40000}, {65535, 1}, {2000, 65535}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rows) + " x " + std::to_string(c.cols));
    ScreenModel m(c.rows);
    EXPECT_EQ(m.rows(), std::min(c.rows, largest_drawn_rows));
    m.print_text("D=? ");
    const TerminalFrame f = view(m, c.rows, c.cols);
    EXPECT_EQ(f.rows, std::min(c.rows, largest_drawn_rows));
    EXPECT_EQ(f.cols, std::min(c.cols, largest_drawn_columns));
    EXPECT_EQ(f.cells.size(), static_cast<std::size_t>(f.rows) * static_cast<std::size_t>(f.cols));
    m.resize(c.cols);
    EXPECT_EQ(m.rows(), std::clamp(c.cols, 2, largest_drawn_rows));
  }
}

// ---- the drawing's scroll ----

// A line ended on the window's last row moves the window up one row: drawn as one line feed
// and the new row, not as every row again, also on the tallest screen drawn. Rows all alike
// stand right already, but for the last one.
TEST(VtScroll, LineEndOnTheLastRowIsOneLineFeedAtAnyHeight) {
  struct Case {
    const char* name;
    int rows;
    bool rows_alike;
  };
  const Case cases[] = {{"25 rows", 25, false}, {"1000 rows", 1000, false}, {"1000 rows alike", 1000, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScreenModel m(c.rows);
    for (int r = 1; r < c.rows; ++r) {
      if (r > 1) m.end_line();
      m.print_text(c.rows_alike ? std::string("HD 23 = 3") : "row " + std::to_string(r));
    }
    VtScreen screen([](std::string_view sjis) { return std::string(sjis); });
    screen.repaint(c.rows, 80);
    screen.draw(view(m, c.rows, 80));
    m.end_line();
    m.print_text("new");
    const std::string out = screen.draw(view(m, c.rows, 80));
    const std::string window_last_row = "\x1b[" + std::to_string(c.rows - 1) + ";1H";
    if (!c.rows_alike) {
      EXPECT_NE(out.find(window_last_row + "\n"), std::string::npos) << out.substr(0, 200);
      EXPECT_EQ(out.find('\n'), out.rfind('\n')) << "one line feed";
    }
    EXPECT_NE(out.find("new"), std::string::npos);
    EXPECT_LT(out.size(), 64u) << "rows drawn again:\n" << out.substr(0, 200);
  }
}

}  // namespace
}  // namespace tessal
