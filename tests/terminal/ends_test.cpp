// Every way the program can end gives the terminal back as it was: the pty's modes as before,
// the cursor shown where the program's cursor stood, the bottom row blank, and a screen that
// scrolls as a whole and wraps again for whatever runs next. Also the stop and continue, and
// the mixes of a terminal at one end and a file at the other.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "pty_screen.h"

namespace tessal::testing {
namespace {

// Ctrl-T first, so that the bottom row has something on it that the end must blank.
void start_with_legend(PtyScreen& s) {
  wait_for_first_prompt(s);
  s.type("\x14");
  ASSERT_TRUE(s.wait_until([&] { return !s.row(25).empty(); })) << s.dump();
}

std::optional<int> press_at_key_prompt(PtyScreen& s) {
  if (!s.wait_for_text(key_prompt)) return std::nullopt;
  return s.press_until_exit("k");
}

std::optional<int> signal_while_typing(PtyScreen& s, int sig) {
  start_with_legend(s);
  s.type("12");
  if (!s.wait_for_cursor({4, 7})) return std::nullopt;
  s.signal(sig);
  return s.wait_exit();
}

struct End {
  const char* name;
  std::string input_file;  // non-empty: standard input comes from a file holding this
  std::function<std::optional<int>(PtyScreen&)> run;
  std::function<bool(int)> status_ok;
  Pos cursor;  // where the program's cursor stood at the end
};

TEST(Ends, EveryEndRestoresTheTerminal) {
  const End ends[] = {
      {"D = 0", "",
       [](PtyScreen& s) {
         start_with_legend(s);
         s.type("0\r");
         return s.wait_exit();
       },
       [](int st) { return exited(st, 0); }, {5, 1}},
      {"fault 62 with input from a file", "\x14" "21\rY\r",
       [](PtyScreen& s) {
         const auto status = s.wait_exit();
         // The lines read from the file are shown as typed, then the fault; no key prompt.
         EXPECT_EQ(s.row(4), "D=? 21");
         EXPECT_EQ(s.row(8), "CULC ? (Y/N) ? Y");
         EXPECT_EQ(s.row(20), "ファイルの終わりに達しました(ERR=62)") << s.dump();
         EXPECT_EQ(s.row(21).rfind("module=TESSAL", 0), 0u) << s.dump();
         return status;
       },
       [](int st) { return exited(st, 1); }, {22, 1}},
      {"fault 5", "",
       [](PtyScreen& s) {
         start_with_legend(s);
         s.type("-5\r");
         EXPECT_TRUE(s.wait_for_row(8, "CULC ? (Y/N) ?")) << s.dump();
         s.type("Y\r");
         EXPECT_TRUE(s.wait_for_row(13, "引数が許される範囲ではありません(ERR=5)")) << s.dump();
         EXPECT_TRUE(s.wait_for_row(16, key_prompt)) << s.dump();
         return press_at_key_prompt(s);
       },
       [](int st) { return exited(st, 1); }, {17, 1}},
      {"break", "",
       [](PtyScreen& s) {
         start_with_legend(s);
         s.type("12\x03");
         return press_at_key_prompt(s);
       },
       [](int st) { return exited(st, 0); }, {6, 1}},
      {"SIGTERM", "", [](PtyScreen& s) { return signal_while_typing(s, SIGTERM); },
       [](int st) { return killed(st, SIGTERM); }, {5, 1}},  // the line ended
      {"SIGHUP", "", [](PtyScreen& s) { return signal_while_typing(s, SIGHUP); },
       [](int st) { return killed(st, SIGHUP); }, {5, 1}},  // the line ended
      {"SIGINT sent by kill", "", [](PtyScreen& s) { return signal_while_typing(s, SIGINT); },
       [](int st) { return killed(st, SIGINT); }, {5, 1}},  // the line ended
  };
  for (const End& end : ends) {
    SCOPED_TRACE(end.name);
    std::optional<TempFile> input;
    PtyScreen::Options options;
    if (!end.input_file.empty()) options.stdin_file = input.emplace(end.input_file).path();
    PtyScreen s(options);
    const auto status = end.run(s);
    ASSERT_TRUE(status) << "the program did not end\n" << s.dump();
    EXPECT_TRUE(end.status_ok(*status)) << "wait status " << *status;

    EXPECT_EQ(describe(s.modes()), describe(s.modes_before())) << "the modes";
    EXPECT_TRUE(s.cursor_visible());
    EXPECT_EQ(s.cursor(), end.cursor) << s.dump();
    EXPECT_EQ(s.row(25), "") << "the bottom row";

    // What runs next gets the whole screen to scroll and auto-wrap back: 85 characters written
    // on the bottom row wrap onto a new bottom row, and the 80 before move up into row 24.
    s.write_as_shell(std::string(30, '\n') + std::string(85, 'A'));
    EXPECT_EQ(s.row(24), std::string(80, 'A')) << s.dump();
    EXPECT_EQ(s.row(25), std::string(5, 'A')) << s.dump();
  }
}

// kill -TERM while a line was typed left the cursor after the typed text, so that the
// shell's message came out glued to it: D=? 12345Terminated. The end by a signal now ends the
// line on the terminal first, on every kind of terminal; redirected output stays as it was.
TEST(Ends, SignalEndLeavesTheShellsTextALineOfItsOwn) {
  struct Case {
    const char* name;
    const char* term;
    bool output_to_file;
    int typed_row;  // where the typed line shows on the terminal
    std::string typed_shows;
  };
  const Case cases[] = {
      {"a terminal", "xterm", false, 4, "D=? 12345"},
      {"TERM=dumb", "dumb", false, 4, "D=? 12345"},
      {"output to a file, the keys from the terminal", "xterm", true, 1, "12345"},
  };
  for (const Case& c : cases) {
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
      SCOPED_TRACE(std::string(c.name) + ", " + strsignal(sig));
      TempFile output;
      PtyScreen::Options options;
      if (c.output_to_file) options.stdout_file = output.path();
      options.in_child = [term = c.term] { setenv("TERM", term, 1); };
      PtyScreen s(options);
      if (c.output_to_file) {
        ASSERT_TRUE(s.wait_until([&] { return output.content() == banner + "D=? "; })) << output.content();
      } else {
        ASSERT_TRUE(s.wait_for_row(4, "D=?") && s.wait_for_cursor({4, 5})) << s.dump();
      }
      s.type("12345");
      ASSERT_TRUE(s.wait_for_row(c.typed_row, c.typed_shows)) << s.dump();
      ASSERT_TRUE(s.wait_for_idle());
      s.signal(sig);
      const auto status = s.wait_exit();
      ASSERT_TRUE(status) << s.dump();
      EXPECT_TRUE(killed(*status, sig)) << "wait status " << *status;
      s.write_as_shell("Terminated");
      EXPECT_EQ(s.row(c.typed_row), c.typed_shows) << s.dump();
      EXPECT_EQ(s.row(c.typed_row + 1), "Terminated") << s.dump();
      if (c.output_to_file) {
        EXPECT_EQ(output.content(), banner + "D=? ") << "the output as it was";
      }
    }
  }
}

TEST(Ends, ContinuedAfterAStopTheProgramIsBackInRawMode) {
  PtyScreen s;
  wait_for_first_prompt(s);
  s.type("12");
  ASSERT_TRUE(s.wait_for_cursor({4, 7})) << s.dump();
  s.signal(SIGSTOP);
  ASSERT_TRUE(s.wait_stopped());
  s.set_modes(s.modes_before());  // the shell takes the terminal back with its own modes
  s.signal(SIGCONT);
  ASSERT_TRUE(s.wait_until([&] { return (s.modes().c_lflag & ICANON) == 0; })) << describe(s.modes());
  // Raw again: CR is Enter and nothing is echoed by the terminal.
  s.type("\x15" "0\r");
  const auto status = s.wait_exit();
  ASSERT_TRUE(status) << s.dump();
  EXPECT_TRUE(exited(*status, 0)) << *status;
  EXPECT_EQ(s.row(4), "D=? 0");
  EXPECT_EQ(describe(s.modes()), describe(s.modes_before()));
}

TEST(Ends, TerminalStopSignalGivesTheTerminalBackAndTheProgramGoesOn) {
  PtyScreen s;
  wait_for_first_prompt(s);
  s.signal(SIGTSTP);
  s.signal(SIGCONT);
  s.type("7");
  ASSERT_TRUE(s.wait_for_row(4, "D=? 7")) << s.dump();
  EXPECT_EQ(s.modes().c_lflag & (ICANON | ECHO | ISIG), 0u) << describe(s.modes());
  s.type("\x15" "0\r");
  const auto status = s.wait_exit();
  ASSERT_TRUE(status) << s.dump();
  EXPECT_TRUE(exited(*status, 0)) << *status;
  EXPECT_EQ(describe(s.modes()), describe(s.modes_before()));
}

TEST(Ends, KeysFromTheTerminalWithOutputRedirectedWriteTheStreamDialogue) {
  TempFile output;
  PtyScreen::Options options;
  options.stdout_file = output.path();
  PtyScreen s(options);
  ASSERT_TRUE(s.wait_until([&] { return output.content().find("D=? ") != std::string::npos; })) << output.content();
  s.type("0\r");
  const auto status = s.wait_exit();
  ASSERT_TRUE(status);
  EXPECT_TRUE(exited(*status, 0)) << *status;
  EXPECT_EQ(output.content(), banner + "D=? 0\r\n");
  EXPECT_EQ(describe(s.modes()), describe(s.modes_before()));
  EXPECT_EQ(s.row(1), "") << "nothing on the terminal's screen\n" << s.dump();
}

}  // namespace
}  // namespace tessal::testing
