// The terminal at one end only, and the keys at the edges of the terminal's use: input from a
// pipe with the screen on the terminal (sleep 20 | tessal), keys from the terminal with the
// output to a pipe (tessal | cat, tessal | head -3), keys typed before the start, Alt keys and
// sequences split by a slow link, a locale of another codeset, a terminal that stops reading,
// and signals the caller ignored.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iconv.h>
#include <sstream>
#include <string>
#include <thread>

#include "pty_screen.h"

namespace tessal::testing {
namespace {

// ---- helpers ----

// A pipe whose ends close with the test.
struct Pipe {
  int read = -1;
  int write = -1;
  Pipe() {
    int fds[2];
    if (pipe(fds) == 0) read = fds[0], write = fds[1];
  }
  ~Pipe() { close_read(), close_write(); }
  void close_read() {
    if (read >= 0) close(read), read = -1;
  }
  void close_write() {
    if (write >= 0) close(write), write = -1;
  }
};

// In the child: `fd` becomes the standard stream `target`, and neither end of the pipe stays open.
void give(const Pipe& p, int fd, int target) {
  dup2(fd, target);
  close(p.read);
  close(p.write);
}

// What the pipe holds now, without waiting.
std::string drain(int fd) {
  std::string got;
  char buf[4096];
  pollfd p{fd, POLLIN, 0};
  while (poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
  }
  return got;
}

// Waits until the program's output read off fd (collected in got) reaches the first prompt.
bool wait_for_prompt_in(PtyScreen& s, int fd, std::string& got) {
  return s.wait_until([&] {
    got += drain(fd);
    return got.find("D=? ") != std::string::npos;
  });
}

// The screen is given back: cursor shown, bottom row blank, and the whole screen scrolls and
// wraps again for whatever runs next.
void expect_screen_given_back(PtyScreen& s) {
  EXPECT_TRUE(s.cursor_visible());
  EXPECT_EQ(s.row(25), "") << "the bottom row";
  s.write_as_shell(std::string(30, '\n') + std::string(85, 'A'));
  EXPECT_EQ(s.row(24), std::string(80, 'A')) << s.dump();
  EXPECT_EQ(s.row(25), std::string(5, 'A')) << s.dump();
}

const tcflag_t input_modes = ICANON | ECHO | ISIG | IEXTEN;

// ---- one end a pipe ----

// sleep 20 | tessal: raw input modes used to be set on the terminal although no key is read
// from it, so Ctrl-C and Ctrl-\ did nothing and the user was trapped.
TEST(OneEnd, InputFromAPipeLeavesTheInputModesAndCtrlCEndsTheProgram) {
  struct Case {
    const char* key;
    std::string bytes;
    int sig;
  };
  const Case cases[] = {{"Ctrl-C", "\x03", SIGINT}, {"Ctrl-\\", "\x1c", SIGQUIT}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    Pipe keys;  // the writer stays open and writes nothing, as sleep does
    PtyScreen::Options options;
    options.in_child = [&] {
      const rlimit no_core{0, 0};
      setrlimit(RLIMIT_CORE, &no_core);
      give(keys, keys.read, 0);
    };
    PtyScreen s(options);
    keys.close_read();
    ASSERT_TRUE(s.wait_for_row(4, "D=?")) << s.dump();
    const termios running = s.modes();
    EXPECT_EQ(running.c_lflag & input_modes, s.modes_before().c_lflag & input_modes) << describe(running);
    EXPECT_EQ(running.c_iflag, s.modes_before().c_iflag) << describe(running);
    EXPECT_EQ(running.c_oflag & OPOST, 0u) << "the screen's end is raw: " << describe(running);
    s.type(c.bytes);
    const auto status = s.wait_exit();
    ASSERT_TRUE(status) << c.key << " did not end the program\n" << s.dump();
    EXPECT_TRUE(killed(*status, c.sig)) << "wait status " << *status;
    EXPECT_EQ(describe(s.modes()), describe(s.modes_before()));
    expect_screen_given_back(s);
  }
}

// tessal | cat -A: output processing used to be switched off for the whole terminal, so the
// other program's lines came out as a staircase.
TEST(OneEnd, OutputToAPipeLeavesTheOutputModes) {
  Pipe out;
  PtyScreen::Options options;
  options.in_child = [&] { give(out, out.write, 1); };
  PtyScreen s(options);
  out.close_write();
  std::string got;
  ASSERT_TRUE(wait_for_prompt_in(s, out.read, got)) << got;
  const termios running = s.modes();
  EXPECT_EQ(running.c_oflag, s.modes_before().c_oflag) << describe(running);
  EXPECT_EQ(running.c_lflag & (ICANON | ECHO | ISIG), 0u) << "the keys' end is raw: " << describe(running);
  s.type("0\r");
  const auto status = s.wait_exit();
  ASSERT_TRUE(status);
  EXPECT_TRUE(exited(*status, 0)) << *status;
  got += drain(out.read);
  EXPECT_EQ(got, banner + "D=? 0\r\n");
  EXPECT_EQ(describe(s.modes()), describe(s.modes_before()));
}

// tessal | head -3: once the reader had gone the program still waited for a line, and ate
// it before it noticed. Now it ends at once, as at a write to the closed pipe: killed by
// SIGPIPE, or with status 1 when SIGPIPE is ignored; the terminal given back either way.
TEST(OneEnd, ReaderOfTheOutputGoneEndsTheProgramWithoutTakingTheNextLine) {
  struct Case {
    const char* name;
    bool ignore_sigpipe;
  };
  for (const Case& c : {Case{"SIGPIPE at its default", false}, Case{"SIGPIPE ignored", true}}) {
    SCOPED_TRACE(c.name);
    Pipe out;
    PtyScreen::Options options;
    options.ignore_sigpipe = c.ignore_sigpipe;
    options.in_child = [&] { give(out, out.write, 1); };
    PtyScreen s(options);
    out.close_write();
    std::string got;
    ASSERT_TRUE(wait_for_prompt_in(s, out.read, got)) << got;
    out.close_read();  // head has read its three lines and gone
    const auto status = s.wait_exit();  // nothing typed
    ASSERT_TRUE(status) << "the program still waits for a line";
    if (c.ignore_sigpipe)
      EXPECT_TRUE(exited(*status, 1)) << "wait status " << *status;
    else
      EXPECT_TRUE(killed(*status, SIGPIPE)) << "wait status " << *status;
    EXPECT_EQ(describe(s.modes()), describe(s.modes_before()));
  }
}

// ---- keys ----

// tessal, Enter, 21, Enter pasted at once: raw mode used to be entered with TCSAFLUSH, which
// threw the 21 away. The keys arrive here while the terminal is still in its own modes (the
// program starts late), so the terminal's line discipline has made Enter an LF.
TEST(OneEnd, KeysTypedBeforeTheStartAreKept) {
  PtyScreen::Options options;
  options.in_child = [] { usleep(300'000); };
  PtyScreen s(options);
  s.type("21\r");
  ASSERT_TRUE(s.wait_for_row(8, "CULC ? (Y/N) ?")) << s.dump();
  EXPECT_EQ(s.row(4), "D=? 21");
  s.type("\x03");  // the break, then the key prompt
  ASSERT_TRUE(s.wait_for_text(key_prompt)) << s.dump();
  const auto status = s.press_until_exit("k");
  ASSERT_TRUE(status);
  EXPECT_EQ(describe(s.modes()), describe(s.modes_before()));
}

// With 12 345 typed, Alt-b used to leave "b" (ESC erased the line, then the letter came),
// Alt-f "f", and Alt-Backspace nothing.
TEST(OneEnd, AltKeysMoveByWordsOrOnlyBeep) {
  PtyScreen s;
  wait_for_first_prompt(s);
  s.type("12 345");
  ASSERT_TRUE(s.wait_for_row(4, "D=? 12 345") && s.wait_for_cursor({4, 11})) << s.dump();
  struct Step {
    const char* name;
    std::function<void()> press;
    Pos cursor;
    bool beeps;
  };
  const Step steps[] = {
      {"Alt-b: to the start of 345", [&] { s.unichar('b', VTERM_MOD_ALT); }, {4, 8}, false},
      {"Alt-b: to the start of 12", [&] { s.unichar('b', VTERM_MOD_ALT); }, {4, 5}, false},
      {"Alt-f: to the start of 345", [&] { s.unichar('f', VTERM_MOD_ALT); }, {4, 8}, false},
      {"Alt-Backspace beeps", [&] { s.key(VTERM_KEY_BACKSPACE, VTERM_MOD_ALT); }, {4, 8}, true},
      {"Alt-x beeps", [&] { s.unichar('x', VTERM_MOD_ALT); }, {4, 8}, true},
      // as xterm sends it (libvterm sends Alt only with ASCII)
      {"Alt with a full-width digit beeps", [&] { s.type("\x1b\xef\xbc\x91"); }, {4, 8}, true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    ASSERT_TRUE(s.wait_for_idle());  // else a slow program reads this key with the one before
    const int bells = s.bells();
    step.press();
    if (step.beeps) {
      ASSERT_TRUE(s.wait_until([&] { return s.bells() > bells; })) << s.dump();
    }
    ASSERT_TRUE(s.wait_for_cursor(step.cursor)) << s.dump();
    EXPECT_EQ(s.row(4), "D=? 12 345");
  }
  s.key(VTERM_KEY_ESCAPE);  // alone, it still erases
  ASSERT_TRUE(s.wait_for_row(4, "D=?") && s.wait_for_cursor({4, 5})) << "ESC alone\n" << s.dump();
}

// Alt-Enter (ESC CR) used to erase the typed line, accept the empty line and end the program;
// Alt-Tab erased and put blanks, ESC ^H erased, Alt-Ctrl-C erased and then broke; Alt-[ and
// Alt-O gave no beep. Each beeps now and the line stays; Alt-Ctrl-C breaks with the line kept.
TEST(OneEnd, AltWithAControlKeyBeepsAndTheTypedLineStays) {
  PtyScreen s;
  wait_for_first_prompt(s);
  s.type("12 345");
  ASSERT_TRUE(s.wait_for_row(4, "D=? 12 345") && s.wait_for_cursor({4, 11})) << s.dump();
  struct Step {
    const char* name;
    std::function<void()> press;
  };
  const Step steps[] = {
      {"Alt-Enter", [&] { s.key(VTERM_KEY_ENTER, VTERM_MOD_ALT); }},
      {"Alt-Tab", [&] { s.key(VTERM_KEY_TAB, VTERM_MOD_ALT); }},
      {"Alt-Backspace where Backspace sends ^H", [&] { s.type("\x1b\x08"); }},
      {"Alt-[", [&] { s.unichar('[', VTERM_MOD_ALT); }},
      {"Alt-O", [&] { s.unichar('O', VTERM_MOD_ALT); }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    ASSERT_TRUE(s.wait_for_idle());
    const int bells = s.bells();
    step.press();
    ASSERT_TRUE(s.wait_until([&] { return s.bells() > bells; })) << s.dump();
    ASSERT_TRUE(s.wait_for_idle());
    EXPECT_EQ(s.row(4), "D=? 12 345") << s.dump();
    EXPECT_EQ(s.cursor(), (Pos{4, 11})) << s.dump();
  }
  s.type("\x1b\x03");  // Alt-Ctrl-C
  ASSERT_TRUE(s.wait_for_row(4, "D=? 12 345*Break*") && s.wait_for_text(key_prompt)) << s.dump();
  const auto status = s.press_until_exit("k");
  ASSERT_TRUE(status);
  EXPECT_TRUE(exited(*status, 0)) << *status;
}

// A key's sequence split by a slow link: ESC first, the rest 80 ms later. The wait for the
// rest used to be 50 ms, so the line was erased and "[D" entered; 80 ms stays clear of both
// that and the 150 ms wait now, by more than a busy machine's scheduling delay.
TEST(OneEnd, SequenceSplitByASlowLinkIsStillOneKey) {
  struct Case {
    const char* name;
    std::string first, rest;
    Pos cursor;
  };
  const Case cases[] = {
      {"cursor left split after ESC", "\x1b", "[D", {4, 6}},
      {"cursor left split after ESC [", "\x1b[", "D", {4, 6}},
      {"Home split inside its parameter", "\x1b[1", "~", {4, 5}},
      {"Alt-b split after ESC", "\x1b", "b", {4, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtyScreen s;
    wait_for_first_prompt(s);
    s.type("12");
    ASSERT_TRUE(s.wait_for_cursor({4, 7})) << s.dump();
    s.type(c.first);
    std::this_thread::sleep_for(80ms);  // the slow link, not a wait for the program
    s.type(c.rest);
    ASSERT_TRUE(s.wait_for_cursor(c.cursor)) << s.dump();
    EXPECT_EQ(s.row(4), "D=? 12");
  }
}

// ---- another codeset ----

std::string to_codeset(const std::string& utf8, const char* codeset) {
  const iconv_t cd = iconv_open(codeset, "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return "";
  std::string in = utf8, out(utf8.size() * 4, '\0');
  char* ip = in.data();
  char* op = out.data();
  std::size_t il = in.size(), ol = out.size();
  iconv(cd, &ip, &il, &op, &ol);
  iconv_close(cd);
  out.resize(out.size() - ol);
  return out;
}

// A locale built for the test, in a directory of its own (no root needed).
class TempLocale {
 public:
  TempLocale(const char* input, const char* charmap, const std::string& name) {
    char dir[] = "/tmp/tessal-locale-XXXXXX";
    if (!mkdtemp(dir)) return;
    dir_ = dir;
    const std::string command = "localedef -i " + std::string(input) + " -f " + charmap + " " + dir_ + "/" +
                                name + " >/dev/null 2>&1";
    built_ = std::system(command.c_str()) == 0 || std::ifstream(dir_ + "/" + name + "/LC_CTYPE").good();
  }
  ~TempLocale() {
    if (!dir_.empty()) std::system(("rm -rf " + dir_).c_str());
  }
  bool built() const { return built_; }
  const std::string& dir() const { return dir_; }

 private:
  std::string dir_;
  bool built_ = false;
};

// Under ja_JP.eucJP the messages used to go out as UTF-8 bytes, and typed EUC-JP characters
// were refused.
TEST(OneEnd, EucJpLocaleGetsEucJpAndItsTypedCharactersCount) {
  if (std::system("command -v localedef >/dev/null 2>&1") != 0) GTEST_SKIP() << "localedef is missing";
  TempLocale locale("ja_JP", "EUC-JP", "ja_JP.eucJP");
  ASSERT_TRUE(locale.built()) << "localedef could not build ja_JP.eucJP in " << locale.dir();
  PtyScreen::Options options;
  options.in_child = [&] {
    setenv("LOCPATH", locale.dir().c_str(), 1);
    setenv("LC_ALL", "ja_JP.eucJP", 1);
  };
  PtyScreen s(options);
  ASSERT_TRUE(s.wait_for_row(4, "D=?")) << s.dump();
  s.type("1x\r");
  const std::string retry_euc = to_codeset(retry, "EUC-JP");
  ASSERT_FALSE(retry_euc.empty());
  ASSERT_TRUE(s.wait_until([&] { return s.output().find(retry_euc) != std::string::npos; }))
      << "no refusal in EUC-JP";
  EXPECT_EQ(s.output().find(retry), std::string::npos) << "the refusal went out as UTF-8";
  // Full-width 1 and 2 typed in EUC-JP: each shown as typed, and read as 12.
  const std::string one = to_codeset("１", "EUC-JP"), two = to_codeset("２", "EUC-JP");
  const std::size_t before = s.output().size();
  s.type(one + two);
  ASSERT_TRUE(s.wait_until([&] {
    const std::size_t at = s.output().find(one, before);
    return at != std::string::npos && s.output().find(two, at) != std::string::npos;
  })) << "not echoed";
  s.type("\r");
  ASSERT_TRUE(s.wait_for_text("CULC ? (Y/N) ?")) << s.dump();
  s.signal(SIGTERM);
  ASSERT_TRUE(s.wait_exit());
  EXPECT_EQ(describe(s.modes()), describe(s.modes_before()));
}

// ---- signals ----

// The program is inside write(): the terminal has stopped taking its output.
bool blocked_in_write(pid_t pid) {
  std::ifstream syscall("/proc/" + std::to_string(pid) + "/syscall");
  std::string number;
  return syscall >> number && number == "1";
}

// A terminal that stops reading (a frozen emulator, a stalled link): the handler's restore
// used to wait forever in a write, so SIGTERM, SIGHUP and SIGINT could not end the program.
TEST(OneEnd, TerminalThatStopsReadingStillLetsASignalEndTheProgram) {
  for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(strsignal(sig));
    PtyScreen s;
    wait_for_first_prompt(s);
    s.type(std::string(200, '7'));
    ASSERT_TRUE(s.wait_for_row(6, std::string(44, '7'))) << s.dump();
    // From here on nothing is read from the terminal. Each insertion and deletion at the start
    // of the line redraws the whole line, until the terminal's buffer is full.
    s.type("\x0b\x12");  // Ctrl-K: the start of the line; Ctrl-R: insert mode
    std::string keys;
    for (int i = 0; i < 600; ++i) keys += "x\x08";
    s.type(keys);
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (!blocked_in_write(s.pid()) && std::chrono::steady_clock::now() < until) usleep(10'000);
    ASSERT_TRUE(blocked_in_write(s.pid())) << "the terminal never filled up";
    s.signal(sig);
    const auto end_by = std::chrono::steady_clock::now() + 5s;
    while (!s.ended() && std::chrono::steady_clock::now() < end_by) usleep(10'000);
    ASSERT_TRUE(s.ended()) << "the signal could not end the program";
    EXPECT_EQ(describe(s.modes()), describe(s.modes_before()));
  }
}

// SIGTERM the moment raw mode is entered (raised by a preloaded tcsetattr): the handlers used
// to be installed only after raw mode, so the signal's default action left the terminal raw.
TEST(OneEnd, SignalAtTheStartLeavesNoRawTerminal) {
  PtyScreen::Options options;
  options.in_child = [] {
    setenv("LD_PRELOAD", TESSAL_SIGNAL_AT_RAW, 1);
    const char* asan = std::getenv("ASAN_OPTIONS");  // a sanitizer build takes a preload too
    setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":verify_asan_link_order=0").c_str(), 1);
  };
  PtyScreen s(options);
  const auto status = s.wait_exit();
  ASSERT_TRUE(status) << s.dump();
  EXPECT_TRUE(killed(*status, SIGTERM)) << "wait status " << *status;
  EXPECT_EQ(describe(s.modes()), describe(s.modes_before()));
}

// nohup tessal, or a caller that ignores SIGINT: the signal used to end the program anyway.
TEST(OneEnd, SignalIgnoredAtTheStartStaysIgnored) {
  for (int sig : {SIGHUP, SIGINT, SIGTERM}) {
    SCOPED_TRACE(strsignal(sig));
    PtyScreen::Options options;
    options.in_child = [sig] { ::signal(sig, SIG_IGN); };
    PtyScreen s(options);
    wait_for_first_prompt(s);
    s.signal(sig);
    s.type("7");  // read after the signal came: the program is still there
    ASSERT_TRUE(s.wait_for_row(4, "D=? 7")) << s.dump();
    s.type("\x15" "0\r");
    const auto status = s.wait_exit();
    ASSERT_TRUE(status);
    EXPECT_TRUE(exited(*status, 0)) << "wait status " << *status;
    EXPECT_EQ(describe(s.modes()), describe(s.modes_before()));
  }
}

}  // namespace
}  // namespace tessal::testing
