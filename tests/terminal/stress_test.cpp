// Ends of the program at a terminal under stress: a signal in the middle of a long count or
// of typing, the terminal going away under the program, standard output a pipe nobody reads.
// Every one ends without a crash (no crash signal, no core, no sanitizer report), and where a
// terminal remains its modes are those it had before the program started.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>

#include "pty_screen.h"

namespace tessal::testing {
namespace {

// A crash: a signal of a fault (a sanitizer report ends in SIGABRT) or a core dump.
std::string crash_in(int status) {
  if (!WIFSIGNALED(status)) return "";
  const int sig = WTERMSIG(status);
  if (WCOREDUMP(status)) return "a core dump";
  for (int bad : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGSYS, SIGTRAP})
    if (sig == bad) return std::string("killed by ") + strsignal(sig);
  return "";
}

bool killed_by(int status, int sig) { return WIFSIGNALED(status) && WTERMSIG(status) == sig; }

// ---- signals through the screen harness ----

const std::string max_d = "9007199254740991";  // 2^53 - 1, the longest count there is

void wait_for_first_prompt(PtyScreen& s) {
  ASSERT_TRUE(s.wait_for_row(4, "D=?") && s.wait_for_cursor_shown({4, 5})) << s.dump();
}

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
    EXPECT_TRUE(killed_by(*status, SIGTERM)) << "wait status " << *status;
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
    EXPECT_TRUE(killed_by(*status, SIGHUP)) << "wait status " << *status;
    EXPECT_EQ(describe(s.modes()), describe(s.modes_before()));
  }
}

// ---- a bare pty, for ends the screen harness cannot make ----

// The program on the slave side of a pty, standard error to a pipe of its own (where a
// sanitizer would report), standard output to the pty or to a pipe.
class BarePty {
 public:
  struct Options {
    bool controlling = true;        // the pty is the program's controlling terminal
    bool stdout_pipe = false;       // standard output a pipe, closed before the program writes
    bool ignore_sigpipe = false;    // the program inherits SIGPIPE ignored
  };

  explicit BarePty(const Options& options) {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) throw std::runtime_error("openpty failed");
    tcgetattr(slave_, &before_);
    int err[2], out[2] = {-1, -1};
    if (pipe(err) != 0 || (options.stdout_pipe && pipe(out) != 0)) throw std::runtime_error("pipe failed");
    child_ = fork();
    if (child_ < 0) throw std::runtime_error("fork failed");
    if (child_ == 0) {
      if (options.controlling) {
        setsid();
        ioctl(slave_, TIOCSCTTY, 0);
      }
      dup2(slave_, 0);
      dup2(options.stdout_pipe ? out[1] : slave_, 1);
      dup2(err[1], 2);
      for (int fd : {master_, slave_, err[0], err[1], out[0], out[1]})
        if (fd > 2) close(fd);
      signal(SIGPIPE, options.ignore_sigpipe ? SIG_IGN : SIG_DFL);
      setenv("LANG", "C.UTF-8", 1);
      setenv("TERM", "xterm", 1);
      execl(TESSAL_BINARY, TESSAL_BINARY, static_cast<char*>(nullptr));
      _exit(127);
    }
    close(err[1]);
    err_ = err[0];
    fcntl(err_, F_SETFL, O_NONBLOCK);
    if (options.stdout_pipe) {
      close(out[1]);
      close(out[0]);  // nobody reads: the first write meets a closed pipe
    }
  }

  ~BarePty() {
    if (!status_) {
      kill(child_, SIGKILL);
      waitpid(child_, nullptr, 0);
    }
    for (int fd : {master_, slave_, err_})
      if (fd >= 0) close(fd);
  }

  void type(const std::string& bytes) {
    EXPECT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  // Reads the screen's bytes until `text` has come; false at the deadline.
  bool wait_for(const std::string& text) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (screen_.find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > end) return false;
      pump(50);
    }
    return true;
  }

  // The terminal goes away: its master side is closed.
  void close_terminal() {
    close(master_);
    master_ = -1;
  }

  bool ended() {
    int status = 0;
    if (!status_ && waitpid(child_, &status, WNOHANG) == child_) status_ = status;
    return status_.has_value();
  }

  std::optional<int> wait_exit() {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!ended()) {
      if (std::chrono::steady_clock::now() > end) return std::nullopt;
      if (!pump(20)) usleep(20000);
    }
    return status_;
  }

  // What the program wrote on standard error.
  std::string errors() {
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = read(err_, buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
    return out;
  }

  std::optional<termios> modes() const {
    termios t{};
    if (tcgetattr(slave_, &t) != 0) return std::nullopt;
    return t;
  }
  const termios& modes_before() const { return before_; }

 private:
  bool pump(int wait_ms) {
    if (master_ < 0) return false;
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, wait_ms) <= 0) return false;
    char buf[4096];
    const ssize_t n = read(master_, buf, sizeof buf);
    if (n <= 0) return false;
    screen_.append(buf, static_cast<std::size_t>(n));
    return true;
  }

  int master_ = -1;
  int slave_ = -1;
  int err_ = -1;
  pid_t child_ = -1;
  std::optional<int> status_;
  termios before_{};
  std::string screen_;
};

void expect_clean_end(BarePty& p, const std::optional<int>& status) {
  ASSERT_TRUE(status) << "the program did not end";
  EXPECT_EQ(crash_in(*status), "") << "wait status " << *status;
  const std::string errors = p.errors();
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
    BarePty p({.controlling = c.controlling});
    ASSERT_TRUE(p.wait_for("D=? "));
    if (c.during_count) {
      p.type(max_d + "\r");
      ASSERT_TRUE(p.wait_for("CULC ? (Y/N) ? "));
      p.type("Y\r");
      ASSERT_TRUE(p.wait_for("=< KB =<"));
    } else {
      p.type("12");
    }
    p.close_terminal();
    expect_clean_end(p, p.wait_exit());
  }
}

// Keys from the terminal, the dialogue written to a pipe that nobody reads. With SIGPIPE as
// it comes from a shell the first write ends the program by SIGPIPE; with SIGPIPE ignored the
// writes fail and the dialogue goes on to its end. Either way the terminal gets its modes back.
TEST(Stress, StandardOutputAClosedPipeRestoresTheTerminal) {
  struct Case {
    const char* name;
    bool ignore_sigpipe;
  };
  const Case cases[] = {{"SIGPIPE as from a shell", false}, {"SIGPIPE ignored", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BarePty p({.stdout_pipe = true, .ignore_sigpipe = c.ignore_sigpipe});
    // Nothing shows on the terminal; the keys are read once raw mode is on.
    const auto raw = [&] {
      const auto m = p.modes();
      return m && (m->c_lflag & ICANON) == 0;
    };
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!raw() && !p.ended() && std::chrono::steady_clock::now() < end) usleep(10000);
    p.type("21\r");
    usleep(100000);
    p.type("n\r0\r");
    const auto status = p.wait_exit();
    expect_clean_end(p, status);
    if (!status) continue;
    if (!c.ignore_sigpipe) {
      EXPECT_TRUE(WIFEXITED(*status) || killed_by(*status, SIGPIPE)) << "wait status " << *status;
    }
    const auto modes = p.modes();
    ASSERT_TRUE(modes);
    EXPECT_EQ(describe(*modes), describe(p.modes_before()));
  }
}

}  // namespace
}  // namespace tessal::testing
