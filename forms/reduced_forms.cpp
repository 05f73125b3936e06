// The bound line, the result line and the straightforward count of reduced forms.
// The count works in exact 64-bit integers: over every D the program accepts this gives the
// same results as stepping b and a in floating point, where those steps are exact, and it has
// no counter limit at 2^24.
#include "forms/reduced_forms.h"

#include <string>

#include "arithmetic/isqrt.h"
#include "dialogue/number_text.h"
#include "forms/fast_count.h"

namespace tessal {

std::int64_t reduced_form_bound(std::int64_t d) {
  return static_cast<std::int64_t>(isqrt(static_cast<std::uint64_t>(d) / 3));
}

std::uint64_t count_reduced_forms_straightforward(std::uint64_t d) {
  const auto kb = static_cast<std::int64_t>(isqrt(d / 3));
  std::uint64_t h = 0;
  for (std::int64_t b = 0; b <= kb; ++b) {
    const std::uint64_t t = static_cast<std::uint64_t>(b * b) + d;
    if (t % 4 != 0) continue;
    const std::uint64_t ac = t / 4;
    // a <= c means a <= sqrt(ac); a > sqrt(ac) only has c < a, which never counts.
    const auto lim = static_cast<std::int64_t>(isqrt(ac));
    for (std::int64_t a = std::max<std::int64_t>(b, 1); a <= lim; ++a) {
      if (ac % static_cast<std::uint64_t>(a) != 0) continue;
      const auto c = static_cast<std::int64_t>(ac / static_cast<std::uint64_t>(a));
      // +b always counts (b <= a <= c); -b only when b is neither a nor c's equal.
      ++h;
      if (b != 0 && b != a && a != c) ++h;
    }
  }
  return h;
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
