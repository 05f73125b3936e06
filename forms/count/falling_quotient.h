// floor(n / p) for a rising p, with a division only where the quotient changes.
#pragma once

#include <cstdint>

namespace tessal {

class FallingQuotient {
 public:
  explicit FallingQuotient(std::uint64_t n) : n_(n) {}
  // requires p at least the p of every earlier call
  std::uint64_t at(std::uint64_t p) {
    if (p > limit_) {
      q_ = n_ / p;
      limit_ = q_ == 0 ? ~std::uint64_t{0} : n_ / q_;
    }
    return q_;
  }
  // The largest p with the quotient of the last at().
  std::uint64_t limit() const { return limit_; }

 private:
  std::uint64_t n_, q_ = 0, limit_ = 0;  // q_ = floor(n / p) for every p <= limit_
};

}  // namespace tessal
