// Ends of the program at a terminal under stress: a signal in the middle of a long count or
// of typing, the terminal going away under the program, standard output a pipe nobody reads.
// Every one ends without a crash (no crash signal, no core, no sanitizer report), and where a
// terminal remains its modes are those it had before the program started.
#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <string>

#include "pty_screen.h"

namespace tessal::testing {
namespace {

// ---- signals ----

const std::string max_d = "9007199254740991";  // 2^53 - 1, the longest count there is

bool result_shown(const PtyScreen& s) {
  for (int r = 1; r <= s.rows(); ++r)
    if (s.row(r).rfind("HD ", 0) == 0) return true;
  return false;
}

// SIGTERM once the bound line is on the screen: the count has begun. A count that finished
// before the signal came (a slow test machine) proves nothing, so that run is tried again.
TEST(Stress, SigtermDuringTheLongestCountRestoresTheTerminal) {
  bool landed_in_count = false;
  for (int attempt = 0; attempt < 3 && !landed_in_count; ++attempt) {
    PtyScreen s;
    wait_for_first_prompt(s);
    s.type(max_d + "\r");
    ASSERT_TRUE(s.wait_for_text("CULC ? (Y/N) ?")) << s.dump();
    s.type("Y\r");
    ASSERT_TRUE(s.wait_for_text("=< KB =<")) << s.dump();
    s.signal(SIGTERM);
    const auto status = s.wait_exit();
    ASSERT_TRUE(status) << "the program did not end\n" << s.dump();
    EXPECT_EQ(crash_in(*status), "");
    EXPECT_TRUE(killed(*status, SIGTERM)) << "wait status " << *status;
    EXPECT_EQ(describe(s.modes()), describe(s.modes_before()));
    EXPECT_TRUE(s.cursor_visible());
    landed_in_count = !result_shown(s);
  }
  EXPECT_TRUE(landed_in_count) << "every count finished before the signal arrived";
}

// SIGHUP while keys are still arriving and the line is being redrawn: double-byte characters,
// cursor moves and insertions, the signal sent without waiting for the screen.
TEST(Stress, SighupWhileALineIsTypedRestoresTheTerminal) {
  const int typed_before_signal[] = {0, 5, 40, 120};
  for (int keys : typed_before_signal) {
    SCOPED_TRACE(std::to_string(keys) + " keys before the signal");
    PtyScreen s;
    wait_for_first_prompt(s);
    for (int i = 0; i < keys; ++i) {
      s.unichar(i % 3 == 0 ? U'１' : U'Ｙ');
      if (i % 7 == 0) s.key(VTERM_KEY_LEFT);
      if (i % 11 == 0) s.key(VTERM_KEY_INS);
    }
    s.signal(SIGHUP);
    const auto status = s.wait_exit();
    ASSERT_TRUE(status) << "the program did not end\n" << s.dump();
    EXPECT_EQ(crash_in(*status), "");
    EXPECT_TRUE(killed(*status, SIGHUP)) << "wait status " << *status;
    EXPECT_EQ(describe(s.modes()), describe(s.modes_before()));
  }
}

// ---- the terminal gone, the output unwritable ----

// No crash, and no sanitizer report on standard error.
void expect_clean_end(PtyScreen& s, const std::optional<int>& status) {
  ASSERT_TRUE(status) << "the program did not end";
  EXPECT_EQ(crash_in(*status), "") << "wait status " << *status;
  const std::string errors = s.errors();
  EXPECT_EQ(errors.find("Sanitizer"), std::string::npos) << errors;
  EXPECT_EQ(errors.find("runtime error"), std::string::npos) << errors;
}

// The terminal closed under the program, at the prompt and in the middle of the count. As its
// controlling terminal the hang-up ends it (SIGHUP); as a terminal it only reads and writes,
// every read and write fails with EIO from then on, and it must still come to an end.
TEST(Stress, TerminalGoneEndsWithoutACrash) {
  struct Case {
    const char* name;
    bool controlling;
    bool during_count;
  };
  const Case cases[] = {
      {"controlling terminal, at the prompt", true, false},
      {"controlling terminal, during the count", true, true},
      {"not the controlling terminal (EIO), at the prompt", false, false},
      {"not the controlling terminal (EIO), during the count", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtyScreen s({.controlling = c.controlling, .stderr_pipe = true});
    ASSERT_NO_FATAL_FAILURE(wait_for_first_prompt(s));
    if (c.during_count) {
      s.type(max_d + "\r");
      ASSERT_TRUE(s.wait_for_text("CULC ? (Y/N) ?")) << s.dump();
      s.type("Y\r");
      ASSERT_TRUE(s.wait_for_text("=< KB =<")) << s.dump();
    } else {
      s.type("12");
    }
    s.close_terminal();
    expect_clean_end(s, s.wait_exit());
  }
}

// Keys from the terminal, the dialogue written to a pipe that nobody reads. With SIGPIPE as it
// comes from a shell the first write ends the program by SIGPIPE; with SIGPIPE ignored the
// write fails and the program ends with status 1, saying so on standard error. Either way the
// terminal gets its modes back.
TEST(Stress, StandardOutputAClosedPipeRestoresTheTerminal) {
  struct Case {
    const char* name;
    bool ignore_sigpipe;
  };
  const Case cases[] = {{"SIGPIPE as from a shell", false}, {"SIGPIPE ignored", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtyScreen s({.stdout_closed_pipe = true, .ignore_sigpipe = c.ignore_sigpipe, .stderr_pipe = true});
    // Nothing shows on the terminal; keys typed before raw mode is on would be echoed.
    ASSERT_TRUE(s.wait_until([&] { return (s.modes().c_lflag & ICANON) == 0 || s.ended(); }));
    s.type("21\rn\r0\r");
    const auto status = s.wait_exit();
    expect_clean_end(s, status);
    if (!status) continue;
    if (c.ignore_sigpipe) {
      EXPECT_TRUE(exited(*status, 1)) << "wait status " << *status;
      EXPECT_EQ(s.errors(), "tessal: writing the output: Broken pipe\n");
    } else {
      EXPECT_TRUE(killed(*status, SIGPIPE)) << "wait status " << *status;
    }
    EXPECT_EQ(describe(s.modes()), describe(s.modes_before()));
  }
}

}  // namespace
}  // namespace tessal::testing
