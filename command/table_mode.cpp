// The table mode's loop, on the calling thread: take the next piece's rows from the table's
// threads, write them as lines, show the progress a few times a second, look for a stop in
// between. The rows of a piece go out in one write of whole lines, so a stop or a failure
// never leaves half a line. --verify samples K of the rows written (a reservoir, every row
// equally likely) and recounts them at the end with the single-D count.
#include "command/table_mode.h"

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <vector>

#include "forms/count/cpus.h"
#include "forms/fast_count.h"
#include "table/class_table.h"

namespace tessal {

namespace {

using u64 = std::uint64_t;
using Clock = std::chrono::steady_clock;

// How long the loop waits for a piece before it looks at the stop request and the progress.
constexpr std::chrono::milliseconds poll_interval{50};
// How often the progress line is drawn.
constexpr std::chrono::milliseconds progress_interval{250};
void append_number(std::string& s, u64 n) {
  char buf[24];
  const auto [end, error] = std::to_chars(buf, buf + sizeof buf, n);
  s.append(buf, end);
}

// The progress line on its terminal: drawn over itself with CR, taken away with blanks.
class Progress {
 public:
  explicit Progress(const std::function<void(std::string_view)>& write) : write_(write) {}
  void show(const std::string& text) {
    if (!write_) return;
    std::string bytes = "\r";
    bytes += text;
    if (text.size() < shown_) bytes.append(shown_ - text.size(), ' ');  // what is left of the last
    write_(bytes);
    shown_ = text.size();
  }
  void erase() {
    if (!write_ || shown_ == 0) return;
    std::string bytes(shown_ + 2, ' ');
    bytes.front() = bytes.back() = '\r';
    write_(bytes);
    shown_ = 0;
  }

 private:
  const std::function<void(std::string_view)>& write_;
  std::size_t shown_ = 0;
};

// K rows of all those offered, each row equally likely (Algorithm R).
class Sample {
 public:
  explicit Sample(u64 k) : k_(k), random_(std::random_device{}()) {}
  void offer(const ClassRow& row) {
    ++seen_;
    if (rows_.size() < k_) {
      rows_.push_back(row);
    } else if (k_ > 0) {
      const u64 j = std::uniform_int_distribution<u64>(0, seen_ - 1)(random_);
      if (j < k_) rows_[j] = row;
    }
  }
  const std::vector<ClassRow>& rows() const { return rows_; }

 private:
  u64 k_, seen_ = 0;
  std::mt19937_64 random_;
  std::vector<ClassRow> rows_;
};

std::string clock_text(double seconds) {
  const u64 s = static_cast<u64>(seconds + 0.5);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%llu:%02llu:%02llu", static_cast<unsigned long long>(s / 3600),
                static_cast<unsigned long long>(s / 60 % 60), static_cast<unsigned long long>(s % 60));
  return buf;
}

}  // namespace

std::string progress_text(u64 done, u64 total, double seconds) {
  std::string s = "tessal --table: ";
  append_number(s, done);
  s += '/';
  append_number(s, total);
  s += " D (";
  append_number(s, total == 0 ? 100 : done * 100 / total);
  s += "%)";
  if (seconds > 0 && done > 0) {
    const double rate = static_cast<double>(done) / seconds;
    s += ", ";
    append_number(s, static_cast<u64>(rate));
    s += " D/s, ";
    s += clock_text(static_cast<double>(total - done) / rate);
    s += " left";
  }
  return s;
}

unsigned table_threads() {
  if (const std::optional<unsigned> fixed = thread_count_from(std::getenv("TESSAL_THREADS"))) return *fixed;
  return usable_cpus();
}

TableEnd run_table(const TableArguments& args, const TableEnds& ends) {
  std::ostream& messages = *ends.messages;
  Progress progress(ends.write_progress);
  Sample sample(args.verify);
  const u64 total = args.last - args.first + 1;
  const Clock::time_point start = Clock::now();
  Clock::time_point drawn = start;

  // Step 1: the table, piece by piece in order.
  {
    ClassTable table(args.first, args.last, ends.threads);
    std::vector<ClassRow> rows;
    std::string lines;
    for (;;) {
      if (ends.stop_requested()) {
        progress.erase();
        return TableEnd::stopped;
      }
      const ClassTable::Take took = table.take(rows, poll_interval);
      if (took == ClassTable::Take::end) break;
      if (took == ClassTable::Take::rows && !rows.empty()) {
        lines.clear();
        for (const ClassRow& row : rows) {
          append_number(lines, row.d);
          lines += '\t';
          append_number(lines, row.h);
          lines += '\n';
          sample.offer(row);
        }
        if (ends.lines_on_progress_terminal) progress.erase();
        if (const std::error_code error = ends.write_lines(lines)) {
          progress.erase();
          messages << "tessal: writing the table: " << error.message() << '\n';
          return TableEnd::failed;
        }
      }
      const Clock::time_point now = Clock::now();
      if (now - drawn >= progress_interval) {
        drawn = now;
        progress.show(progress_text(table.taken_through() - args.first + 1, total,
                                    std::chrono::duration<double>(now - start).count()));
      }
    }
  }
  progress.erase();

  // Step 2: --verify, each sampled row counted again on its own.
  if (args.verify == 0) return TableEnd::done;
  u64 differ = 0;
  for (const ClassRow& row : sample.rows()) {
    if (ends.stop_requested()) return TableEnd::stopped;
    const u64 h = ends.recount ? ends.recount(row.d) : count_reduced_forms_fast(row.d);
    if (h != row.h) {
      ++differ;
      messages << "tessal: --verify: D = " << row.d << ": the table has h = " << row.h
               << ", the single-D count " << h << '\n';
    }
  }
  if (differ != 0) return TableEnd::failed;
  messages << "tessal: --verify: " << sample.rows().size() << " lines recounted, all equal\n";
  return TableEnd::done;
}

}  // namespace tessal
