// The lines that report the search and the count: the fundamental discriminant with its
// prime factors, the bound on b, and the class number.
#pragma once

#include <cstdint>

#include "console/console.h"
#include "forms/fundamental.h"

namespace tessal {

// An empty line, "Grundzahl..." with D, then the factor 4 when it divides D, then each prime.
void print_fundamental_report(Display& out, const Fundamental& f);

// "-KB=< KB =< KB" with number texts, e.g. "-2=< KB =< 2".
void print_bound_line(Display& out, std::int64_t kb);

// "HD", D as a number item, "=", H as a number item, end of line: "HD 23 = 3 ".
void print_result_line(Display& out, std::int64_t d, std::uint64_t h);

}  // namespace tessal
