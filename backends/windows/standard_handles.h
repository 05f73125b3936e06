// The standard handles as the program takes them on Windows: which of them is the console,
// and the C runtime's streams over them in binary mode.
#pragma once

#include "backends/windows/win32.h"

namespace tessal {

// Whether h is a console: a character device that has console modes. The NUL device is a
// character device too (the C runtime's _isatty says yes to it) but has no console modes.
bool is_console(HANDLE h);

// Standard input, output and error in binary mode: the C runtime opens them in text mode,
// which turns CR LF into LF and stops reading at byte 0x1A, and writes CR CR LF for CR LF.
void standard_streams_binary();

}  // namespace tessal
