// Sharing a count's work among the members of a team: numbered pieces handed out from one
// counter, and the pieces of a walk that every member makes in the same order.
#pragma once

#include <atomic>
#include <cstdint>

namespace tessal {

// Hands out numbered pieces of work, `block` at a time, to whichever member asks first.
// The counter has a cache line of its own: a line it shared with data every member reads
// would be taken from all of them at each take().
class Dispenser {
 public:
  explicit Dispenser(std::uint64_t block) : block_(block) {}
  std::uint64_t take() { return next_.fetch_add(block_, std::memory_order_relaxed); }
  std::uint64_t block() const { return block_; }

 private:
  alignas(64) std::atomic<std::uint64_t> next_{0};
  alignas(64) std::uint64_t block_;
};

// The pieces of a walk that every member makes in the same order: each member numbers the
// pieces it passes and does those in the blocks it took. A member takes its next block the
// moment it passes the end of the last, so no block is skipped and none is done twice.
class WalkShare {
 public:
  explicit WalkShare(Dispenser& dispenser)
      : dispenser_(dispenser), block_(dispenser.block()), first_(dispenser.take()) {}
  // Called once per piece, in walk order: whether this member does it.
  bool mine() {
    const std::uint64_t piece = passed_++;
    if (piece == first_ + block_) first_ = dispenser_.take();
    return piece >= first_ && piece < first_ + block_;
  }

 private:
  Dispenser& dispenser_;
  std::uint64_t block_;
  std::uint64_t first_;
  std::uint64_t passed_ = 0;
};

}  // namespace tessal
