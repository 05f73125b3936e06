// The table mode: its command line, the real binary's output against PARI/GP, a full device,
// a signal in the middle, the progress line on a terminal, and the loop itself with ends in
// memory (a failing write, a stop, a --verify that finds a difference).
#include <gtest/gtest.h>
#include <pty.h>
#include <sched.h>

#include <charconv>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "dialogue/command_line.h"
#include "command/table_mode.h"
#include "forms/count/cpus.h"
#include "forms/fast_count.h"
#include "tests/class_numbers.h"
#include "tests/program_run.h"

namespace tessal {
namespace {

using u64 = std::uint64_t;

// Reads the listed rows back in the table's own output format: blank lines and '#' comments are
// dropped, and each kept line gets back the line feed that getline takes off, so the result can be
// compared byte for byte with what the table writes.
std::string pari_lines() {
  std::ifstream in(TESSAL_DATA_DIR "/fundamental-1e5.tsv");
  std::string line, lines;
  while (std::getline(in, line))
    if (!line.empty() && line[0] != '#') lines += line + "\n";
  return lines;
}

// Whether out is whole lines "D<TAB>h", D increasing from at least `first`.
::testing::AssertionResult whole_rows(const std::string& out, u64 first) {
  // getline also hands out a last line that has no line feed, so a cut row has to be caught here.
  // Empty output passes, so a caller that needs rows must check for them itself.
  if (!out.empty() && out.back() != '\n') return ::testing::AssertionFailure() << "the last line is cut";
  std::istringstream in(out);
  std::string line;
  // Starting at 0 also refuses a row with D = 0, and since each D must be above the last one, a
  // repeated row fails too.
  u64 last = 0;
  for (int n = 1; std::getline(in, line); ++n) {
    const std::size_t tab = line.find('\t');
    u64 d = 0, h = 0;
    const char* end = line.data() + line.size();
    // The missing tab is tested first, as the pointers after it are built from its position. Each
    // number must end exactly at the tab or at the line's end, so stray characters fail. An empty
    // or overflowing field leaves its value at 0, which d <= last or h == 0 then refuses.
    if (tab == std::string::npos || std::from_chars(line.data(), line.data() + tab, d).ptr != line.data() + tab ||
        std::from_chars(line.data() + tab + 1, end, h).ptr != end || d < first || d <= last || h == 0)
      return ::testing::AssertionFailure() << "line " << n << " is not a row after D = " << last << ": " << line;
    last = d;
  }
  return ::testing::AssertionSuccess();
}

// ---- the command line ----

// What run_command_line makes of the arguments: the table's, or the status and the refusal.
struct Parsed {
  // Empty when the program is to go on: to the table if one is set, otherwise to the dialogue.
  std::optional<int> status;
  std::optional<TableArguments> table;
  std::string out, err;
};
Parsed parsed(const std::vector<std::string_view>& args) {
  std::vector<std::string> owned{"tessal"};
  for (const std::string_view a : args) owned.emplace_back(a);
  std::vector<const char*> argv;
  // The pointers are taken only once owned is complete: a later emplace_back could move the
  // strings and leave argv dangling. The copies also supply the terminating zero that a
  // string_view does not promise.
  for (const std::string& a : owned) argv.push_back(a.c_str());
  std::ostringstream out, err;
  Parsed p;
  p.status = run_command_line(static_cast<int>(argv.size()), argv.data(), "1.0", out, err, &p.table);
  p.out = out.str();
  p.err = err.str();
  return p;
}

TEST(TableArguments, NoBadArgumentStartsATable) {
  // Among the bounds, 9007199254740992 is 2^53, one past the largest D accepted, the longer number
  // does not fit 64 bits, and 1000001 is one past the largest --verify count.
  const std::vector<std::vector<std::string_view>> cases = {
      {"--table"}, {"--table", "5"}, {"--table", "5", "4"}, {"--table", "0", "4"}, {"--table", "1", "0"},
      {"--table", "-1", "4"}, {"--table", "+1", "4"}, {"--table", "1.5", "4"}, {"--table", "1e3", "2e3"},
      {"--table", " 1", "4"}, {"--table", "1", "4 "}, {"--table", "", "4"}, {"--table", "x", "4"},
      {"--table", "1", "9007199254740992"}, {"--table", "1", "99999999999999999999999"},
      {"--table", "1", "4", "5"}, {"--table", "1", "4", "--table", "1", "4"}, {"--verify", "3"},
      {"--table", "1", "4", "--verify"}, {"--table", "1", "4", "--verify", "0"},
      {"--table", "1", "4", "--verify", "1000001"}, {"--table", "1", "4", "--verify", "2", "--verify", "2"},
      {"--table", "1", "4", "--help"}, {"--help", "--table", "1", "4"}};
  for (const auto& args : cases) {
    std::string name;
    for (const std::string_view a : args) name += "'" + std::string(a) + "' ";
    const Parsed p = parsed(args);
    EXPECT_EQ(p.status, 2) << name;
    EXPECT_FALSE(p.table) << name;
    EXPECT_EQ(p.out, "") << name;
    EXPECT_EQ(p.err.rfind("tessal: ", 0), 0u) << name << p.err;
    // The first line feed is the last character, so there is exactly one line. An empty message
    // would pass this alone, since npos equals 0 - 1, but the prefix check before it fails then.
    EXPECT_EQ(p.err.find('\n'), p.err.size() - 1) << name << "one line: " << p.err;
  }
}

TEST(TableArguments, TheWholeRangeAndVerifyInEitherOrder) {
  struct Case {
    std::vector<std::string_view> args;
    u64 first, last, verify;
  };
  // Both ends of the range are inclusive, so 7 to 7 is a valid table. Leading zeros are read as
  // decimal, and verify stays 0 when --verify is not given.
  const Case cases[] = {{{"--table", "1", "9007199254740991"}, 1, 9007199254740991, 0},
                        {{"--table", "7", "7"}, 7, 7, 0},
                        {{"--table", "007", "10"}, 7, 10, 0},
                        {{"--table", "3", "40", "--verify", "5"}, 3, 40, 5},
                        {{"--verify", "1000000", "--table", "3", "40"}, 3, 40, 1000000}};
  for (const Case& c : cases) {
    const Parsed got = parsed(c.args);
    ASSERT_FALSE(got.status) << got.err;
    ASSERT_TRUE(got.table);
    EXPECT_EQ(got.table->first, c.first);
    EXPECT_EQ(got.table->last, c.last);
    EXPECT_EQ(got.table->verify, c.verify);
  }
  const Parsed none = parsed({});
  EXPECT_FALSE(none.status);
  EXPECT_FALSE(none.table) << "no arguments: the dialogue";
  std::ostringstream out, err;
  const char* const argv[] = {"tessal", "--table", "1", "9"};
  // Without the last argument there is nowhere to put a table, so even a well-formed --table is
  // refused with status 2.
  EXPECT_EQ(run_command_line(4, argv, "1.0", out, err), 2) << "a main without the table mode";
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(err.str(), "tessal: --table is not part of this build\n");
}

// ---- the real binary ----

const int closed_input = -1;

TEST(TableBinary, EveryFundamentalDUpTo1e5AsPariListsIt) {
  const Ended e = run_binary(closed_input, Output::pipe, {"--table", "1", "100000"});
  EXPECT_EQ(e.status, 0) << e.err;
  EXPECT_EQ(e.err, "");
  EXPECT_EQ(e.out, pari_lines());
}

TEST(TableBinary, BadArgumentsAreOneLineAndStatusTwoBeforeAnyOutput) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--table", "9", "3"}, {"--table", "1"},
                                              {"--table", "1", "x"}, {"--table", "1", "10", "11"}}) {
    const Ended e = run_binary(closed_input, Output::pipe, args);
    EXPECT_EQ(e.status, 2) << args[1];
    EXPECT_EQ(e.out, "") << args[1];
    EXPECT_EQ(e.err.rfind("tessal: ", 0), 0u) << e.err;
    EXPECT_EQ(e.err.find('\n'), e.err.size() - 1) << "one line: " << e.err;
  }
}

TEST(TableBinary, FullDeviceIsStatusOneWithAMessage) {
  const Ended e = run_binary(closed_input, Output::dev_full, {"--table", "1", "100000"});
  EXPECT_EQ(e.status, 1);
  // Only the start of the message is compared here, as the system's own error text follows it.
  EXPECT_NE(e.err.find("tessal: writing the table: "), std::string::npos) << e.err;
}

TEST(TableBinary, VerifyRecountsAndSaysSo) {
  const Ended e = run_binary(closed_input, Output::pipe, {"--table", "1000000", "1003000", "--verify", "20"});
  EXPECT_EQ(e.status, 0) << e.err;
  EXPECT_TRUE(whole_rows(e.out, 1000000));
  EXPECT_EQ(e.err, "tessal: --verify: 20 lines recounted, all equal\n");
}

// SIGINT or SIGTERM while the rows stream out: the program ends by that signal, and what it
// wrote is whole rows only.
TEST(TableBinary, SignalInTheMiddleLeavesWholeLinesOnly) {
  for (const int sig : {SIGINT, SIGTERM}) {
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const pid_t pid = fork();
    if (pid == 0) {
      // The child needs only standard output on the pipe. Both original descriptors are closed so
      // that it holds no further end of the pipe.
      dup2(out[1], 1);
      close(out[0]);
      close(out[1]);
      setenv("TESSAL_THREADS", "2", 1);
      execl(TESSAL_BINARY, TESSAL_BINARY, "--table", "1", "10000000000", static_cast<char*>(nullptr));
      // Reached only if execl fails. _exit leaves without running the test program's exit handlers
      // or flushing its copied buffers a second time.
      _exit(127);
    }
    // With the parent's write end still open, the read after the signal would never see the end of
    // the output.
    close(out[1]);
    std::string got;
    char buf[65536];
    // The signal is sent only after this much has arrived, so it falls while rows are streaming;
    // the range up to 10^10 is far from finished by then.
    while (got.size() < 200000) {
      const ssize_t n = read(out[0], buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, static_cast<std::size_t>(n));
    }
    kill(pid, sig);
    // Reads on to the end of the output before waitpid: the program may be blocked on a full pipe,
    // and waiting for it first could hang. The tail read here is also where a cut row would show.
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) got.append(buf, static_cast<std::size_t>(n));
    close(out[0]);
    int w = 0;
    waitpid(pid, &w, 0);
    EXPECT_TRUE(WIFSIGNALED(w) && WTERMSIG(w) == sig) << "signal " << sig << ", wait status " << w;
    // Guards the next check, which would accept empty output if the program had ended early.
    EXPECT_GE(got.size(), 200000u);
    EXPECT_TRUE(whole_rows(got, 1)) << "signal " << sig;
  }
}

// Standard error a terminal: the progress line is drawn there and taken away at the end;
// standard output (a pipe) has the rows alone. Standard error a pipe: no progress at all.
TEST(TableBinary, ProgressOnlyOnATerminalAndErasedAtTheEnd) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(slave, 2);
    close(out[0]), close(out[1]), close(master), close(slave);
    setenv("TESSAL_THREADS", "1", 1);
    execl(TESSAL_BINARY, TESSAL_BINARY, "--table", "100000000", "102000000", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  // The parent's copy of the slave must go, or the master would not report the end once the child
  // has exited.
  close(slave);
  std::string rows, screen;
  // Both streams are polled together, because draining one to its end first could leave the child
  // blocked on writing to the other.
  pollfd fds[2] = {{out[0], POLLIN, 0}, {master, POLLIN, 0}};
  for (int open_fds = 2; open_fds > 0;) {
    if (poll(fds, 2, 60000) <= 0) break;
    for (int i = 0; i < 2; ++i) {
      // A closed stream has fd -1, which poll skips. Any event is followed by a read, so a hang-up
      // without data is noticed as well.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buf[65536];
      const ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        (i == 0 ? rows : screen).append(buf, static_cast<std::size_t>(n));
      } else {
        // Either end of file or an error closes the stream: on Linux, reading a master whose slave
        // is closed everywhere fails with EIO rather than returning 0.
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_fds;
      }
    }
  }
  int w = 0;
  waitpid(pid, &w, 0);
  EXPECT_TRUE(WIFEXITED(w) && WEXITSTATUS(w) == 0) << w;
  EXPECT_TRUE(whole_rows(rows, 100000000));
  EXPECT_NE(screen.find("D/s"), std::string::npos) << hex(screen);
  EXPECT_NE(screen.find(" left"), std::string::npos) << hex(screen);
  EXPECT_EQ(screen.find('\n'), std::string::npos) << "the progress stays on its line: " << hex(screen);
  // Looks for the carriage return before the final one. For "text\r    \r", of size 10, the search
  // starts at 8 and finds 4; the first non-blank from 5 on is then at 9, the last character, so
  // only blanks lie between the two.
  const std::size_t last_cr = screen.rfind('\r', screen.size() - 2);
  ASSERT_NE(last_cr, std::string::npos) << hex(screen);
  EXPECT_EQ(screen.back(), '\r') << hex(screen);
  EXPECT_EQ(screen.find_first_not_of(' ', last_cr + 1), screen.size() - 1) << "blanks over the line at the end: " << hex(screen);

  const Ended piped = run_binary(closed_input, Output::pipe, {"--table", "1000000000", "1000100000"});
  EXPECT_EQ(piped.status, 0);
  EXPECT_EQ(piped.err, "") << "no progress on a pipe";
}

// ---- the loop with ends in memory ----

struct MemoryEnds {
  std::string lines, progress;
  std::ostringstream messages;
  // The default, npos, is a limit no write reaches.
  std::size_t fail_after = std::string::npos;  // bytes the output takes before it fails
  // Negative means that no stop is ever requested.
  int stop_after_writes = -1;
  int writes = 0;
  // The functions returned capture this, so the MemoryEnds must outlive the run and stay where it
  // is.
  TableEnds ends() {
    TableEnds e;
    e.write_lines = [this](std::string_view l) {
      // Counted before the limit is tested, so a refused write counts too. A refused piece is left
      // out of lines as a whole.
      ++writes;
      if (lines.size() + l.size() > fail_after) return std::make_error_code(std::errc::no_space_on_device);
      lines += l;
      return std::error_code();
    };
    e.stop_requested = [this] { return stop_after_writes >= 0 && writes >= stop_after_writes; };
    e.messages = &messages;
    e.threads = 2;
    return e;
  }
};

TEST(TableLoop, VerifyFailsOnADifference) {
  MemoryEnds m;
  TableEnds ends = m.ends();
  // Gives a wrong count for this one D, the only row of the table below, so that the single line
  // verified must differ.
  ends.recount = [](u64 d) -> u64 { return d == 1000003 ? 0 : count_reduced_forms_fast(d, 1); };
  EXPECT_EQ(run_table({1000003, 1000003, 1}, ends), TableEnd::failed);
  EXPECT_EQ(m.messages.str(), "tessal: --verify: D = 1000003: the table has h = 105, the single-D count 0\n");
  MemoryEnds right;
  // Asks for more lines than the table has, so every one of its 30392 rows is recounted.
  EXPECT_EQ(run_table({1, 100000, 1000000}, right.ends()), TableEnd::done);
  EXPECT_EQ(right.lines, pari_lines());
  EXPECT_EQ(right.messages.str(), "tessal: --verify: 30392 lines recounted, all equal\n");
}

TEST(TableLoop, FailedWriteEndsWithAMessageAndNoMoreWrites) {
  MemoryEnds m;
  m.fail_after = 0;
  EXPECT_EQ(run_table({1, 100000, 0}, m.ends()), TableEnd::failed);
  // The first write is refused, and a count of 1 shows that no other was tried after it.
  EXPECT_EQ(m.writes, 1);
  EXPECT_EQ(m.messages.str(), "tessal: writing the table: " + std::make_error_code(std::errc::no_space_on_device).message() + "\n");
}

TEST(TableLoop, StopEndsAfterWholePiecesOnly) {
  MemoryEnds m;
  m.stop_after_writes = 2;
  EXPECT_EQ(run_table({1, 3'000'000, 0}, m.ends()), TableEnd::stopped);
  // The stop is seen before a third write, although the range has more rows to give.
  EXPECT_EQ(m.writes, 2);
  EXPECT_TRUE(whole_rows(m.lines, 1));
}

// A table's threads are sized as the count's: by TESSAL_THREADS in plain digits only, else by
// the processors the process may use (it once took "+8" and " 8", and every core under
// taskset).
TEST(TableThreads, NoThreadCountTakenFromBadDigitsOrPastTheAffinityMask) {
  setenv("TESSAL_THREADS", "+8", 1);
  EXPECT_EQ(table_threads(), usable_cpus());
  setenv("TESSAL_THREADS", "8", 1);
  EXPECT_EQ(table_threads(), 8u);
  unsetenv("TESSAL_THREADS");
  cpu_set_t all;
  // The full mask is kept so that it can be put back below; otherwise the tests that follow in
  // this process would stay on one processor.
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  int first = 0;
  while (!CPU_ISSET(first, &all)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  EXPECT_EQ(table_threads(), 1u);
  ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
}

TEST(TableLoop, ProgressTextSaysDoneTotalRateAndTimeLeft) {
  // 1200000 of 5000000 is 24%, and over 3 seconds that is 400000 D/s; the 3800000 left would take
  // 9.5 seconds, shown as 10.
  EXPECT_EQ(progress_text(1200000, 5000000, 3.0), "tessal --table: 1200000/5000000 D (24%), 400000 D/s, 0:00:10 left");
  // With nothing done there is no rate to work from, so both the rate and the time left are
  // omitted.
  EXPECT_EQ(progress_text(0, 7, 0.5), "tessal --table: 0/7 D (0%)");
  // 1 of 7201 is cut to 0%, and the 7200 left at 1 D/s make exactly two hours.
  EXPECT_EQ(progress_text(1, 7201, 1.0), "tessal --table: 1/7201 D (0%), 1 D/s, 2:00:00 left");
}

}  // namespace
}  // namespace tessal
