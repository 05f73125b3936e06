// Sharing a count's work among the members of a team: numbered pieces handed out from one
// counter; the pieces of a walk that every member makes in the same order; and boards of
// pieces whose results later work waits for, where a member that would wait does a piece
// again itself rather than wait for a member the system has stopped running.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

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

// Hands out runs of consecutive pieces 0 ... pieces - 1: the first `single` one at a time,
// then each run the pieces left divided by `parts` (at least one). A member takes long runs
// while much is left and single pieces at the end, where the members finish together.
class RunDispenser {
 public:
  struct Run {
    std::uint64_t first, end;
  };

  RunDispenser(std::uint64_t pieces, std::uint64_t single, std::uint64_t parts)
      : pieces_(pieces), single_(single), parts_(parts < 1 ? 1 : parts) {}

  // The next run; empty once every piece is given out.
  Run take() {
    std::uint64_t first = next_.load(std::memory_order_relaxed);
    for (;;) {
      if (first >= pieces_) return {pieces_, pieces_};
      const std::uint64_t left = pieces_ - first;
      const std::uint64_t length = first < single_ || left < parts_ ? 1 : left / parts_;
      if (next_.compare_exchange_weak(first, first + length, std::memory_order_relaxed)) {
        return {first, first + length};
      }
    }
  }

 private:
  alignas(64) std::atomic<std::uint64_t> next_{0};
  alignas(64) std::uint64_t pieces_, single_, parts_;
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

// Pieces 0 ... size() - 1, each made into a result of its own and kept by the first member
// to finish it. Members take fresh pieces while there are any; a piece taken help_after ago
// and not finished yet is overdue (its member most likely waits for a processor), and a
// member that would otherwise wait for it makes it again. Whoever keeps a result stores it
// between keep() and finished(); the results are read once done().
class PieceBoard {
 public:
  static constexpr std::chrono::microseconds help_after{200};

  explicit PieceBoard(std::size_t pieces)
      : size_(pieces), pieces_(std::make_unique<Piece[]>(pieces)) {}

  std::size_t size() const { return size_; }

  // A piece nobody has taken yet, or size() once all are taken.
  std::size_t take() {
    if (next_.load(std::memory_order_relaxed) >= size_) return size_;
    const std::size_t i = next_.fetch_add(1, std::memory_order_relaxed);
    if (i >= size_) return size_;
    pieces_[i].taken_at.store(now(), std::memory_order_relaxed);
    return i;
  }

  // An overdue piece, looking from piece `from` on and round; size() when there is none.
  std::size_t overdue(std::size_t from) const {
    const std::size_t taken = std::min(next_.load(std::memory_order_relaxed), size_);
    const std::int64_t before = now() - std::chrono::nanoseconds(help_after).count();
    for (std::size_t k = 0; k < taken; ++k) {
      const std::size_t i = (from + k) % taken;
      const Piece& piece = pieces_[i];
      if (piece.state.load(std::memory_order_relaxed) == open &&
          piece.taken_at.load(std::memory_order_relaxed) < before) {
        return i;
      }
    }
    return size_;
  }

  // Whether this member stores its result of piece i: true for the first to ask only.
  bool keep(std::size_t i) {
    unsigned char expected = open;
    return pieces_[i].state.compare_exchange_strong(expected, keeping, std::memory_order_acquire);
  }
  // The result of piece i is stored; true when it was the last piece to be.
  bool finished(std::size_t i) {
    pieces_[i].state.store(kept, std::memory_order_release);
    if (finished_.fetch_add(1, std::memory_order_acq_rel) + 1 != size_) return false;
    const std::lock_guard lock(lock_);
    all_done_.notify_all();
    return true;
  }
  bool done() const { return finished_.load(std::memory_order_acquire) == size_; }

  // Sleeps until every piece is finished, or for at most help_after (when a piece may have
  // become overdue), or until `stop` is set and the board's waiters are woken by stop_all().
  void sleep(const std::atomic<bool>& stop) {
    std::unique_lock lock(lock_);
    all_done_.wait_for(lock, help_after, [&] { return done() || stop.load(); });
  }
  void stop_all() {
    const std::lock_guard lock(lock_);
    all_done_.notify_all();
  }

 private:
  static constexpr unsigned char open = 0, keeping = 1, kept = 2;
  struct Piece {
    std::atomic<unsigned char> state{open};
    std::atomic<std::int64_t> taken_at{0};  // steady_clock nanoseconds
  };
  static std::int64_t now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }

  const std::size_t size_;
  std::unique_ptr<Piece[]> pieces_;
  alignas(64) std::atomic<std::size_t> next_{0};
  alignas(64) std::atomic<std::size_t> finished_{0};
  std::mutex lock_;
  std::condition_variable all_done_;
};

// Makes the fresh pieces of `board`, piece(i) each, as long as there are any; waits for none.
template <typename Make>
void make_fresh_pieces(PieceBoard& board, Make&& piece) {
  for (std::size_t i; (i = board.take()) < board.size();) piece(i);
}

// Makes pieces of `board` until every one is finished: fresh ones, then overdue ones again,
// and between those waits: a spin of some microseconds, as the piece awaited is most often
// about to be finished, then sleeps. Yielding the processor instead would hand it to any
// other process that waits for it, for milliseconds on a busy machine. False, at once, when
// `stop` is set: a member failed, and what is left will never be finished.
// About 20 microseconds of spinning (a pause takes some tens of cycles).
constexpr unsigned spins_before_sleep = 1024;

template <typename Make>
bool finish_pieces(PieceBoard& board, std::size_t member, const std::atomic<bool>& stop,
                   Make&& piece) {
  make_fresh_pieces(board, piece);
  for (unsigned waits = 0; !board.done(); ++waits) {
    if (stop.load(std::memory_order_relaxed)) return false;
    if (const std::size_t i = board.overdue(member); i < board.size()) {
      piece(i);
    } else if (waits < spins_before_sleep) {
#if defined(__x86_64__) || defined(__i386__)
      for (int k = 0; k < 16; ++k) __builtin_ia32_pause();
#endif
    } else {
      board.sleep(stop);
    }
  }
  return !stop.load(std::memory_order_relaxed);
}

}  // namespace tessal
