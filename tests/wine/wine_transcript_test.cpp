// The Windows build's redirected dialogue under Wine against the Linux build's, byte for byte
// with the exit status and standard error: the program's texts, every byte value (the C
// runtime's text mode would turn CR LF into LF, stop at 0x1A and write CR CR LF), the fuzz
// corpus, every class number of the PARI/GP table, the command line, and output that cannot
// be written. And the threaded count at 2^53 - 1, run again and again, never hanging.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/wine/wine_run.h"

namespace tessal {
namespace {

std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Input {
  std::string name;
  std::string bytes;
};

// The inputs: hand-picked ones, every byte value at both prompts, the dialogue's fuzz corpus,
// and the table's D, each counted.
std::vector<Input> inputs() {
  std::vector<Input> all = {
      {"21 and Y, then 0", "21\rY\r0\r"},
      {"CR LF line ends", "21\r\nY\r\n0\r\n"},
      {"LF alone", "21\nY\n0\n"},
      {"0x1A inside a line is a character, not the end", "2\x1a" "1\r3\ry\r0\r"},
      {"a lone 0x1A line", "\x1a\r0\r"},
      {"the end of input inside a line", "4"},
      {"the end of input at the question", "21\r"},
      {"nothing at all", ""},
      {"a negative D with a yes: fault 5", "-5\rY\r"},
      {"Ctrl-C in a line", "12\x03" "34\r"},
      {"errors 13, 6, 2 and 5", "12.5%\r1E400\r&K9999\r9007199254740992\r0\r"},
      {"full-width digits and a Shift-JIS yes", "\x82\x51\x82\x50\r\x82\x78\r0\r"},
      {"a line of 300 digits", std::string(300, '7') + "\r0\r"},
      {"editing keys", "29\x08\x31\x1d\x1d\x12" "5\rN\r0\r"},
      {"the largest D on the count's threads", "9007199254740991\rY\r0\r"},
  };
  std::string every_byte;
  for (int b = 0; b < 256; ++b)
    if (b != 0x03) every_byte += static_cast<char>(b);
  all.push_back({"every byte but Ctrl-C at the D question", every_byte + "\r0\r"});
  all.push_back({"every byte but Ctrl-C at the yes/no question", "3\r" + every_byte + "\r0\r"});
  const std::string corpus = std::string(TESSAL_SOURCE_DIR) + "/fuzz/corpus/dialogue_fuzz";
  if (DIR* dir = opendir(corpus.c_str())) {
    while (const dirent* e = readdir(dir))
      if (e->d_name[0] != '.') all.push_back({std::string("fuzz corpus ") + e->d_name, file_text(corpus + "/" + e->d_name)});
    closedir(dir);
  }
  std::ifstream table(std::string(TESSAL_SOURCE_DIR) + "/tests/data/class-numbers.tsv");
  std::string line, every_d;
  while (std::getline(table, line))
    if (!line.empty() && line[0] != '#') every_d += line.substr(0, line.find('\t')) + "\rY\r";
  all.push_back({"every D of the PARI/GP table, counted", every_d + "0\r"});
  return all;
}

TEST(WindowsBuild, RedirectedDialogueIsTheLinuxBuildsByteForByte) {
  ASSERT_TRUE(windows_exe_named()) << "run through scripts/wine-tests.sh";
  for (const Input& input : inputs()) {
    SCOPED_TRACE(input.name);
    const int fd = file_with(input.bytes);
    const Ended linux = run_linux(fd);
    lseek(fd, 0, SEEK_SET);
    const Ended windows = run_windows(fd);
    close(fd);
    EXPECT_EQ(windows.status, linux.status);
    EXPECT_EQ(windows.err, linux.err);
    EXPECT_TRUE(clock_masked(windows.out) == clock_masked(linux.out))
        << "Windows:\n" << hex(windows.out.substr(0, 2000)) << "\nLinux:\n" << hex(linux.out.substr(0, 2000));
  }
}

TEST(WindowsBuild, CommandLineIsTheLinuxBuilds) {
  ASSERT_TRUE(windows_exe_named()) << "run through scripts/wine-tests.sh";
  const std::vector<std::vector<std::string>> cases = {
      {"--help"}, {"--version"}, {"-h"}, {"21"}, {""}, {"--help", "extra"},
      {"--table", "1", "2000"}, {"--table", "1000000", "1000100"}, {"--table", "5", "3"}, {"--table", "1"},
      {"--table", "9007199254740000", "9007199254740991"}, {"--table", "1", "100", "--verify", "5"},
  };
  for (const auto& args : cases) {
    std::string name;
    for (const std::string& a : args) name += "'" + a + "' ";
    SCOPED_TRACE(name);
    const Ended linux = run_linux(-1, Output::pipe, args);
    const Ended windows = run_windows(-1, Output::pipe, args);
    EXPECT_EQ(windows.status, linux.status);
    EXPECT_EQ(windows.out, linux.out);
    EXPECT_EQ(windows.err, linux.err);
  }
}

// A full disk ends with status 1 and the reason, as on Linux. A closed pipe too: Windows has
// no SIGPIPE, so the end is the one Linux takes with SIGPIPE ignored.
TEST(WindowsBuild, OutputThatCannotBeWrittenEndsWithStatusOneAndSaysWhy) {
  ASSERT_TRUE(windows_exe_named()) << "run through scripts/wine-tests.sh";
  struct Case {
    const char* name;
    Output output;
    const char* error;
  } cases[] = {
      {"a full device", Output::dev_full, "tessal: writing the output: No space left on device\n"},
      {"a closed pipe", Output::closed_pipe, "tessal: writing the output: Broken pipe\n"},
  };
  const std::string input = "21\rY\r" + std::string(2000, '\x08') + "12abc\r3\rn\r0\r";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int fd = file_with(input);
    const Ended e = run_windows(fd, c.output);
    close(fd);
    EXPECT_EQ(e.status, 1);
    EXPECT_EQ(e.err, c.error);
  }
  const Ended help = run_windows(-1, Output::dev_full, {"--help"});
  EXPECT_EQ(help.status, 1);
  EXPECT_EQ(help.err, "tessal: writing the output: No space left on device\n");
}

// The count's team under Wine: every run of the top counts ends with the right class number
// on the default team and on fixed teams up to one a core. A run that hangs is ended by
// timeout (status 124).
TEST(WindowsBuild, ThreadedCountNeverHangs) {
  ASSERT_TRUE(windows_exe_named()) << "run through scripts/wine-tests.sh";
  constexpr int runs = 30;
  constexpr const char* limit_seconds = "120";
  const std::string input = "9007199254740991\rY\r5248195983873719\rY\r1000000000000000\rY\r0\r";
  const char* teams[] = {nullptr, "2", "8", "16"};
  for (int i = 0; i < runs; ++i) {
    const char* threads = teams[i % 4];
    SCOPED_TRACE(std::string("run ") + std::to_string(i) + ", TESSAL_THREADS=" + (threads ? threads : "(unset)"));
    if (threads) setenv("TESSAL_THREADS", threads, 1);
    else unsetenv("TESSAL_THREADS");
    const int fd = file_with(input);
    const Ended e = run_program("/usr/bin/timeout", fd, Output::pipe, {limit_seconds, TESSAL_BINARY});
    close(fd);
    ASSERT_NE(e.status, 124) << "the count hung";
    EXPECT_EQ(e.status, 0) << e.err;
    EXPECT_NE(e.out.find("HD 9007199254740991 = 63977664 \r\n"), std::string::npos);
    EXPECT_NE(e.out.find("HD 5248195983873719 = 95612496 \r\n"), std::string::npos);
  }
  unsetenv("TESSAL_THREADS");
}

}  // namespace
}  // namespace tessal
