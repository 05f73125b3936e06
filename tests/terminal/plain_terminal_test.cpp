// The terminal written to by plain bytes: a terminal that cannot address its cursor (TERM
// dumb, unset or empty) gets the dialogue as plain lines and never an escape sequence; with
// the output redirected and the keys from the terminal, the line being typed shows on the
// terminal while it is edited and is gone again at Enter, the output itself unchanged.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "pty_screen.h"
#include "tmux_screen.h"

namespace tessal::testing {
namespace {

// ---- a terminal that cannot address its cursor ----

TEST(DumbTerminal, NoEscapeSequenceIsEverSentAndTheDialogueReadsAsPlainLines) {
  struct Case {
    const char* name;
    std::optional<std::string> term;
  };
  const Case cases[] = {{"TERM=dumb", "dumb"}, {"TERM unset", std::nullopt}, {"TERM empty", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtyScreen::Options options;
    options.in_child = [term = c.term] {
      if (term) {
        setenv("TERM", term->c_str(), 1);
      } else {
        unsetenv("TERM");
      }
    };
    PtyScreen s(options);
    ASSERT_TRUE(s.wait_for_row(4, "D=?") && s.wait_for_cursor({4, 5})) << s.dump();

    // What is typed shows once, edited in place by backspaces.
    s.type("125");
    ASSERT_TRUE(s.wait_for_row(4, "D=? 125") && s.wait_for_cursor({4, 8})) << s.dump();
    s.key(VTERM_KEY_LEFT);
    s.key(VTERM_KEY_BACKSPACE);
    ASSERT_TRUE(s.wait_for_row(4, "D=? 15") && s.wait_for_cursor({4, 6})) << s.dump();
    s.type("\x15" "21\r");  // Ctrl-U, then 21
    ASSERT_TRUE(s.wait_for_row(8, "CULC ? (Y/N) ?") && s.wait_for_cursor({8, 16})) << s.dump();
    s.type("\x07");  // a command that only beeps
    ASSERT_TRUE(s.wait_until([&] { return s.bells() == 1; })) << s.dump();
    s.type("N\r");  // the screen is not cleared: the banner follows as lines
    ASSERT_TRUE(s.wait_for_row(12, "D=?")) << s.dump();
    s.type("0\r");
    const auto status = s.wait_exit();
    ASSERT_TRUE(status) << s.dump();
    EXPECT_TRUE(exited(*status, 0)) << *status;

    const std::string_view want[] = {banner_rows[0], banner_rows[1], banner_rows[2], "D=? 21", "",
                                     "Grundzahl... 23", "           23", "CULC ? (Y/N) ? N",
                                     banner_rows[0], banner_rows[1], banner_rows[2], "D=? 0"};
    for (int r = 1; r <= 12; ++r) EXPECT_EQ(s.row(r), want[r - 1]) << "row " << r << "\n" << s.dump();
    EXPECT_EQ(s.output().find('\x1b'), std::string::npos) << "an escape sequence was sent";
    EXPECT_EQ(describe(s.modes()), describe(s.modes_before()));
  }
}

// The break's text goes where the stream's does: on the line up to column 80, past it on the
// next line.
TEST(DumbTerminal, BreakAtTheEightiethColumnStaysOnTheLineAndPastItStartsANewOne) {
  struct Case {
    int typed;
    std::string row4;
    std::string row5;  // empty: not checked (the key prompt follows there)
  };
  const Case cases[] = {{75, "D=? " + std::string(75, '1') + "*Break*", ""},
                        {76, "D=? " + std::string(76, '1'), "*Break*"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    PtyScreen::Options options;
    options.cols = 100;  // wide enough that the terminal itself never wraps the row
    options.in_child = [] { setenv("TERM", "dumb", 1); };
    PtyScreen s(options);
    ASSERT_TRUE(s.wait_for_row(4, "D=?") && s.wait_for_cursor({4, 5})) << s.dump();
    s.type(std::string(static_cast<std::size_t>(c.typed), '1') + "\x03");
    ASSERT_TRUE(s.wait_for_text("*Break*")) << s.dump();
    EXPECT_EQ(s.row(4), c.row4) << s.dump();
    if (!c.row5.empty()) {
      EXPECT_EQ(s.row(5), c.row5) << s.dump();
    }
    const auto status = s.press_until_exit("\r");
    ASSERT_TRUE(status) << s.dump();
    EXPECT_TRUE(exited(*status, 0)) << *status;
  }
}

// ---- output redirected, keys from the terminal ----

TEST(OutputRedirected, TheLineBeingTypedShowsOnTheTerminalAndIsGoneAtEnter) {
  TempFile output;
  PtyScreen::Options options;
  options.stdout_file = output.path();
  PtyScreen s(options);
  ASSERT_TRUE(s.wait_until([&] { return output.content().find("D=? ") != std::string::npos; })) << output.content();

  s.type("125");
  ASSERT_TRUE(s.wait_for_row(1, "125") && s.wait_for_cursor({1, 4})) << s.dump();
  s.key(VTERM_KEY_LEFT);
  s.key(VTERM_KEY_BACKSPACE);
  ASSERT_TRUE(s.wait_for_row(1, "15") && s.wait_for_cursor({1, 2})) << s.dump();
  s.type("\r");
  ASSERT_TRUE(s.wait_until([&] { return output.content().find("D=? 15\r\n") != std::string::npos; }))
      << output.content();
  EXPECT_TRUE(s.wait_for_row(1, "") && s.wait_for_cursor({1, 1})) << "the echo is gone\n" << s.dump();

  s.type("n\r0\r");
  const auto status = s.wait_exit();
  ASSERT_TRUE(status) << s.dump();
  EXPECT_TRUE(exited(*status, 0)) << *status;
  EXPECT_EQ(output.content(), banner +
                                  "D=? 15\r\n\r\nGrundzahl... 15 \r\n           3 \r\n           5 \r\nCULC ? (Y/N) ? n\r\n" +
                                  banner + "D=? 0\r\n");
  EXPECT_EQ(s.row(1), "") << s.dump();
}

// tessal > log with 21 typed before the start: the terminal's own echo of the keys stood
// before the program's, "2121". Now the terminal's is taken back, and the line shows once.
TEST(OutputRedirected, KeysTypedAheadShowOnceWhenTheOutputGoesToAFile) {
  TempFile output;
  PtyScreen::Options options;
  options.stdout_file = output.path();
  options.in_child = [] { usleep(300'000); };  // a late start: the keys come first
  PtyScreen s(options);
  s.type("21");
  ASSERT_TRUE(s.wait_until([&] { return output.content().find("D=? ") != std::string::npos; })) << output.content();
  ASSERT_TRUE(s.wait_for_row(1, "21") && s.wait_for_cursor({1, 3})) << s.dump();
  s.type("\r");
  ASSERT_TRUE(s.wait_until([&] { return output.content().find("D=? 21\r\n") != std::string::npos; }))
      << output.content();
  s.type("n\r0\r");
  ASSERT_TRUE(s.wait_exit()) << s.dump();
}

TEST(OutputRedirected, ThroughTeeEveryLineShowsOnceOnTheTerminal) {
  if (!TmuxScreen::available()) GTEST_SKIP() << "tmux is not installed (make test installs it)";
  TempFile log;
  TmuxScreen s({.rows = 25, .cols = 80, .lang = "C.UTF-8",
                .command = {"sh", "-c", std::string(TESSAL_BINARY) + " | tee " + log.path()}});
  ASSERT_TRUE(s.wait_for_row(4, "D=?")) << s.dump();
  s.type("21");
  ASSERT_TRUE(s.wait_for_row(4, "D=? 21") && s.wait_for_cursor_shown({4, 7})) << s.dump();
  s.key("Enter");
  ASSERT_TRUE(s.wait_for_row(8, "CULC ? (Y/N) ?")) << s.dump();
  EXPECT_EQ(s.row(4), "D=? 21") << s.dump();
  s.type("n");
  ASSERT_TRUE(s.wait_for_row(8, "CULC ? (Y/N) ? n")) << s.dump();
  s.key("Enter");
  ASSERT_TRUE(s.wait_for_row(12, "D=?")) << s.dump();
  EXPECT_EQ(s.row(8), "CULC ? (Y/N) ? n") << s.dump();
  s.type("0");
  ASSERT_TRUE(s.wait_for_row(12, "D=? 0")) << s.dump();
  s.key("Enter");
  EXPECT_TRUE(s.wait_until([&] {
    const std::string text = log.content();
    return text.size() >= 7 && text.compare(text.size() - 7, 7, "D=? 0\r\n") == 0;
  })) << "the log ends with the last line\n" << log.content();
}

// tessal | tee log with 21 typed before the start: the terminal showed "2121$$$..." on the
// command's row (its own echo of the keys typed ahead, then the program's echo, both before
// tee had shown the banner), the prompt's row "D=?" without the 21, and after 3 and Enter
// "D=213". The program's echo now waits until the output's reader has taken what went
// before it, and the terminal's own echo of keys typed ahead is taken back, so that the kept
// keys show after the prompt, once. The reader here starts late, as a slow one does.
TEST(OutputRedirected, KeysTypedAheadShowAfterThePromptOnceAsWithoutThePipe) {
  if (!TmuxScreen::available()) GTEST_SKIP() << "tmux is not installed (make test installs it)";
  TempFile log;
  TmuxScreen s({.rows = 25, .cols = 80, .lang = "C.UTF-8",
                .command = {"sh", "-c", "sleep 0.3; " + std::string(TESSAL_BINARY) + " | (sleep 0.2; exec tee " + log.path() + ")"}});
  s.type("21");  // while the shell sleeps: the terminal echoes the keys itself
  ASSERT_TRUE(s.wait_for_row(4, "D=? 21") && s.wait_for_cursor_shown({4, 7})) << s.dump();
  EXPECT_EQ(s.row(1), banner_rows[0]) << s.dump();
  s.type("3");
  ASSERT_TRUE(s.wait_for_row(4, "D=? 213") && s.wait_for_cursor_shown({4, 8})) << s.dump();
  s.key("Enter");
  ASSERT_TRUE(s.wait_for_text("CULC ? (Y/N) ?")) << s.dump();
  EXPECT_EQ(s.row(4), "D=? 213") << s.dump();
  EXPECT_EQ(s.row(1), banner_rows[0]) << s.dump();
  EXPECT_TRUE(s.wait_until([&] { return log.content().find("D=? 213\r\n") != std::string::npos; })) << log.content();
}

}  // namespace
}  // namespace tessal::testing
