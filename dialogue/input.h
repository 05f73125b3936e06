// The two questions: a prompt, a line typed with the line editor, its conversion; a line that
// does not convert is refused with its message and the question is asked again.
#pragma once

#include <string>
#include <string_view>

#include "console/console.h"

namespace tessal {

// The prompt, "? ", and the line, until it converts to a Number of magnitude at most `limit`
// (a larger one is refused with the message of the argument out of range, error 5).
double input_number(Console& console, std::string_view prompt, double limit);

// The prompt, "? ", and the line, until it converts to one text.
std::string input_text(Console& console, std::string_view prompt);

// One line through the line editor, ended by Enter; the line is ended on the display. The end
// of the input is the fault end_of_input (62), Ctrl-C the break: neither returns.
std::string read_line(Console& console);

}  // namespace tessal
