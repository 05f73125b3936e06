// The program's refusal and numbered messages as redirected output has them, for the tests
// that link the program's library (the screen tests do not: they keep to program_texts.h).
#pragma once

#include <string>

#include "dialogue/messages.h"
#include "tests/program_texts.h"

namespace tessal {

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
