// The program's Japanese texts, as Shift-JIS bytes exactly as they are written out.
#pragma once

#include <string_view>

namespace tessal {

// The message of a numbered error: 2, 5, 6, 11, 13, 62, and the undefined-error text for any
// other number.
std::string_view numbered_message(int number);

// "再入力してください": a refused line is asked again.
extern const std::string_view retry_message;
// "何かキーを押してください": the key prompt after a stop at the terminal.
extern const std::string_view key_prompt;

}  // namespace tessal
