// Started in ways no shell starts a program, at a terminal: by a parent that exec's it with
// every signal blocked, with standard descriptors closed, on a terminal of an absurd size.
// The program must still be ended by the signals it handles, draw a resize and take the
// terminal back after a continue; a closed descriptor is an end that fails, never one the
// program opens something else onto; no size makes it abort, stall or grow without bound.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "pty_screen.h"

namespace tessal::testing {
namespace {

// ---- every signal blocked ----

void block_every_signal() {
  sigset_t all;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, nullptr);
}

// A signal the caller ignored stays ignored (the program goes on); every other one ends it.
TEST(SignalsBlockedAtStart, EndingSignalsStillEndTheProgramAndIgnoredOnesStayIgnored) {
  struct Case {
    int sig;
    bool ignored;
  };
  const Case cases[] = {{SIGTERM, false}, {SIGHUP, false}, {SIGINT, false}, {SIGHUP, true}, {SIGINT, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(strsignal(c.sig)) + (c.ignored ? ", ignored by the caller" : ""));
    PtyScreen::Options options;
    options.in_child = [&] {
      if (c.ignored) ::signal(c.sig, SIG_IGN);
      block_every_signal();
    };
    PtyScreen s(options);
    wait_for_first_prompt(s);
    s.type("12");
    ASSERT_TRUE(s.wait_for_cursor({4, 7})) << s.dump();
    s.signal(c.sig);
    if (c.ignored) {
      s.type("7");  // read after the signal came: the program is still there
      ASSERT_TRUE(s.wait_for_row(4, "D=? 127")) << s.dump();
      s.type("\x15" "0\r");
    }
    const auto status = s.wait_exit();
    ASSERT_TRUE(status) << strsignal(c.sig) << " did nothing\n" << s.dump();
    if (c.ignored)
      EXPECT_TRUE(exited(*status, 0)) << "wait status " << *status;
    else
      EXPECT_TRUE(killed(*status, c.sig)) << "wait status " << *status;
    EXPECT_EQ(describe(s.modes()), describe(s.modes_before()));
    EXPECT_TRUE(s.cursor_visible());
  }
}

TEST(SignalsBlockedAtStart, ResizeIsDrawnInTheNewSize) {
  PtyScreen::Options options;
  options.in_child = block_every_signal;
  PtyScreen s(options);
  wait_for_first_prompt(s);
  s.type("\x14");  // Ctrl-T: the legend on the bottom row
  ASSERT_TRUE(s.wait_until([&] { return !s.row(25).empty(); })) << s.dump();
  s.resize(30, 80);
  ASSERT_TRUE(s.wait_until([&] { return !s.row(30).empty() && s.row(25).empty(); }))
      << "the legend never moved to the new bottom row\n" << s.dump();
  s.type("0\r");
  const auto status = s.wait_exit();
  ASSERT_TRUE(status) << s.dump();
  EXPECT_TRUE(exited(*status, 0)) << "wait status " << *status;
}

TEST(SignalsBlockedAtStart, ContinuedAfterAStopTheProgramIsBackInRawMode) {
  PtyScreen::Options options;
  options.in_child = block_every_signal;
  PtyScreen s(options);
  wait_for_first_prompt(s);
  s.type("12");
  ASSERT_TRUE(s.wait_for_cursor({4, 7})) << s.dump();
  s.signal(SIGSTOP);
  ASSERT_TRUE(s.wait_stopped());
  s.set_modes(s.modes_before());  // the shell takes the terminal back with its own modes
  s.signal(SIGCONT);
  ASSERT_TRUE(s.wait_until([&] { return (s.modes().c_lflag & ICANON) == 0; }))
      << "still in the shell's modes: " << describe(s.modes());
  // Raw again: Ctrl-C is a key, the program's break.
  s.type("\x03");
  ASSERT_TRUE(s.wait_for_text(key_prompt)) << s.dump();
  const auto status = s.press_until_exit("k");
  ASSERT_TRUE(status) << s.dump();
  EXPECT_TRUE(exited(*status, 0)) << "wait status " << *status;
  EXPECT_EQ(describe(s.modes()), describe(s.modes_before()));
}

// ---- standard descriptors closed ----

// tessal >&- at a terminal: the terminal opened for the echo of the typed line used to land
// on descriptor 1, and the dialogue meant for standard output went to the terminal, status 0.
TEST(DescriptorsClosedAtStart, ClosedOutputIsAFailedEndAndNothingElseTakesItsPlace) {
  struct Case {
    const char* name;
    std::vector<int> closed;
    bool errors_to_pipe;  // else standard error is closed too
  };
  const Case cases[] = {
      {"standard output closed", {1}, true},
      {"standard output and standard error closed", {1, 2}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtyScreen::Options options;
    options.stderr_pipe = c.errors_to_pipe;
    options.in_child = [&] {
      for (int fd : c.closed) close(fd);
    };
    PtyScreen s(options);
    const auto status = s.wait_exit();
    ASSERT_TRUE(status) << "the program did not end\n" << s.dump();
    EXPECT_TRUE(exited(*status, 1)) << "wait status " << *status;
    if (c.errors_to_pipe) {
      EXPECT_EQ(s.errors(), "tessal: writing the output: Bad file descriptor\n");
    }
    EXPECT_EQ(s.output().find("D=?"), std::string::npos) << "the dialogue on the terminal\n" << s.dump();
    EXPECT_EQ(describe(s.modes()), describe(s.modes_before()));
  }
}

// tessal <&- and tessal 2>&- at a terminal: a closed standard input is input that has ended
// (fault 62, status 1, no key prompt), a closed standard error changes nothing.
TEST(DescriptorsClosedAtStart, ClosedInputEndsAtOnceAndClosedErrorsChangeNothing) {
  {
    SCOPED_TRACE("standard input closed");
    PtyScreen::Options options;
    options.stderr_pipe = true;
    options.in_child = [] { close(0); };
    PtyScreen s(options);
    const auto status = s.wait_exit();
    ASSERT_TRUE(status) << "the program did not end\n" << s.dump();
    EXPECT_TRUE(exited(*status, 1)) << "wait status " << *status;
    EXPECT_EQ(s.row(5), "ファイルの終わりに達しました(ERR=62)") << s.dump();
    EXPECT_EQ(s.errors(), "");
    EXPECT_EQ(describe(s.modes()), describe(s.modes_before()));
  }
  {
    SCOPED_TRACE("standard error closed");
    PtyScreen::Options options;
    options.in_child = [] { close(2); };
    PtyScreen s(options);
    wait_for_first_prompt(s);
    s.type("0\r");
    const auto status = s.wait_exit();
    ASSERT_TRUE(status) << s.dump();
    EXPECT_TRUE(exited(*status, 0)) << "wait status " << *status;
    EXPECT_EQ(describe(s.modes()), describe(s.modes_before()));
  }
}

// ---- absurd sizes ----

// The largest row and column the program's output addresses: cursor places and the bottom of
// the scrolling window.
struct Reach {
  int row = 0;
  int col = 0;
};

Reach reach_of(const std::string& output) {
  Reach r;
  static const std::regex place("\x1b\\[([0-9]+);([0-9]+)([Hr])");
  for (auto it = std::sregex_iterator(output.begin(), output.end(), place); it != std::sregex_iterator(); ++it) {
    const int a = std::stoi((*it)[1]), b = std::stoi((*it)[2]);
    if ((*it)[3] == "r") {
      r.row = std::max(r.row, b);
    } else {
      r.row = std::max(r.row, a);
      r.col = std::max(r.col, b);
    }
  }
  return r;
}

// stty rows 46341 cols 46341 made rows * cols overflow an int (an abort); 40000 x 40000 took
// 12.5 GB and drew nothing; 65535 x 1 and 2000 x 65535 drew nothing in a minute. Each size
// is drawn as at most 1000 x 1000, at the start and after a resize to the next size, and the
// program answers as ever. An address-space limit turns growth without bound into a failure
// (not under AddressSanitizer, whose shadow memory needs more).
TEST(AbsurdSize, NoSizeTheTerminalReportsAbortsOrStallsTheProgram) {
  struct Size {
    int rows;
    int cols;
  };
  const Size sizes[] = {{46341, 46341}, {40000, 40000}, {65535, 1}, {2000, 65535}, {65535, 65535}};
  constexpr int bound = 1000;
  for (std::size_t i = 0; i < std::size(sizes); ++i) {
    const Size size = sizes[i], next = sizes[(i + 1) % std::size(sizes)];
    SCOPED_TRACE(std::to_string(size.rows) + " x " + std::to_string(size.cols) + ", then " +
                 std::to_string(next.rows) + " x " + std::to_string(next.cols));
    PtyScreen::Options options;
    options.reported_rows = size.rows;
    options.reported_cols = size.cols;
    options.stderr_pipe = true;
#if !defined(__SANITIZE_ADDRESS__)
    options.in_child = [] {
      const rlimit address_space{4ul << 30, 4ul << 30};
      setrlimit(RLIMIT_AS, &address_space);
    };
#endif
    PtyScreen s(options);
    if (!s.wait_for_idle()) {
      ADD_FAILURE() << "the first prompt never waited for a key\n" << s.errors();
      continue;
    }
    s.resize(next.rows, next.cols, true);
    s.type("21\rY\r0\r");  // a count, and the end: lost keys would leave the program waiting
    const auto status = s.wait_exit();
    if (!status) {
      ADD_FAILURE() << "the program did not end\n" << s.errors();
      continue;
    }
    EXPECT_EQ(crash_in(*status), "") << s.errors();
    EXPECT_TRUE(exited(*status, 0)) << "wait status " << *status << "\n" << s.errors();
    EXPECT_EQ(s.errors(), "");
    const Reach reach = reach_of(s.output());
    EXPECT_LE(reach.row, bound);
    EXPECT_LE(reach.col, bound);
    EXPECT_EQ(describe(s.modes()), describe(s.modes_before()));
  }
}

}  // namespace
}  // namespace tessal::testing
