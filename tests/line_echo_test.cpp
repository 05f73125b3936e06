// The typed line echoed by plain bytes (characters, BS, blanks), checked on a teletype model:
// one row of cells, BS one column left, every other byte written at the cursor. The echo
// must leave the row reading the part of the line in sight with the cursor on the editor's
// cursor, and never reach the row's last column (a terminal would wrap there).
#include "backends/posix/plain_display.h"

#include <gtest/gtest.h>

#include <string>

namespace tessal {
namespace {

class Teletype {
 public:
  explicit Teletype(int width) : cells_(static_cast<std::size_t>(width), ' ') {}

  void take(const std::string& bytes) {
    for (char b : bytes) {
      ASSERT_NE(b, '\x1b') << "an escape sequence";
      if (b == '\b') {
        if (col_ > 0) --col_;
        continue;
      }
      ASSERT_LT(col_, static_cast<int>(cells_.size()) - 1) << "the row's last column was reached";
      cells_[static_cast<std::size_t>(col_++)] = b;
    }
  }
  std::string row() const {
    std::string r = cells_;
    while (!r.empty() && r.back() == ' ') r.pop_back();
    return r;
  }
  int col() const { return col_; }

 private:
  std::string cells_;
  int col_ = 0;
};

const std::string a_sjis = "\x82\xa0";  // あ, two bytes, two columns

TEST(LineEcho, EditsShowAsTheLineWithTheCursorInPlace) {
  struct Step {
    const char* name;
    std::string text;
    std::size_t cursor;
    std::string row;
    int col;
  };
  const Step steps[] = {
      {"typing", "12", 2, "12", 2},
      {"more", "125", 3, "125", 3},
      {"cursor left", "125", 2, "125", 2},
      {"backspace in the middle", "15", 1, "15", 1},
      {"a double-byte character inserted", "1" + a_sjis + "5", 3, "1" + a_sjis + "5", 3},
      {"cursor to the start", "1" + a_sjis + "5", 0, "1" + a_sjis + "5", 0},
      {"erased with Ctrl-U", "", 0, "", 0},
      {"typed again", "7", 1, "7", 1},
  };
  Cp932 cp932;
  LineEcho echo(20, TerminalEncoding::shift_jis, cp932);
  Teletype tty(20);
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    ASSERT_NO_FATAL_FAILURE(tty.take(echo.show(s.text, s.cursor)));
    EXPECT_EQ(tty.row(), s.row);
    EXPECT_EQ(tty.col(), s.col);
  }
  ASSERT_NO_FATAL_FAILURE(tty.take(echo.erase()));
  EXPECT_EQ(tty.row(), "");
  EXPECT_EQ(tty.col(), 0);
}

TEST(LineEcho, LineLongerThanTheRoomShowsThePartAroundTheCursor) {
  Cp932 cp932;
  LineEcho echo(10, TerminalEncoding::shift_jis, cp932);
  Teletype tty(10);
  std::string line;
  for (char c = 'a'; c <= 'p'; ++c) {
    line += c;
    ASSERT_NO_FATAL_FAILURE(tty.take(echo.show(line, line.size())));
  }
  // 16 characters in 9 usable columns: the end in sight, the cursor after it.
  EXPECT_EQ(tty.row(), "ijklmnop");
  EXPECT_EQ(tty.col(), 8);
  EXPECT_FALSE(echo.whole());

  ASSERT_NO_FATAL_FAILURE(tty.take(echo.show(line, 0)));  // Home: the start comes into sight
  EXPECT_EQ(tty.row(), "abcdefghi");
  EXPECT_EQ(tty.col(), 0);

  ASSERT_NO_FATAL_FAILURE(tty.take(echo.show("ab", 2)));  // short again: all of it
  EXPECT_EQ(tty.row(), "ab");
  EXPECT_EQ(tty.col(), 2);
  EXPECT_TRUE(echo.whole());
}

TEST(LineEcho, CursorAddressingIsRefusedForDumbUnsetAndEmptyTerm) {
  EXPECT_FALSE(cursor_addressable(nullptr));
  EXPECT_FALSE(cursor_addressable(""));
  EXPECT_FALSE(cursor_addressable("dumb"));
  EXPECT_TRUE(cursor_addressable("xterm"));
  EXPECT_TRUE(cursor_addressable("screen"));
}

}  // namespace
}  // namespace tessal
