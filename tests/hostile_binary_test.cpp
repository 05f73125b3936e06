// Hostile input and output that only a file or a pipe can bring, through the real binary:
// unreadable input, a huge input, output that cannot be written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>

#include "tests/program_run.h"

namespace tessal {
namespace {

// The end of input of the binary, its fault site masked like every transcript's.
const std::string binary_input_end = message(NumberedError::end_of_input) + "module=TESSAL   at address 0E3A:04C2\r\n";

// Input that cannot be read at all is input that has ended: fault 62, nothing on stderr.
TEST(HostileBinary, UnreadableStandardInputIsTheEndOfInput) {
  struct Case {
    const char* name;
    int fd;
  };
  const int directory = open("/", O_RDONLY | O_DIRECTORY);
  ASSERT_GE(directory, 0);
  const Case cases[] = {{"standard input closed", -1}, {"standard input a directory", directory}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Ended e = run_binary(c.fd);
    EXPECT_EQ(e.signal, 0);
    EXPECT_EQ(e.status, 1);
    EXPECT_EQ(hex(e.out), hex(banner + "D=? \r\n" + binary_input_end));
    EXPECT_EQ(e.err, "");
  }
  close(directory);
}

// A megabyte without CR and a megabyte of every byte value: the program keeps its line
// limit, writes CR LF only, ends by one of its ends and reports nothing on stderr.
TEST(HostileBinary, MegabyteInputsEndCleanly) {
  std::string every_byte;
  while (every_byte.size() < (1u << 20))
    for (int b = 0; b < 256; ++b) every_byte += static_cast<char>(b == 0x03 ? 0x02 : b);
  struct Case {
    const char* name;
    std::string input;
  };
  const Case cases[] = {{"no CR", std::string(1 << 20, '9')}, {"every byte but Ctrl-C", every_byte}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Ended e = run_binary(c.input);
    EXPECT_EQ(e.signal, 0);
    EXPECT_TRUE(e.status == 0 || e.status == 1) << e.status;
    EXPECT_EQ(e.err, "");
    for (std::size_t i = 0; i < e.out.size(); ++i) {
      if (e.out[i] == '\n') {
        ASSERT_TRUE(i > 0 && e.out[i - 1] == '\r') << "a bare LF at " << i;
      }
    }
  }
  const Ended no_cr = run_binary(cases[0].input);
  EXPECT_EQ(no_cr.out, banner + "D=? " + std::string(255, '9') + "\r\n" + binary_input_end);
  EXPECT_EQ(no_cr.status, 1);
}

// Output that cannot be written must not crash the program, nor pass for a success: on a full
// device and on a closed pipe with SIGPIPE ignored it ends with status 1, on a closed pipe with
// SIGPIPE at its default by SIGPIPE; never by a crash signal, and with no sanitizer finding.
TEST(HostileBinary, UnwritableStandardOutputEndsWithoutACrash) {
  struct Case {
    const char* name;
    Output output;
    int signal;          // the end: killed by this signal, or (0) exit status 1 with
    const char* error;   // this on standard error
  };
  const Case cases[] = {
      {"standard output /dev/full", Output::dev_full, 0, "tessal: writing the output: No space left on device\n"},
      {"standard output a closed pipe", Output::closed_pipe, SIGPIPE, ""},
      {"standard output a closed pipe, SIGPIPE ignored", Output::closed_pipe_sigpipe_ignored, 0,
       "tessal: writing the output: Broken pipe\n"},
  };
  const std::string input = "21\rY\r" + std::string(2000, '\x08') + "12abc\r3\rn\r0\r";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Ended e = run_binary(input, c.output);
    EXPECT_EQ(e.signal, c.signal) << "killed by signal " << e.signal;
    if (c.signal == 0) {
      EXPECT_EQ(e.status, 1);
      EXPECT_EQ(e.err, c.error);
    }
    EXPECT_EQ(e.err.find("Sanitizer"), std::string::npos) << e.err;
    EXPECT_EQ(e.err.find("runtime error"), std::string::npos) << e.err;
  }
}

// Output lost on a full device is a failure, said on stderr with the reason the system gave
// (not a general input/output error), not a success.
TEST(HostileBinary, OutputLostOnAFullDeviceIsNotASuccessAndSaysWhy) {
  for (const std::string input : {"21\rY\r0\r", "0\r", "21\r"}) {
    SCOPED_TRACE(hex(input));
    const Ended e = run_binary(input, Output::dev_full);
    EXPECT_EQ(e.signal, 0);
    EXPECT_EQ(e.status, 1);
    EXPECT_EQ(e.err, "tessal: writing the output: No space left on device\n");
  }
}

}  // namespace
}  // namespace tessal
