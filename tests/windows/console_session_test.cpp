// The console modes the program sets, and the standard handles as it takes them: a console
// told by its modes (the NUL device is none), a closed pipe and a full disk named as on Linux.
#include "backends/windows/console_session.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "backends/windows/handle_output.h"
#include "backends/windows/standard_handles.h"

namespace tessal {
namespace {

// Processed input would make Ctrl-C an event, line input and echo would hand the keys over
// only at Enter, and virtual-terminal input would give the keys as sequences (under which
// some consoles drop the arrows and ESC); window input brings the size records.
TEST(ConsoleModes, KeysComeOneByOneWithCtrlCAsAKey) {
  const DWORD defaults = ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_INSERT_MODE |
                         ENABLE_QUICK_EDIT_MODE | ENABLE_EXTENDED_FLAGS | ENABLE_MOUSE_INPUT;
  const DWORD mode = program_input_mode(defaults);
  EXPECT_EQ(mode & (ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_MOUSE_INPUT), 0u);
  EXPECT_EQ(mode & ENABLE_VIRTUAL_TERMINAL_INPUT, 0u);
  EXPECT_NE(mode & ENABLE_WINDOW_INPUT, 0u);
  EXPECT_NE(mode & ENABLE_QUICK_EDIT_MODE, 0u) << "quick edit kept as the user had it";
  EXPECT_EQ(program_input_mode(ENABLE_EXTENDED_FLAGS) & ENABLE_QUICK_EDIT_MODE, 0u);
}

TEST(ConsoleModes, ScreenNeverWrapsByItself) {
  const DWORD defaults = ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT;
  EXPECT_EQ(program_output_mode_with_escapes(defaults),
            static_cast<DWORD>(ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING));
  EXPECT_EQ(program_output_mode_without_escapes(defaults | ENABLE_VIRTUAL_TERMINAL_PROCESSING),
            static_cast<DWORD>(ENABLE_PROCESSED_OUTPUT));
}

// _isatty says yes to NUL: the program took it for the console and waited for keys there.
TEST(StandardHandles, NulDeviceIsNoConsole) {
  const HANDLE nul = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(nul, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetFileType(nul), static_cast<DWORD>(FILE_TYPE_CHAR)) << "a character device, as a console is";
  EXPECT_FALSE(is_console(nul));
  CloseHandle(nul);
  EXPECT_FALSE(is_console(nullptr));
  EXPECT_FALSE(is_console(INVALID_HANDLE_VALUE));
}

// The C runtime names a closed pipe EINVAL; the program says "Broken pipe", as on Linux.
TEST(HandleOutput, ClosedPipeIsEpipeAndAllBytesGoOtherwise) {
  HANDLE read_end, write_end;
  ASSERT_TRUE(CreatePipe(&read_end, &write_end, nullptr, 1 << 16));
  const std::string bytes(5000, 'x');
  EXPECT_EQ(write_all(write_end, bytes.data(), bytes.size()), 0);
  std::string got(bytes.size(), '\0');
  DWORD n = 0, total = 0;
  while (total < got.size() && ReadFile(read_end, got.data() + total, static_cast<DWORD>(got.size() - total), &n, nullptr))
    total += n;
  EXPECT_EQ(total, bytes.size());
  CloseHandle(read_end);
  EXPECT_EQ(write_all(write_end, bytes.data(), bytes.size()), EPIPE);
  CloseHandle(write_end);
}

TEST(HandleOutput, Win32ErrorsNamedAsTheCLibraryNamesThem) {
  EXPECT_EQ(errno_for(ERROR_BROKEN_PIPE), EPIPE);
  EXPECT_EQ(errno_for(ERROR_NO_DATA), EPIPE);
  EXPECT_EQ(errno_for(ERROR_PIPE_NOT_CONNECTED), EPIPE);
  EXPECT_EQ(errno_for(ERROR_DISK_FULL), ENOSPC);
  EXPECT_EQ(errno_for(ERROR_HANDLE_DISK_FULL), ENOSPC);
  EXPECT_EQ(errno_for(ERROR_INVALID_HANDLE), EBADF);
  EXPECT_EQ(errno_for(ERROR_GEN_FAILURE), EIO);
  EXPECT_EQ(std::generic_category().message(EPIPE), "Broken pipe");
  EXPECT_EQ(std::generic_category().message(ENOSPC), "No space left on device");
}

}  // namespace
}  // namespace tessal
