// The program's Japanese texts, as Shift-JIS bytes exactly as they are written out.
#pragma once

#include <string_view>

namespace tessal {

// The numbered errors, each by the number its message shows.
enum class NumberedError : int {
  syntax = 2,                  // a malformed &J or &K number
  argument_out_of_range = 5,   // a D past 2^53 - 1; the square root of a negative number
  overflow = 6,                // a number too large for a Number
  division_by_zero = 11,
  type_mismatch = 13,          // a type suffix the value does not fit
  end_of_input = 62,           // the input ended while a line was read
};

// The message of a numbered error; the undefined-error text for a value not listed above.
std::string_view numbered_message(NumberedError error);

// "再入力してください": a refused line is asked again.
extern const std::string_view retry_message;
// "何かキーを押してください": the key prompt after a stop at the terminal.
extern const std::string_view key_prompt;

}  // namespace tessal
