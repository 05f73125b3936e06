// The program's fixed texts that the tests build their expectations from, written out here
// once, apart from the program's own sources, for the stream tests and the screen tests alike.
#pragma once

#include <string>
#include <string_view>

#include "dialogue/messages.h"

namespace tessal {

// The banner, row by row, as it stands on the screen.
inline constexpr std::string_view banner_rows[] = {
    "$$$$$$$$$$$$$$$$$$$$$$$$$$$$$     DL=0 : END",
    "$$$   B-quadratic FORM    $$$",
    "$$$$$$$$$$$$$$$$$$$$$$$$$$QM5",
};

// The banner in redirected output: each row ended by CR LF.
inline const std::string banner = [] {
  std::string s;
  for (std::string_view row : banner_rows) (s += row) += "\r\n";
  return s;
}();

// The refusal and the numbered messages as redirected output has them.
inline const std::string retry = std::string(retry_message) + "\r\n";
inline std::string message(NumberedError e) { return std::string(numbered_message(e)) + "\r\n"; }

// The bytes with everything but printable ASCII as \xNN, for readable failure messages.
inline std::string hex(const std::string& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string s;
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      s += static_cast<char>(c);
    } else {
      s += "\\x";
      s += digits[c >> 4];
      s += digits[c & 15];
    }
  }
  return s;
}

}  // namespace tessal
