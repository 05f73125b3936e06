// Conversion of an input line into one Number or one text, as the two questions take them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "dialogue/messages.h"

namespace tessal {

// The outcome of a conversion: a value, a refused line (no value, no error), or a numbered
// conversion error (syntax: a malformed &J/&K; overflow; type_mismatch: a type suffix) whose
// message is shown before the line is asked again.
template <class T>
struct Conversion {
  std::optional<T> value;
  std::optional<NumberedError> error;
};

Conversion<double> convert_number(std::string_view line);
Conversion<std::string> convert_text(std::string_view line);

}  // namespace tessal
