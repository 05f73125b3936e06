// Running the program for the tests: the real binary with its input from a file (or closed)
// and its output to a pipe, a full device or a pipe nobody reads. The program's fixed texts
// that transcripts are built from are program_messages.h's.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/program_messages.h"

namespace tessal {

// ---- the real binary ----

struct Ended {
  std::string out;
  std::string err;
  int status = -1;  // the exit status, or -1 when killed
  int signal = 0;   // the signal that ended it, or 0
};

// Where standard output goes: a pipe the test reads, /dev/full, a pipe closed before the
// program writes (SIGPIPE at its default as from a shell, or inherited ignored), or a
// non-blocking pipe that the test starts reading only once it is full.
enum class Output { pipe, dev_full, closed_pipe, closed_pipe_sigpipe_ignored, nonblocking_pipe_read_late };

// Reads what the program writes on out_fd and err_fd (either -1: not read) until both end,
// then waits for it. One that is still running after limit_ms is killed (SIGKILL), and
// `hung` is set.
inline Ended read_until_end(pid_t pid, int out_fd, int err_fd, int limit_ms = 120000, bool* hung = nullptr) {
  Ended e;
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  std::string* into[2] = {&e.out, &e.err};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
  for (int open_fds = (out_fd >= 0) + (err_fd >= 0); open_fds > 0;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || poll(fds, 2, static_cast<int>(left.count())) <= 0) {
      if (hung) *hung = true;
      kill(pid, SIGKILL);
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buf[65536];
      const ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        into[i]->append(buf, static_cast<std::size_t>(n));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_fds;
      }
    }
  }
  for (pollfd& f : fds)
    if (f.fd >= 0) close(f.fd);
  int w = 0;
  waitpid(pid, &w, 0);
  if (WIFEXITED(w)) e.status = WEXITSTATUS(w);
  if (WIFSIGNALED(w)) e.signal = WTERMSIG(w);
  return e;
}

// Runs the program with standard input from `stdin_fd` (-1: closed) and the arguments `args`,
// and reads what it writes.
inline Ended run_program(const char* path, int stdin_fd, Output output = Output::pipe,
                         const std::vector<std::string>& args = {}) {
  int out[2], err[2];
  EXPECT_EQ(pipe(out), 0);
  EXPECT_EQ(pipe(err), 0);
  if (output == Output::nonblocking_pipe_read_late) fcntl(out[1], F_SETFL, O_NONBLOCK);
  std::vector<char*> argv{const_cast<char*>(path)};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    if (stdin_fd >= 0) dup2(stdin_fd, 0); else close(0);
    if (output == Output::dev_full) dup2(open("/dev/full", O_WRONLY), 1);
    else dup2(out[1], 1);
    dup2(err[1], 2);
    close(out[0]), close(out[1]), close(err[0]), close(err[1]);
    signal(SIGPIPE, output == Output::closed_pipe_sigpipe_ignored ? SIG_IGN : SIG_DFL);
    execv(path, argv.data());
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  if (output == Output::nonblocking_pipe_read_late) {
    // Late: only once the pipe is full and the program waits in poll() for it to take more
    // (its input is a file, so nothing else makes it wait), or once it has ended.
    const std::string syscall_file = "/proc/" + std::to_string(pid) + "/syscall";
    for (int i = 0; i < 3000; ++i) {
      int held = 0;
      siginfo_t info{};
      std::string number;
      if (ioctl(out[0], FIONREAD, &held) == 0 && held >= 4096 && std::ifstream(syscall_file) >> number &&
          (number == "7" || number == "271"))  // poll, ppoll
        break;
      if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid) break;
      usleep(10'000);
    }
  }
  const bool closed = output == Output::closed_pipe || output == Output::closed_pipe_sigpipe_ignored;
  if (closed) close(out[0]), out[0] = -1;
  return read_until_end(pid, out[0], err[0]);
}

// The same with the program under test, TESSAL_BINARY.
inline Ended run_binary(int stdin_fd, Output output = Output::pipe, const std::vector<std::string>& args = {}) {
  return run_program(TESSAL_BINARY, stdin_fd, output, args);
}

inline int file_with(const std::string& bytes) {
  char path[] = "/tmp/tessal-hostile-XXXXXX";
  const int fd = mkstemp(path);
  EXPECT_GE(fd, 0);
  unlink(path);
  EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  lseek(fd, 0, SEEK_SET);
  return fd;
}

inline Ended run_binary(const std::string& input, Output output = Output::pipe) {
  const int fd = file_with(input);
  Ended e = run_binary(fd, output);
  close(fd);
  return e;
}

// The date and time lines (9999-99-99 and 99:99:99 between line ends), which two runs read
// from the clock at different moments, each put as its mask. A walk over the lines: the
// outputs run to megabytes, too long for std::regex.
inline std::string clock_masked(std::string out, std::string_view date_mask = "9999-99-99",
                                std::string_view time_mask = "99:99:99") {
  const auto shaped = [&](std::size_t at, std::string_view shape) {
    if (at + shape.size() + 2 > out.size() || out.compare(at + shape.size(), 2, "\r\n") != 0) return false;
    for (std::size_t i = 0; i < shape.size(); ++i)
      if (shape[i] == '9' ? !std::isdigit(static_cast<unsigned char>(out[at + i])) : out[at + i] != shape[i])
        return false;
    return true;
  };
  for (std::size_t at = 0; at < out.size();) {
    if (shaped(at, "9999-99-99")) out.replace(at, 10, date_mask);
    else if (shaped(at, "99:99:99")) out.replace(at, 8, time_mask);
    const std::size_t end = out.find("\r\n", at);
    if (end == std::string::npos) break;
    at = end + 2;
  }
  return out;
}

}  // namespace tessal
