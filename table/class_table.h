// A table of class numbers: h(-D) for every D of a range for which -D is a fundamental
// discriminant, computed on many threads ahead of the reader and handed out in increasing D.
// Low D are counted by the reduced-form sieve, a window at a time; from sieve_until on, and
// for ranges too short for a sieve window to pay, each D by the single-D count, one D a
// thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace tessal {

// From here on the single-D count, one D per thread, is about as fast as the sieve on every
// core, and faster on fewer (bench/README.md: on 15 threads the sieve was 1.7 times faster
// at 3 x 10^10, and about even near 6 x 10^10; on one thread even at 10^11).
constexpr std::uint64_t sieve_until = 50'000'000'000;

struct ClassRow {
  std::uint64_t d = 0, h = 0;
  friend bool operator==(const ClassRow&, const ClassRow&) = default;
};

// How a piece of the range is counted.
enum class TableEngine { form_sieve, single_d };

// The engine for the D from `first` on, when the range goes on to `last` and `threads`
// threads count it: below sieve_until the one whose time, from measured rates, is the
// shorter (a sieve window costs about D / 6 steps however few D it holds, so a short range
// goes to the single-D count); from there on the single-D count.
TableEngine table_engine(std::uint64_t first, std::uint64_t last, unsigned threads);

class ClassTable {
 public:
  // Starts `threads` threads on [first, last], each piece of the range counted by `engine`
  // when one is given, otherwise by table_engine.
  // requires 1 <= first <= last <= max_exact, threads >= 1
  ClassTable(std::uint64_t first, std::uint64_t last, unsigned threads);
  ClassTable(std::uint64_t first, std::uint64_t last, unsigned threads, TableEngine engine);
  // Stops the threads and waits for them.
  ~ClassTable();
  ClassTable(const ClassTable&) = delete;
  ClassTable& operator=(const ClassTable&) = delete;

  enum class Take { rows, later, end };
  // The rows of the next piece of the range, in increasing D: `rows` when the piece was done
  // within `wait` (its rows in `rows`, perhaps none), `later` when not, `end` after the last
  // piece. A failure of the count (std::bad_alloc, ...) is thrown here.
  Take take(std::vector<ClassRow>& rows, std::chrono::milliseconds wait);

  // The last D of the pieces taken so far (first - 1 before the first).
  std::uint64_t taken_through() const;

 private:
  struct Piece {
    std::uint64_t first = 0, last = 0;
    TableEngine engine = TableEngine::form_sieve;
  };
  struct Slot {
    bool done = false;
    Piece piece;
    std::vector<ClassRow> rows;
    std::exception_ptr failure;
  };

  void start(unsigned threads);
  Piece plan_piece();  // the next piece after cursor_; requires the lock
  void work();

  const std::uint64_t first_, last_;
  const bool fixed_engine_;
  const TableEngine engine_;
  std::uint64_t sieve_window_;  // in D, bounded so that the pieces in flight fit the memory
  unsigned threads_wanted_ = 1;
  unsigned ahead_ = 1;          // pieces counted or being counted beyond the reader

  mutable std::mutex mutex_;
  std::condition_variable piece_done_, room_;
  std::vector<Slot> slots_;  // ahead_ of them, piece i in slots_[i % ahead_]
  std::uint64_t planned_ = 0, taken_ = 0;  // pieces handed to threads, to the reader
  std::uint64_t cursor_;                   // the first D not yet in a piece
  std::uint64_t taken_through_;
  bool stopping_ = false;
  std::atomic<bool> abort_{false};  // the sieve looks at it while it counts
  std::vector<std::thread> threads_;
};

}  // namespace tessal
