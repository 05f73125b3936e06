// The program's fixed texts that the tests build their expectations from, written out here
// once, apart from the program's own sources, for the stream tests and the screen tests alike.
#pragma once

#include <string>
#include <string_view>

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

}  // namespace tessal
