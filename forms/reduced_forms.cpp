// The bound line, the result line, and the count the program uses.
#include "forms/reduced_forms.h"

#include <string>

#include "arithmetic/isqrt.h"
#include "dialogue/console/number_text.h"
#include "forms/fast_count.h"

namespace tessal {

std::int64_t reduced_form_bound(std::int64_t d) {
  return static_cast<std::int64_t>(isqrt(static_cast<std::uint64_t>(d) / 3));
}

std::uint64_t count_reduced_forms(std::uint64_t d) { return count_reduced_forms_fast(d); }

void print_bound_line(Display& out, std::int64_t kb) {
  // -1 * 0 is negative zero, which prints with the blank sign.
  out.print_text(number_text(-1.0 * static_cast<double>(kb)) + "=< KB =<" +
                 number_text(static_cast<double>(kb)));
  out.end_line();
}

void print_result_line(Display& out, std::int64_t d, std::uint64_t h) {
  out.print_text("HD");
  out.print_text(number_item(static_cast<double>(d)));
  out.print_text("=");
  out.print_text(number_item(static_cast<double>(h)));
  out.end_line();
}

}  // namespace tessal
