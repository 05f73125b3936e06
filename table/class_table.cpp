// The table's threads: each takes the next piece of the range (a sieve window, or a few D
// for the single-D count), counts it and leaves its rows in the piece's slot; the reader
// takes the slots in order. At most `ahead` pieces are planned beyond the reader, which
// bounds the memory by the window, whatever the range.
#include "table/class_table.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "arithmetic/factorize.h"
#include "arithmetic/isqrt.h"
#include "forms/fast_count.h"
#include "forms/fundamental.h"
#include "table/form_sieve.h"
#include "table/fundamental_marks.h"

namespace tessal {

namespace {

using u64 = std::uint64_t;

// D a single-D piece holds: counts of about a millisecond or two, so that the threads share
// even a short range and pieces are not handed out faster than the lock takes: 2^20 /
// sqrt(D) D (about 30 counts at 10^9), at least 8 and at most 4096.
constexpr u64 single_d_piece_work = u64{1} << 20;
constexpr u64 least_single_d_piece = 8;
constexpr u64 most_single_d_piece = 4096;
// Pieces planned beyond the reader, a thread: a sieve window is large, so two; the single-D
// pieces are small, and a thread that the system has set aside for a while holds up the
// rows of every piece after its own, so 64 (on a loaded machine, 15 threads at 3 x 10^10
// with eight spent three quarters of their time waiting for room; with 32 or more, none).
constexpr unsigned sieve_pieces_ahead = 2;
constexpr unsigned single_d_pieces_ahead = 64;
// The bytes a sieve window costs per D and thread while it is counted and waits for the
// reader: 4 for its count, 1 for its mark, 2 in the sieve's block, and about 0.3 rows of 16
// bytes in each of the two slots a thread has (ahead = 2 threads). The windows in flight
// are kept within the budget.
constexpr u64 bytes_per_window_d = 17;
constexpr u64 window_memory_budget = u64{160} << 20;
// A range that fills fewer than two windows a thread is cut into smaller windows, so that
// every thread has one, but no smaller than this share of a window.
constexpr u64 least_piece_share = 4;

u64 sieve_window_for(u64 d) { return 4 * FormSieve::block_length(d); }

// The time of each engine, as measured on one thread of the development machine (bench/):
// a sieve window costs about D / 6 pairs (a, b) of 2.5 ns whatever it holds, and each D of
// it about 0.13 sqrt(D) forms of 1.2 ns; the single-D count about 0.6 D^(1/4) us for each
// of the 0.304 fundamental D in a D.
constexpr double sieve_window_seconds_per_d = 2.5e-9 / 6;
constexpr double sieve_seconds_per_root = 0.13 * 1.2e-9;
constexpr double single_d_seconds_per_fourth_root = 0.6e-6 * 0.304;

}  // namespace

TableEngine table_engine(u64 first, u64 last, unsigned threads) {
  if (first >= sieve_until || first > form_sieve_max_d) return TableEngine::single_d;
  // Compared on `threads` threads for what the sieve may take of the rest of the range, at
  // the D near `first` (up to twice it): the sieve in the pieces plan_piece cuts, the
  // single-D count one D a thread.
  const u64 top = std::min(last, sieve_until);
  const double d = static_cast<double>(std::min(top, 2 * first + sieve_window_for(first)));
  const double length = static_cast<double>(top - first + 1);
  const double pieces = std::max(1.0, std::floor(length / static_cast<double>(sieve_window_for(top) / least_piece_share)));
  const double sieve = (pieces * sieve_window_seconds_per_d * d + length * sieve_seconds_per_root * std::sqrt(d)) /
                       std::min(pieces, static_cast<double>(threads));
  const double single_d = length * single_d_seconds_per_fourth_root * std::sqrt(std::sqrt(d)) / threads;
  return sieve < single_d ? TableEngine::form_sieve : TableEngine::single_d;
}

ClassTable::ClassTable(u64 first, u64 last, unsigned threads)
    : first_(first), last_(last), fixed_engine_(false), engine_(TableEngine::form_sieve), cursor_(first),
      taken_through_(first - 1) {
  start(threads);
}

ClassTable::ClassTable(u64 first, u64 last, unsigned threads, TableEngine engine)
    : first_(first), last_(last), fixed_engine_(true), engine_(engine), cursor_(first), taken_through_(first - 1) {
  start(threads);
}

void ClassTable::start(unsigned threads) {
  assert(first_ >= 1 && first_ <= last_ && last_ <= static_cast<u64>(max_exact) && threads >= 1);
  threads_wanted_ = threads;
  ahead_ = single_d_pieces_ahead * threads;
  slots_.resize(ahead_);
  sieve_window_ = std::max<u64>(window_memory_budget / (bytes_per_window_d * threads), 1);
  threads_.reserve(threads);
  try {
    for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
  } catch (const std::system_error&) {
    if (threads_.empty()) throw;  // a smaller team does the same work
  }
}

ClassTable::~ClassTable() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  abort_.store(true);
  room_.notify_all();
  for (std::thread& t : threads_) t.join();
}

ClassTable::Piece ClassTable::plan_piece() {
  Piece p;
  p.first = cursor_;
  p.engine = fixed_engine_ ? engine_ : table_engine(cursor_, last_, threads_wanted_);
  u64 length = std::clamp(single_d_piece_work / isqrt(cursor_), least_single_d_piece, most_single_d_piece);
  if (p.engine == TableEngine::form_sieve) {
    const u64 top = std::min({last_, form_sieve_max_d, cursor_ + sieve_window_for(cursor_)});
    const u64 window = sieve_window_for(top);
    const u64 share = (last_ - cursor_ + 1) / (2 * threads_wanted_);
    length = std::min(std::clamp(share, window / least_piece_share, window), sieve_window_);
    if (cursor_ > form_sieve_max_d) p.engine = TableEngine::single_d, length = least_single_d_piece;
  }
  p.last = last_ - p.first < length ? last_ : p.first + length - 1;
  if (p.engine == TableEngine::form_sieve) p.last = std::min(p.last, form_sieve_max_d);
  cursor_ = p.last + 1;
  return p;
}

void ClassTable::work() {
  FormSieve sieve;
  FundamentalMarks marks_of;  // the primes up to 2^18: a millisecond a thread
  const PrimeTable table;
  std::vector<std::uint32_t> counts;
  std::vector<std::uint8_t> marks;
  for (;;) {
    std::unique_lock lock(mutex_);
    room_.wait(lock, [&] {
      if (stopping_ || cursor_ > last_) return true;
      const TableEngine next = fixed_engine_ ? engine_ : table_engine(cursor_, last_, threads_wanted_);
      return planned_ < taken_ + (next == TableEngine::form_sieve ? sieve_pieces_ahead * threads_wanted_ : ahead_);
    });
    if (stopping_ || cursor_ > last_) return;
    const u64 index = planned_++;
    Slot& slot = slots_[index % ahead_];
    slot.piece = plan_piece();
    const Piece piece = slot.piece;
    lock.unlock();

    std::vector<ClassRow> rows;
    std::exception_ptr failure;
    try {
      if (piece.engine == TableEngine::form_sieve) {
        counts.resize(piece.last - piece.first + 1);
        marks_of.mark(piece.first, piece.last, marks);
        if (!sieve.count(piece.first, piece.last, counts, abort_)) return;
        for (u64 i = 0; i < counts.size(); ++i)
          if (marks[i] != 0) rows.push_back({piece.first + i, counts[i]});
      } else {
        for (u64 d = piece.first; d <= piece.last; ++d) {
          if (abort_.load(std::memory_order_relaxed)) return;
          d = static_cast<u64>(next_fundamental(static_cast<std::int64_t>(d), table).d);
          if (d > piece.last) break;
          rows.push_back({d, count_reduced_forms_fast(d, 1)});  // one thread: this one
        }
      }
    } catch (...) {
      failure = std::current_exception();
    }

    lock.lock();
    slot.rows = std::move(rows);
    slot.failure = failure;
    slot.done = true;
    lock.unlock();
    piece_done_.notify_all();
  }
}

ClassTable::Take ClassTable::take(std::vector<ClassRow>& rows, std::chrono::milliseconds wait) {
  std::unique_lock lock(mutex_);
  if (taken_through_ == last_) return Take::end;
  Slot& slot = slots_[taken_ % ahead_];
  if (!piece_done_.wait_for(lock, wait, [&] { return slot.done && taken_ < planned_; })) return Take::later;
  if (slot.failure) std::rethrow_exception(slot.failure);
  rows = std::move(slot.rows);
  slot.rows.clear();
  slot.done = false;
  taken_through_ = slot.piece.last;
  ++taken_;
  lock.unlock();
  room_.notify_all();
  return Take::rows;
}

u64 ClassTable::taken_through() const {
  const std::lock_guard lock(mutex_);
  return taken_through_;
}

}  // namespace tessal
