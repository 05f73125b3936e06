// The keys a console's reader has decoded and the line editor has yet to take, in order, each
// with the burst it came in (a paste, keys held down, a sequence), so that the key source can
// say whether a key came together with the one before it.
#pragma once

#include <cstdint>
#include <deque>
#include <utility>

#include "console/key.h"

namespace tessal {

class KeyBursts {
 public:
  // The keys pushed from here on come in a burst of their own.
  void new_burst() { ++burst_; }
  void push(const Key& key) { ready_.emplace_back(key, burst_); }

  bool empty() const { return ready_.empty(); }
  // The first key waiting. requires !empty()
  Key pop() {
    const auto [key, burst] = ready_.front();
    ready_.pop_front();
    burst_of_previous_ = burst_of_last_;
    burst_of_last_ = burst;
    return key;
  }
  // The key popped last came in the same burst as the one before it.
  bool typed_with_previous() const { return burst_of_last_ == burst_of_previous_; }
  // Every key waiting dropped.
  void clear() { ready_.clear(); }

 private:
  std::deque<std::pair<Key, std::uint64_t>> ready_;
  std::uint64_t burst_ = 0;
  std::uint64_t burst_of_last_ = 0;
  std::uint64_t burst_of_previous_ = ~std::uint64_t{0};
};

}  // namespace tessal
