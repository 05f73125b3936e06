// Conversion of an input line into one Number or one text, as the two questions take them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tessal {

// The outcome of a conversion: a value, a refused line (error 0), or a numbered conversion
// error (2 malformed &J/&K, 6 overflow, 13 type suffix) whose message is shown before the
// line is asked again.
template <class T>
struct Conversion {
  std::optional<T> value;
  int error = 0;
};

Conversion<double> convert_number(std::string_view line);
Conversion<std::string> convert_text(std::string_view line);

}  // namespace tessal
