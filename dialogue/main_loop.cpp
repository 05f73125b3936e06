// The main loop. It owns the order of every line on the screen; the search and the count
// supply the lines that depend on their results.
#include "dialogue/main_loop.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "arithmetic/factorize.h"
#include "arithmetic/prime_table.h"
#include "dialogue/fault.h"
#include "dialogue/input.h"
#include "dialogue/report.h"
#include "forms/fundamental.h"
#include "forms/reduced_forms.h"

namespace tessal {

namespace {

constexpr std::string_view banner[] = {
    "$$$$$$$$$$$$$$$$$$$$$$$$$$$$$     DL=0 : END",
    "$$$   B-quadratic FORM    $$$",
    "$$$$$$$$$$$$$$$$$$$$$$$$$$QM5",
};
constexpr std::string_view title = "*** reduced form : f(x,y) ***";

void print_line(Display& out, std::string_view text) {
  if (!text.empty()) out.print_text(text);
  out.end_line();
}

void print_time_stamp(Display& out, const Clock& clock) {
  const ClockReading now = clock.now();
  print_line(out, date_text(now));
  print_line(out, time_text(now));
}

// Where the search starts: a D that is not whole starts at the next whole number upward
// (there is no fundamental discriminant at 0, so a start there is a start at 1).
// requires 0 < |typed| <= max_exact
std::int64_t search_start(double typed) {
  const auto start = static_cast<std::int64_t>(std::ceil(typed));
  return start == 0 ? 1 : start;
}

// The count stage after a yes: the title, the bound line, the count between two stamps.
void count_stage(Console& console, const Clock& clock, std::int64_t d) {
  Display& out = console.display;
  print_time_stamp(out, clock);
  print_line(out, title);
  // The bound takes the square root of D / 3: of a negative number it is out of range.
  if (d < 0) fault_stop(console, NumberedError::argument_out_of_range, FaultSite::bound_root);
  print_bound_line(out, reduced_form_bound(d));
  print_line(out, "");
  const std::uint64_t h = count_reduced_forms(static_cast<std::uint64_t>(d));
  print_time_stamp(out, clock);
  print_line(out, "");
  print_result_line(out, d, h);
  print_line(out, "");
}

}  // namespace

int run_dialogue(Console& console, const Clock& clock) {
  const PrimeTable table;
  Display& out = console.display;
  try {
    for (;;) {  // screen cycle
      out.clear_screen();
      for (std::string_view line : banner) print_line(out, line);
      for (;;) {  // question cycle
        // Past 2^53 - 1, D + 1 is no longer representable and the search could not go on.
        const double typed = input_number(console, "D=", static_cast<double>(max_exact));
        if (typed == 0) return static_cast<int>(ExitStatus::success);
        const Fundamental f = next_fundamental(search_start(typed), table);
        print_fundamental_report(out, f);
        const std::string answer = input_text(console, "CULC ? (Y/N) ");
        if (answer != "Y" && answer != "y") break;
        count_stage(console, clock, f.d);
      }
    }
  } catch (const ProgramEnd& end) {
    return static_cast<int>(end.status);
  }
}

}  // namespace tessal
