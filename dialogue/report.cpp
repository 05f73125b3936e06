// The report lines, each built from number texts and items.
#include "dialogue/report.h"

#include <cassert>
#include <string>

#include "console/number_text.h"

namespace tessal {

void print_fundamental_report(Display& out, const Fundamental& f) {
  const std::string indent(10, ' ');
  out.end_line();
  out.print_text("Grundzahl...");
  out.print_text(number_item(static_cast<double>(f.d)));
  out.end_line();

  std::int64_t q = 1;
  for (const Factor& factor : f.factors) q *= factor.prime;
  // The factors are those of D or of D / 4, so D / Q is whole: 1, or the 4 that was split off.
  assert(q != 0 && f.d % q == 0);
  if (f.d / q != 1) {
    out.print_text(indent);
    out.print_text(number_item(static_cast<double>(f.d / q)));
    out.end_line();
  }
  for (const Factor& factor : f.factors) {
    out.print_text(indent);
    out.print_text(number_item(static_cast<double>(factor.prime)));
    out.end_line();
  }
}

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
