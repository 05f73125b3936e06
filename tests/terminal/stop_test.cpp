// A real stop, as a shell makes it: a session leader owns the pty, the program runs in a
// process group of its own in the foreground, and a stop signal really stops it (in the other
// screen tests the program's group is orphaned, where a stop signal stops nothing). While it
// is stopped the shell has the terminal, and the terminal must have its own modes then.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace tessal::testing {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* cursor_shown = "\x1b[?25h";

// What the session leader tells the test: the program's pid, then at the program's stop the
// slave's modes while it is stopped, then the program's wait status at its end.
struct LeaderReport {
  pid_t program = -1;
  termios stopped{};
  int status = -1;
};

bool read_exactly(int fd, void* data, std::size_t size, int limit_ms) {
  auto* p = static_cast<char*>(data);
  const auto end = Clock::now() + std::chrono::milliseconds(limit_ms);
  while (size > 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    pollfd pfd{fd, POLLIN, 0};
    if (left <= 0 || poll(&pfd, 1, static_cast<int>(left)) <= 0) return false;
    const ssize_t n = read(fd, p, size);
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// The leader's side, in the forked child: the pty becomes its controlling terminal, the
// program a foreground job of its own; every stop is reported with the modes and followed by
// a SIGCONT once the test says so. Only async-signal-safe calls after the fork.
[[noreturn]] void lead_session(int slave, int report, int go_on, bool keys_from_pipe) {
  setsid();
  ioctl(slave, TIOCSCTTY, 0);
  int keys[2];
  if (pipe(keys) != 0) _exit(120);
  const pid_t program = fork();
  if (program == 0) {
    setpgid(0, 0);
    signal(SIGTTOU, SIG_IGN);  // taking the foreground from the background
    tcsetpgrp(slave, getpid());
    signal(SIGTTOU, SIG_DFL);
    dup2(keys_from_pipe ? keys[0] : slave, 0);
    dup2(slave, 1);
    dup2(slave, 2);
    close(keys[0]);
    close(keys[1]);
    execl(TESSAL_BINARY, TESSAL_BINARY, static_cast<char*>(nullptr));
    _exit(127);
  }
  setpgid(program, program);
  close(keys[0]);  // keys[1] stays open: the pipe's reader waits, as under `sleep 20 | tessal`
  write(report, &program, sizeof program);
  for (;;) {
    int status = 0;
    if (waitpid(program, &status, WUNTRACED) != program) _exit(121);
    if (WIFSTOPPED(status)) {
      termios modes{};
      tcgetattr(slave, &modes);
      write(report, &modes, sizeof modes);
      char c;
      if (read(go_on, &c, 1) != 1) _exit(122);
      signal(SIGTTOU, SIG_IGN);
      tcsetpgrp(slave, program);
      kill(program, SIGCONT);
      continue;
    }
    write(report, &status, sizeof status);
    _exit(0);
  }
}

// Reads the program's screen until it holds `text`; false at the limit.
bool read_until(int master, std::string& seen, const std::string& text, int limit_ms) {
  const auto end = Clock::now() + std::chrono::milliseconds(limit_ms);
  while (seen.find(text) == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    pollfd pfd{master, POLLIN, 0};
    if (left <= 0 || poll(&pfd, 1, static_cast<int>(left)) <= 0) return false;
    char buf[4096];
    const ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) return false;
    seen.append(buf, static_cast<std::size_t>(n));
  }
  return true;
}

// Reads the program's screen until nothing more comes for quiet_ms.
void read_until_quiet(int master, std::string& seen, int quiet_ms) {
  char buf[4096];
  pollfd pfd{master, POLLIN, 0};
  for (ssize_t n; poll(&pfd, 1, quiet_ms) > 0 && (n = read(master, buf, sizeof buf)) > 0;)
    seen.append(buf, static_cast<std::size_t>(n));
}

// Keeps the program's output flowing while the test waits on the leader.
void drain(int master, std::string& seen) { read_until_quiet(master, seen, 0); }

struct StopCase {
  const char* name;
  bool keys_from_pipe;  // the keys from a pipe: the terminal's own Ctrl-Z stops the program
  friend void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }
};

class RealStop : public ::testing::TestWithParam<StopCase> {};

TEST_P(RealStop, WhileStoppedTheTerminalHasItsOwnModes) {
  const StopCase& c = GetParam();
  int master = -1;
  int slave = -1;
  winsize size{25, 80, 0, 0};
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
  termios before{};
  ASSERT_EQ(tcgetattr(slave, &before), 0);
  int report[2];
  int go_on[2];
  ASSERT_EQ(pipe(report), 0);
  ASSERT_EQ(pipe(go_on), 0);
  const pid_t leader = fork();
  ASSERT_GE(leader, 0);
  if (leader == 0) {
    close(master);
    close(report[0]);
    close(go_on[1]);
    lead_session(slave, report[1], go_on[0], c.keys_from_pipe);
  }
  close(report[1]);
  close(go_on[0]);

  LeaderReport got;
  ASSERT_TRUE(read_exactly(report[0], &got.program, sizeof got.program, 15000));
  std::string seen;
  // The prompt is drawn and the cursor shown: the program waits for a key.
  ASSERT_TRUE(read_until(master, seen, "D=", 15000) && read_until(master, seen, cursor_shown, 15000)) << seen;

  // Ctrl-Z where the terminal makes it a signal; else the stop a shell's `kill -TSTP` sends.
  if (c.keys_from_pipe)
    ASSERT_EQ(write(master, "\x1a", 1), 1);
  else
    ASSERT_EQ(kill(got.program, SIGTSTP), 0);
  bool stopped = false;
  for (int i = 0; i < 150 && !stopped; ++i) {
    drain(master, seen);
    stopped = read_exactly(report[0], &got.stopped, sizeof got.stopped, 100);
  }
  ASSERT_TRUE(stopped) << "the program never stopped";
  constexpr tcflag_t line_modes = ICANON | ECHO | ISIG;
  EXPECT_EQ(got.stopped.c_lflag & line_modes, before.c_lflag & line_modes);
  EXPECT_EQ(got.stopped.c_oflag & OPOST, before.c_oflag & OPOST);
  EXPECT_EQ(got.stopped.c_iflag & ICRNL, before.c_iflag & ICRNL);

  // Continued, it goes on and ends as ever. What it wrote before the stop is read first, so
  // that what comes after is the screen drawn again, in raw mode.
  read_until_quiet(master, seen, 200);
  seen.clear();
  ASSERT_EQ(write(go_on[1], "c", 1), 1);
  if (c.keys_from_pipe) {
    kill(got.program, SIGTERM);
  } else {
    ASSERT_TRUE(read_until(master, seen, cursor_shown, 15000)) << seen;  // the screen drawn again
    ASSERT_EQ(write(master, "0\r", 2), 2);
  }
  bool ended = false;
  for (int i = 0; i < 150 && !ended; ++i) {
    drain(master, seen);
    ended = read_exactly(report[0], &got.status, sizeof got.status, 100);
  }
  ASSERT_TRUE(ended) << seen;
  if (c.keys_from_pipe)
    EXPECT_TRUE(WIFSIGNALED(got.status) && WTERMSIG(got.status) == SIGTERM) << got.status;
  else
    EXPECT_TRUE(WIFEXITED(got.status) && WEXITSTATUS(got.status) == 0) << got.status;
  waitpid(leader, nullptr, 0);
  close(master);
  close(slave);
  close(report[0]);
  close(go_on[1]);
}

INSTANTIATE_TEST_SUITE_P(Keys, RealStop,
                         ::testing::Values(StopCase{"FromTheTerminal", false}, StopCase{"FromAPipe", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tessal::testing
