// The screen kept whole through what happens at a terminal every day, in tmux (which, like GNU
// screen, resets the scrolling region on a resize): a resize after some counts, a resize
// while a line is typed or the legend shows, a terminal narrower than 80 columns, and a stop
// and `fg` from a shell that writes to the screen in between. Each step waits for what a
// person would wait for against a deadline.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "pty_screen.h"  // the program's texts as the screen shows them
#include "tmux_screen.h"

namespace tessal::testing {
namespace {

using Pos = TmuxScreen::Pos;

const std::string date = "\\d{4}-\\d{2}-\\d{2}";
const std::string time = "\\d{2}:\\d{2}:\\d{2}";

// The rows of one 21 and Y, from "D=? 21" to the row before the next prompt.
const std::vector<std::string> cycle = {
    "D=\\? 21", "", "Grundzahl\\.\\.\\. 23", "           23", "CULC \\? \\(Y/N\\) \\? Y", date, time,
    "\\*\\*\\* reduced form : f\\(x,y\\) \\*\\*\\*", "-2=< KB =< 2", "", date, time, "", "HD 23 = 3", ""};

std::string digits(int n) {
  std::string d;
  for (int i = 0; i < n; ++i) d += static_cast<char>('0' + (i + 1) % 10);
  return d;
}

#define SKIP_WITHOUT_TMUX() \
  if (!TmuxScreen::available()) GTEST_SKIP() << "tmux is not installed (make test installs it)"

void wait_for_first_prompt(TmuxScreen& s, Pos at = {4, 5}) {
  ASSERT_TRUE(s.wait_for_row(at.row, "D=?") && s.wait_for_cursor_shown(at)) << s.dump();
}

// 21 and Y at the prompt; the next prompt is then on row `next`.
void twenty_one_and_yes(TmuxScreen& s, int next) {
  s.type("21");
  s.key("Enter");
  ASSERT_TRUE(s.wait_until([&] {
    const Pos at = s.cursor();
    return at.col == 16 && s.cursor_visible() && s.row(at.row) == "CULC ? (Y/N) ?";
  })) << s.dump();
  s.type("Y");
  s.key("Enter");
  ASSERT_TRUE(s.wait_for_row(next, "D=?") && s.wait_for_cursor_shown({next, 5})) << s.dump();
}

// Every row of the window shows the repeated cycle, ending in the prompt on `prompt_row`.
void expect_cycles_up_to(const TmuxScreen& s, int prompt_row) {
  const auto rows = s.rows();
  ASSERT_GE(static_cast<int>(rows.size()), prompt_row) << s.dump();
  EXPECT_EQ(rows[static_cast<std::size_t>(prompt_row - 1)], "D=?") << s.dump();
  for (int r = prompt_row - 1; r >= 1; --r) {
    const int back = prompt_row - r;  // rows above the prompt
    const std::string& want = cycle[static_cast<std::size_t>((15 - back % 15) % 15)];
    EXPECT_TRUE(std::regex_match(rows[static_cast<std::size_t>(r - 1)], std::regex(want)))
        << "row " << r << " should match " << want << "\n" << s.dump();
  }
}

// ---- resizes ----

TEST(Resize, MoreRowsAfterTwoCountsThenACountKeepsEveryRowWhole) {
  SKIP_WITHOUT_TMUX();
  TmuxScreen s({});
  ASSERT_NO_FATAL_FAILURE(wait_for_first_prompt(s));
  ASSERT_NO_FATAL_FAILURE(twenty_one_and_yes(s, 19));
  ASSERT_NO_FATAL_FAILURE(twenty_one_and_yes(s, 24));  // the window scrolled by 10

  s.resize(80, 30);
  ASSERT_TRUE(s.wait_until([&] { return s.query("#{scroll_region_lower}") == "28"; })) << s.dump();
  EXPECT_TRUE(s.wait_for_cursor_shown({24, 5})) << "the prompt stays where it was\n" << s.dump();
  ASSERT_NO_FATAL_FAILURE(twenty_one_and_yes(s, 29));
  expect_cycles_up_to(s, 29);
  EXPECT_EQ(s.row(30), "");
}

TEST(Resize, FewerRowsWithTheLegendShownMovesTheLegendToTheNewBottomRowBelowThePrompt) {
  SKIP_WITHOUT_TMUX();
  TmuxScreen s({});
  ASSERT_NO_FATAL_FAILURE(wait_for_first_prompt(s));
  s.key("C-t");
  ASSERT_TRUE(s.wait_until([&] { return s.row(25).rfind("Home", 0) == 0; })) << s.dump();
  const std::string legend = s.row(25);
  ASSERT_NO_FATAL_FAILURE(twenty_one_and_yes(s, 19));
  s.type("12");
  ASSERT_TRUE(s.wait_for_cursor_shown({19, 7})) << s.dump();

  // 15 rows: the window is rows 1..14; the prompt's row, 19, moves up to 14.
  s.resize(80, 15);
  ASSERT_TRUE(s.wait_for_row(14, "D=? 12") && s.wait_for_row(15, legend) && s.wait_for_cursor_shown({14, 7}))
      << s.dump();
  EXPECT_TRUE(std::regex_match(s.row(13), std::regex(cycle[14]))) << s.dump();
  EXPECT_TRUE(std::regex_match(s.row(12), std::regex(cycle[13]))) << s.dump();
  EXPECT_EQ(s.row(1), "Grundzahl... 23") << s.dump();

  // The window scrolls in its new size, the legend stays put.
  s.type("x");
  s.key("Enter");
  ASSERT_TRUE(s.wait_for_row(11, "D=? 12x") && s.wait_for_row(12, "") && s.wait_for_row(13, retry) &&
              s.wait_for_row(14, "D=?") && s.wait_for_cursor_shown({14, 5}))
      << s.dump();
  EXPECT_EQ(s.row(15), legend) << s.dump();
  EXPECT_EQ(s.query("#{scroll_region_upper} #{scroll_region_lower}"), "0 13");
}

TEST(Resize, FewerColumnsWhileTypingFoldTheLineAndMoreColumnsUnfoldIt) {
  SKIP_WITHOUT_TMUX();
  TmuxScreen s({});
  ASSERT_NO_FATAL_FAILURE(wait_for_first_prompt(s));
  s.type(digits(70));
  ASSERT_TRUE(s.wait_for_cursor_shown({4, 75})) << s.dump();

  s.resize(60, 25);  // the row of 74 columns goes over two rows of 60
  ASSERT_TRUE(s.wait_for_row(4, "D=? " + digits(56)) && s.wait_for_row(5, digits(70).substr(56)) &&
              s.wait_for_cursor_shown({5, 15}))
      << s.dump();
  s.type("abcde");
  ASSERT_TRUE(s.wait_for_row(5, digits(70).substr(56) + "abcde") && s.wait_for_cursor_shown({5, 20})) << s.dump();

  s.resize(100, 25);  // across 80 the other way: one row again
  ASSERT_TRUE(s.wait_for_row(4, "D=? " + digits(70) + "abcde") && s.wait_for_row(5, "") &&
              s.wait_for_cursor_shown({4, 80}))
      << s.dump();
  s.key("Enter");
  ASSERT_TRUE(s.wait_for_row(6, retry) && s.wait_for_row(7, "D=?") && s.wait_for_cursor_shown({7, 5})) << s.dump();
  for (int r = 1; r <= 3; ++r) EXPECT_LE(s.row(r).size(), 80u) << "row " << r;
}

// ---- narrower than 80 columns ----

TEST(NarrowTerminal, BannerAndTypedLineAreFoldedAndTheCursorFollowsTheTyping) {
  SKIP_WITHOUT_TMUX();
  struct Case {
    int cols;
    std::vector<std::string> banner;  // the terminal rows of the three banner rows
  };
  const Case cases[] = {
      {60, {"$$$$$$$$$$$$$$$$$$$$$$$$$$$$$     DL=0 : END", "$$$   B-quadratic FORM    $$$",
            "$$$$$$$$$$$$$$$$$$$$$$$$$$QM5"}},
      {40, {"$$$$$$$$$$$$$$$$$$$$$$$$$$$$$     DL=0 :", " END", "$$$   B-quadratic FORM    $$$",
            "$$$$$$$$$$$$$$$$$$$$$$$$$$QM5"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.cols) + " columns");
    TmuxScreen s({.rows = 20, .cols = c.cols, .lang = "C.UTF-8", .command = {}});
    const int prompt_row = static_cast<int>(c.banner.size()) + 1;
    ASSERT_NO_FATAL_FAILURE(wait_for_first_prompt(s, {prompt_row, 5}));
    for (std::size_t r = 0; r < c.banner.size(); ++r) EXPECT_EQ(s.row(static_cast<int>(r) + 1), c.banner[r]);

    // 70 digits after the prompt: 74 columns of the program's row, every one in sight.
    s.type(digits(70));
    const int first = c.cols - 4;
    const Pos end{prompt_row + 1, 74 - c.cols + 1};
    ASSERT_TRUE(s.wait_for_row(prompt_row, "D=? " + digits(first)) &&
                s.wait_for_row(prompt_row + 1, digits(70).substr(static_cast<std::size_t>(first))) &&
                s.wait_for_cursor_shown(end))
        << s.dump();
    s.key("Home");
    ASSERT_TRUE(s.wait_for_cursor_shown({prompt_row, 5})) << s.dump();
    s.key("End");
    ASSERT_TRUE(s.wait_for_cursor_shown(end)) << s.dump();

    // The program's own line breaks: the number is out of range, and its message and the
    // refusal follow an empty row below the line's last row.
    s.key("Enter");
    ASSERT_TRUE(s.wait_for_row(prompt_row + 4, retry) && s.wait_for_cursor_shown({prompt_row + 5, 5})) << s.dump();
    EXPECT_EQ(s.row(prompt_row + 2), "");
  }
}

// ---- a stop and fg ----

// The program's pid: the one child of the shell in the pane.
pid_t child_of(pid_t shell) {
  std::ifstream in("/proc/" + std::to_string(shell) + "/task/" + std::to_string(shell) + "/children");
  pid_t pid = 0;
  in >> pid;
  return pid;
}

// From a shell in the pane: the program started, 21 and Y, 12 typed at the next prompt;
// then stopped, and the shell's own output written on the screen.
void start_from_a_shell_and_stop(TmuxScreen& s, std::vector<std::string>& before) {
  ASSERT_TRUE(s.wait_for_text("$")) << s.dump();
  s.type(TESSAL_BINARY);
  s.key("Enter");
  ASSERT_NO_FATAL_FAILURE(wait_for_first_prompt(s));
  ASSERT_NO_FATAL_FAILURE(twenty_one_and_yes(s, 19));
  s.type("12");
  ASSERT_TRUE(s.wait_for_cursor_shown({19, 7})) << s.dump();
  before = s.rows();

  const pid_t program = child_of(s.pane_pid());
  ASSERT_GT(program, 0);
  kill(program, SIGTSTP);
  ASSERT_TRUE(s.wait_for_text("Stopped")) << s.dump();
  s.type("echo output line %g ----------");
  s.key("Enter");
  ASSERT_TRUE(s.wait_until([&] {
    int n = 0;
    for (const std::string& r : s.rows()) n += r.find("output line %g ----------") != std::string::npos;
    return n == 2;  // the command and what it wrote
  })) << s.dump();
}

const TmuxScreen::Options shell = {.rows = 25, .cols = 80, .lang = "C.UTF-8",
                                   .command = {"env", "PS1=$ ", "bash", "--norc", "--noprofile", "-i"}};

TEST(StopAndContinue, AfterAStopAndFgTheScreenIsTheProgramsAgainWithNoShellOutputOnIt) {
  SKIP_WITHOUT_TMUX();
  TmuxScreen s(shell);
  std::vector<std::string> before;
  ASSERT_NO_FATAL_FAILURE(start_from_a_shell_and_stop(s, before));
  s.type("fg");
  s.key("Enter");
  ASSERT_TRUE(s.wait_until([&] { return s.rows() == before && s.cursor() == Pos{19, 7} && s.cursor_visible(); }))
      << s.dump();

  // And the program goes on as before.
  s.type("3");
  ASSERT_TRUE(s.wait_for_row(19, "D=? 123") && s.wait_for_cursor_shown({19, 8})) << s.dump();
}

// A resize while the program is stopped sends it no SIGWINCH; the size is new at fg all the same.
TEST(StopAndContinue, AResizeWhileStoppedIsDrawnInTheNewSizeAtFg) {
  SKIP_WITHOUT_TMUX();
  TmuxScreen s(shell);
  std::vector<std::string> before;
  ASSERT_NO_FATAL_FAILURE(start_from_a_shell_and_stop(s, before));
  s.resize(80, 15);
  s.type("fg");
  s.key("Enter");
  // The window is rows 1..14; the prompt's row, 19, moves up to 14, the rows above with it.
  ASSERT_TRUE(s.wait_until([&] {
    const auto rows = s.rows();
    return rows.size() == 15 && std::equal(rows.begin(), rows.begin() + 14, before.begin() + 5) && rows[14].empty() &&
           s.cursor() == Pos{14, 7} && s.cursor_visible();
  })) << s.dump();
  EXPECT_EQ(s.query("#{scroll_region_upper} #{scroll_region_lower}"), "0 13");
}

// ---- keys from a pipe or a fifo ----

// The screen is the program's own: rows 1..24 the scrolling window, auto-wrap off, the
// cursor shown after the prompt on row `prompt_row`.
bool screen_set_up(const TmuxScreen& s, int prompt_row, int rows) {
  return s.row(prompt_row) == "D=?" && s.cursor() == Pos{prompt_row, 5} && s.cursor_visible() &&
         s.query("#{scroll_region_upper} #{scroll_region_lower} #{wrap_flag}") == "0 " + std::to_string(rows - 2) + " 0";
}

// sleep 60 | tessal, Ctrl-Z, echo, fg: the stream reader sat in a read(), so nothing was drawn
// again until a byte came: the shell's text stayed, the cursor hidden, no scroll window.
TEST(StopAndContinue, KeysFromAPipeTheScreenIsDrawnAgainAtFg) {
  SKIP_WITHOUT_TMUX();
  TmuxScreen s(shell);
  ASSERT_TRUE(s.wait_for_text("$")) << s.dump();
  s.type("sleep 60 | " + std::string(TESSAL_BINARY));
  s.key("Enter");
  ASSERT_TRUE(s.wait_until([&] { return screen_set_up(s, 4, 25); })) << s.dump();
  const std::vector<std::string> before = s.rows();

  s.key("C-z");  // the terminal's own stop: with the keys from a pipe its modes are the shell's
  ASSERT_TRUE(s.wait_for_text("Stopped")) << s.dump();
  s.type("echo hello");
  s.key("Enter");
  ASSERT_TRUE(s.wait_for_text("hello")) << s.dump();
  s.type("fg");
  s.key("Enter");
  EXPECT_TRUE(s.wait_until([&] { return s.rows() == before && screen_set_up(s, 4, 25); })) << s.dump();
  s.key("C-c");
}

// tessal < fifo, a resize while nothing is written to the fifo: drawn at once in the new size.
TEST(Resize, KeysFromAFifoTheResizeIsDrawnWithoutWaitingForAByte) {
  SKIP_WITHOUT_TMUX();
  char dir[] = "/tmp/tessal-fifo-XXXXXX";
  ASSERT_TRUE(mkdtemp(dir));
  const std::string fifo = std::string(dir) + "/keys";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int writer = open(fifo.c_str(), O_RDWR);  // a writer that stays and writes nothing yet
  ASSERT_GE(writer, 0);
  {
    TmuxScreen s({.rows = 25, .cols = 80, .lang = "C.UTF-8",
                  .command = {"sh", "-c", "exec " + std::string(TESSAL_BINARY) + " < " + fifo}});
    ASSERT_TRUE(s.wait_until([&] { return screen_set_up(s, 4, 25); })) << s.dump();
    s.resize(80, 10);  // the prompt's row stays in the window of 9 rows
    EXPECT_TRUE(s.wait_until([&] { return screen_set_up(s, 4, 10); })) << s.dump();
    s.resize(30, 10);  // the banner's first row folds over two
    EXPECT_TRUE(s.wait_until([&] { return screen_set_up(s, 5, 10); })) << s.dump();
    EXPECT_EQ(s.row(1), std::string(29, '$')) << s.dump();
    ASSERT_EQ(write(writer, "0\r", 2), 2);
    EXPECT_TRUE(s.wait_for_text("D=? 0")) << s.dump();  // the program reads on as ever
  }
  close(writer);
  unlink(fifo.c_str());
  rmdir(dir);
}

}  // namespace
}  // namespace tessal::testing
