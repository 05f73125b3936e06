// The command line (--help, --version, anything else refused) and a standard output that is
// a non-blocking pipe: the real binary, run as a shell would run it.
#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/program_run.h"

namespace tessal {
namespace {

int closed_input = -1;

// tessal --help used to clear the screen and start the dialogue.
TEST(Arguments, HelpAndVersionGoToStandardOutputWithStatusZero) {
  const Ended help = run_binary(closed_input, Output::pipe, {"--help"});
  EXPECT_EQ(help.status, 0) << help.err;
  EXPECT_EQ(help.err, "");
  EXPECT_EQ(help.out.rfind("Usage: tessal", 0), 0u) << help.out;
  for (const char* part : {"fundamental", "Alt-b", "Ctrl-C", "Esc, Ctrl-U", "man tessal"})
    EXPECT_NE(help.out.find(part), std::string::npos) << "the usage names " << part << "\n" << help.out;
  EXPECT_EQ(help.out.find('\r'), std::string::npos) << "plain lines, no dialogue";

  const Ended version = run_binary(closed_input, Output::pipe, {"--version"});
  EXPECT_EQ(version.status, 0) << version.err;
  EXPECT_EQ(version.err, "");
  EXPECT_EQ(version.out.rfind("tessal ", 0), 0u) << version.out;
  EXPECT_EQ(version.out.find('\n'), version.out.size() - 1) << "one line: " << version.out;
}

// tessal --help >/dev/full used to end with status 1 and nothing on standard error, though
// the manual says the reason is written there.
TEST(Arguments, HelpOrVersionThatCannotBeWrittenSaysWhyOnStandardError) {
  struct Case {
    const char* name;
    Output output;
    int error;
  };
  const Case cases[] = {{"a full device", Output::dev_full, ENOSPC},
                        {"a closed pipe, SIGPIPE ignored", Output::closed_pipe_sigpipe_ignored, EPIPE}};
  for (const Case& c : cases) {
    for (const char* arg : {"--help", "--version"}) {
      SCOPED_TRACE(std::string(c.name) + ", " + arg);
      const Ended e = run_binary(closed_input, c.output, {arg});
      EXPECT_EQ(e.status, 1);
      EXPECT_EQ(e.err, "tessal: writing the output: " + std::string(std::strerror(c.error)) + "\n");
    }
  }
}

TEST(Arguments, AnyOtherArgumentIsAOneLineErrorWithStatusTwo) {
  const std::vector<std::vector<std::string>> cases = {
      {"-h"}, {"21"}, {"--helpx"}, {""}, {"--help", "extra"}, {"--version", "--help"}};
  for (const auto& args : cases) {
    std::string name;
    for (const std::string& a : args) name += "'" + a + "' ";
    const Ended e = run_binary(closed_input, Output::pipe, args);
    EXPECT_EQ(e.status, 2) << name;
    EXPECT_EQ(e.out, "") << name << "nothing on standard output";
    EXPECT_EQ(e.err.rfind("tessal: ", 0), 0u) << name << e.err;
    EXPECT_EQ(e.err.find('\n'), e.err.size() - 1) << name << "one line: " << e.err;
  }
}

// Standard output a non-blocking pipe whose reader starts late: the program used to end with
// status 1 and "Input/output error" after 64 KB. Now it waits until the pipe takes more, and
// writes exactly what it writes to an ordinary pipe.
TEST(NonBlockingOutput, FullPipeIsWaitedForNotAFailure) {
  std::string input;
  for (int i = 0; i < 1000; ++i) input += "21\rY\r";  // about 170 KB of dialogue
  input += "0\r";
  const Ended ordinary = run_binary(input);
  ASSERT_EQ(ordinary.status, 0) << ordinary.err;
  ASSERT_GT(ordinary.out.size(), 2u * 65536) << "not enough output to fill the pipe twice";
  const int fd = file_with(input);
  const Ended late = run_binary(fd, Output::nonblocking_pipe_read_late);
  close(fd);
  EXPECT_EQ(late.status, 0) << late.err;
  EXPECT_EQ(late.err, "");
  EXPECT_EQ(late.out.size(), ordinary.out.size());
  EXPECT_TRUE(clock_masked(late.out) == clock_masked(ordinary.out)) << "the output differs";
}

// Standard input a non-blocking pipe whose writer is still there but has written nothing yet:
// the first empty read (EAGAIN) used to be taken for the end of input, fault 62 with status 1.
// Now the program waits for input; only the writer's going away ends it.
TEST(NonBlockingInput, EmptyPipeIsWaitedForNotTheEndOfInput) {
  int keys[2];
  ASSERT_EQ(pipe2(keys, O_CLOEXEC), 0);
  ASSERT_EQ(fcntl(keys[0], F_SETFL, O_NONBLOCK), 0);
  std::thread writer([&] {
    usleep(300'000);  // the program has long found the pipe empty
    const std::string_view line = "0\r";
    EXPECT_EQ(write(keys[1], line.data(), line.size()), static_cast<ssize_t>(line.size()));
    close(keys[1]);
  });
  const Ended e = run_binary(keys[0]);
  writer.join();
  close(keys[0]);
  EXPECT_EQ(e.status, 0) << e.err;
  EXPECT_EQ(e.out, banner + "D=? 0\r\n");
}

}  // namespace
}  // namespace tessal
