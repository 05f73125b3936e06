// The bound on b and the count the program uses.
#include "forms/reduced_forms.h"

#include "arithmetic/isqrt.h"
#include "forms/fast_count.h"

namespace tessal {

std::int64_t reduced_form_bound(std::int64_t d) {
  return static_cast<std::int64_t>(isqrt(static_cast<std::uint64_t>(d) / 3));
}

std::uint64_t count_reduced_forms(std::uint64_t d) { return count_reduced_forms_fast(d); }

}  // namespace tessal
