// A terminal that has stopped taking the program's output (a paused reader, or Ctrl-S with the
// keys from a pipe): a continue or a stop signal that comes then must not leave the ending
// signals shut out. Each case fills the terminal until the program waits in write(), sends
// SIGCONT or SIGTSTP, waits until the program has taken it, then sends an ending signal, and
// the program must end by it without the terminal ever being read again.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "pty_screen.h"

namespace tessal::testing {
namespace {

// The system call the program is in ("1" for write), "" when /proc has no answer.
std::string syscall_of(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
  std::string number;
  in >> number;
  return number;
}

// Whether sig is still waiting to be taken by the program (pending for its thread or process).
bool pending(pid_t pid, int sig) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  const unsigned long long bit = 1ull << (sig - 1);
  while (std::getline(in, line)) {
    if (line.rfind("SigPnd:", 0) != 0 && line.rfind("ShdPnd:", 0) != 0) continue;
    if (std::stoull(line.substr(line.find(':') + 1), nullptr, 16) & bit) return true;
  }
  return false;
}

bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = deadline) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

struct Pipe {
  int read = -1;
  int write = -1;
  Pipe() {
    int fds[2];
    if (pipe(fds) == 0) read = fds[0], write = fds[1];
  }
  ~Pipe() {
    for (int fd : {read, write})
      if (fd >= 0) close(fd);
  }
};

// Keys from the terminal: a long line, then insertions and deletions at its start, each of
// which redraws the whole line, until the terminal's buffer is full (the harness reads no
// more from here on).
void fill_by_redraws(PtyScreen& s) {
  wait_for_first_prompt(s);
  s.type(std::string(200, '7'));
  ASSERT_TRUE(s.wait_for_row(6, std::string(44, '7'))) << s.dump();
  s.type("\x0b\x12");  // Ctrl-K: the start of the line; Ctrl-R: insert mode
  std::string keys;
  for (int i = 0; i < 600; ++i) keys += "x\x08";
  s.type(keys);
}

struct Case {
  const char* name;
  bool keys_from_pipe;  // else from the terminal
  int first;            // SIGCONT or SIGTSTP, while the program waits in write()
  int ending;
};

TEST(StalledTerminal, ContinueOrStopSignalThenAnEndingSignalEndsTheProgram) {
  const Case cases[] = {
      {"paused reader, SIGCONT, SIGTERM", false, SIGCONT, SIGTERM},
      {"paused reader, SIGCONT, SIGHUP", false, SIGCONT, SIGHUP},
      {"paused reader, SIGTSTP, SIGTERM", false, SIGTSTP, SIGTERM},
      {"Ctrl-S, keys from a pipe, SIGCONT, SIGTERM", true, SIGCONT, SIGTERM},
      {"Ctrl-S, keys from a pipe, SIGTSTP, SIGINT", true, SIGTSTP, SIGINT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pipe keys;
    PtyScreen::Options options;
    if (c.keys_from_pipe)
      options.in_child = [&] {
        dup2(keys.read, 0);
        close(keys.read);
        close(keys.write);
      };
    PtyScreen s(options);
    if (c.keys_from_pipe) {
      ASSERT_TRUE(s.wait_for_row(4, "D=?")) << s.dump();
      s.type("\x13");  // Ctrl-S: the terminal's flow control holds all output from here on
      // The terminal takes the Ctrl-S in a while of its own: until then a D and a no go to the
      // program (a report, the screen cleared, the banner), and again, until a write waits.
      const auto waits_in_write = [&] {
        if (syscall_of(s.pid()) == "1") return true;
        [[maybe_unused]] const ssize_t n = write(keys.write, "21\rn\r", 5);
        return false;
      };
      ASSERT_TRUE(eventually(waits_in_write)) << "the terminal never stopped";
    } else {
      ASSERT_NO_FATAL_FAILURE(fill_by_redraws(s));
      ASSERT_TRUE(eventually([&] { return syscall_of(s.pid()) == "1"; })) << "the terminal never filled up";
    }

    s.signal(c.first);
    ASSERT_TRUE(eventually([&] { return !pending(s.pid(), c.first); })) << "the program never took the signal";
    s.signal(c.ending);
    const bool ended = eventually([&] { return s.ended(); }, 5s);
    EXPECT_TRUE(ended) << strsignal(c.ending) << " could not end the program";
    if (!ended) continue;
    const auto status = s.wait_exit(0ms);
    ASSERT_TRUE(status);
    EXPECT_TRUE(killed(*status, c.ending)) << "wait status " << *status;
    EXPECT_EQ(describe(s.modes()), describe(s.modes_before()));
  }
}

}  // namespace
}  // namespace tessal::testing
