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

}  // namespace tessal
