// Running the Windows build under Wine beside the Linux build, for the tests of tests/wine:
// the same input to both, their output, standard error and status side by side.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cctype>
#include <string_view>
#include <string>
#include <vector>

#include "tests/program_run.h"

namespace tessal {

// The Windows build runs through the wrapper TESSAL_BINARY (wine and TESSAL_WINDOWS_EXE).
inline bool windows_exe_named() { return std::getenv("TESSAL_WINDOWS_EXE") != nullptr; }

inline Ended run_windows(int stdin_fd, Output output = Output::pipe, const std::vector<std::string>& args = {}) {
  return run_program(TESSAL_BINARY, stdin_fd, output, args);
}
inline Ended run_linux(int stdin_fd, Output output = Output::pipe, const std::vector<std::string>& args = {}) {
  return run_program(TESSAL_LINUX_BINARY, stdin_fd, output, args);
}

// The date and time lines (9999-99-99 and 99:99:99 between line ends), which the two runs
// read from the clock at different moments, made the same. A walk over the lines: the
// outputs run to megabytes, too long for std::regex.
inline std::string clock_masked(std::string out) {
  const auto shaped = [&](std::size_t at, std::string_view shape) {
    if (at + shape.size() + 2 > out.size() || out.compare(at + shape.size(), 2, "\r\n") != 0) return false;
    for (std::size_t i = 0; i < shape.size(); ++i)
      if (shape[i] == '9' ? !std::isdigit(static_cast<unsigned char>(out[at + i])) : out[at + i] != shape[i])
        return false;
    return true;
  };
  for (std::size_t at = 0; at < out.size();) {
    for (std::string_view shape : {"9999-99-99", "99:99:99"})
      if (shaped(at, shape)) out.replace(at, shape.size(), shape);
    const std::size_t end = out.find("\r\n", at);
    if (end == std::string::npos) break;
    at = end + 2;
  }
  return out;
}

}  // namespace tessal
