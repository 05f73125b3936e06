// The printed form of a Number: a sign character (blank or "-"), then the digits in plain
// or exponent (D) form, 16 significant digits at most; 23 characters at most.
#pragma once

#include <string>

namespace tessal {

std::string number_text(double x);
// The number item: the number text and one blank.
inline std::string number_item(double x) { return number_text(x) + ' '; }

}  // namespace tessal
