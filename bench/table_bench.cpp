// Times the two engines of the table mode against the single-D count called once per D on
// one thread, at D = 10^6, 10^8, 10^9, 10^11 and 10^13: the microseconds per fundamental D
// of the reduced-form sieve and of the single-D engine (one D per thread) on 1, 4 and every
// thread, and the ratio to the single-D count. Each engine's rows are checked while timing:
// a sample against the single-D count, and the D listed against the search. Then the
// crossover (both engines on one thread and on every thread at 10^10 to 6 x 10^10) and the
// table mode's targets: [1, 10^8] on 4 threads and on every core, and a window of 2 x 10^4
// at 10^11 on every core.
// Usage: table_bench [--quick | --crossover | --targets]   (--quick: the rates only;
// --crossover: the crossover only; --targets: the targets only)
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "forms/fast_count.h"
#include "forms/fundamental.h"
#include "table/class_table.h"
#include "table/form_sieve.h"

namespace {

using u64 = std::uint64_t;
using tessal::ClassRow;
using tessal::ClassTable;
using tessal::TableEngine;
using Clock = std::chrono::steady_clock;

const tessal::PrimeTable& primes() {
  static const tessal::PrimeTable t;
  return t;
}

u64 next_fundamental(u64 d) { return static_cast<u64>(tessal::next_fundamental(static_cast<std::int64_t>(d), primes()).d); }

struct Run {
  double seconds = 0;
  std::vector<ClassRow> rows;
};

// The table of [first, last] by `engine` (or the table's own choice) on `threads` threads.
Run table_run(u64 first, u64 last, unsigned threads, std::optional<TableEngine> engine) {
  Run run;
  const Clock::time_point start = Clock::now();
  {
    std::optional<ClassTable> table;
    if (engine) table.emplace(first, last, threads, *engine);
    else table.emplace(first, last, threads);
    std::vector<ClassRow> rows;
    for (ClassTable::Take took; (took = table->take(rows, std::chrono::milliseconds(1000))) != ClassTable::Take::end;)
      if (took == ClassTable::Take::rows) run.rows.insert(run.rows.end(), rows.begin(), rows.end());
  }
  run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return run;
}

// Checks the rows: every fundamental D of [first, last] listed, and `sample` of them spread
// over the range recounted by the single-D count. Stops the bench on a difference.
void check(const Run& run, u64 first, u64 last, std::size_t sample) {
  std::size_t i = 0;
  for (u64 d = next_fundamental(first); d <= last; d = next_fundamental(d + 1), ++i) {
    if (i >= run.rows.size() || run.rows[i].d != d) {
      std::printf("FAILED: D = %llu missing from the rows\n", static_cast<unsigned long long>(d));
      std::exit(1);
    }
    if (d == static_cast<u64>(tessal::max_exact)) break;
  }
  if (i != run.rows.size()) {
    std::printf("FAILED: %zu rows, %zu fundamental D\n", run.rows.size(), i);
    std::exit(1);
  }
  for (std::size_t k = 0; k < sample && !run.rows.empty(); ++k) {
    const ClassRow& row = run.rows[k * (run.rows.size() - 1) / std::max<std::size_t>(sample - 1, 1)];
    if (tessal::count_reduced_forms_fast(row.d, 1) != row.h) {
      std::printf("FAILED: D = %llu h = %llu\n", static_cast<unsigned long long>(row.d), static_cast<unsigned long long>(row.h));
      std::exit(1);
    }
  }
}

// Microseconds per fundamental D of the single-D count on this thread, over n of them from d.
double single_d_microseconds(u64 d, unsigned n) {
  const Clock::time_point start = Clock::now();
  for (unsigned i = 0; i < n; ++i, ++d) {
    d = next_fundamental(d);
    if (tessal::count_reduced_forms_fast(d, 1) == 0) std::abort();
  }
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / n;
}

double microseconds_per_row(const Run& run) { return run.seconds * 1e6 / static_cast<double>(run.rows.size()); }

struct Point {
  u64 d;
  unsigned single_d_counts;  // timed one by one
  u64 sieve_window;          // 0: the sieve is not timed here (past its range, or too slow)
  u64 single_d_window;       // D for the single-D engine, each thread
};

void rates(bool quick, const std::vector<unsigned>& thread_counts);
void crossover(unsigned cores);
void targets(unsigned cores);

}  // namespace

int main(int argc, char** argv) {
  const bool quick = argc > 1 && std::string_view(argv[1]) == "--quick";
  const bool crossover_only = argc > 1 && std::string_view(argv[1]) == "--crossover";
  const bool targets_only = argc > 1 && std::string_view(argv[1]) == "--targets";
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  std::vector<unsigned> thread_counts{1, 4};
  if (cores != 1 && cores != 4) thread_counts.push_back(cores);

  if (targets_only) {
    targets(cores);
    return 0;
  }
  if (!crossover_only) rates(quick, thread_counts);
  if (quick) return 0;
  crossover(cores);
  if (!crossover_only) targets(cores);
  return 0;
}

namespace {

void rates(bool quick, const std::vector<unsigned>& thread_counts) {
  std::printf("Rates, microseconds per fundamental D (wall clock); x: how many times the single-D\n"
              "count called per D on one thread\n\n");
  std::printf("%-8s %12s |", "D", "single-D/D");
  for (const unsigned t : thread_counts) std::printf(" sieve %2ut       x |", t);
  for (const unsigned t : thread_counts) std::printf(" per-D %2ut       x |", t);
  std::printf("\n");
  const Point points[] = {{1'000'000, 3000, 2'000'000, 2000},
                          {100'000'000, 1000, 10'000'000, 600},
                          {1'000'000'000, 400, 10'000'000, 300},
                          {100'000'000'000, 100, quick ? u64{0} : u64{1'000'000}, 100},
                          {10'000'000'000'000, 40, 0, 40}};
  for (const Point& p : points) {
    const double one = single_d_microseconds(p.d, p.single_d_counts);
    std::printf("%-8.0e %12.2f |", static_cast<double>(p.d), one);
    for (const unsigned t : thread_counts) {
      if (p.sieve_window == 0) {
        std::printf(" %17s |", "-");
        continue;
      }
      const Run run = table_run(p.d, p.d + p.sieve_window - 1, t, TableEngine::form_sieve);
      check(run, p.d, p.d + p.sieve_window - 1, 20);
      const double us = microseconds_per_row(run);
      std::printf(" %9.3f %6.1f |", us, one / us);
      std::fflush(stdout);
    }
    for (const unsigned t : thread_counts) {
      const u64 last = p.d + p.single_d_window * t - 1;
      const Run run = table_run(p.d, last, t, TableEngine::single_d);
      check(run, p.d, last, 3);
      const double us = microseconds_per_row(run);
      std::printf(" %9.3f %6.1f |", us, one / us);
      std::fflush(stdout);
    }
    std::printf("\n");
  }
}

void crossover(unsigned cores) {
  // The crossover: both engines on one thread (the sieve over one window of its own size)
  // and on every thread (over two windows a thread), microseconds per fundamental D.
  std::printf("\nCrossover, microseconds per fundamental D\n%-8s %10s %10s %10s %10s\n", "D", "sieve 1t",
              "single-D", "sieve all", "per-D all");
  for (const u64 d : {u64{10'000'000'000}, u64{30'000'000'000}, u64{60'000'000'000}}) {
    const u64 window = 2 * tessal::FormSieve::block_length(d);  // half a window
    const Run run = table_run(d, d + window - 1, 1, TableEngine::form_sieve);
    check(run, d, d + window - 1, 5);
    const u64 last = d + (u64{160} << 20) / 17 - 1;  // one window a thread (they are capped)
    const Run sieve_all = table_run(d, last, cores, TableEngine::form_sieve);
    check(sieve_all, d, last, 5);
    const Run single_all = table_run(d, d + 400 * u64{cores} - 1, cores, TableEngine::single_d);
    std::printf("%-8.0e %10.2f %10.2f %10.2f %10.2f\n", static_cast<double>(d), microseconds_per_row(run),
                single_d_microseconds(d, 200), microseconds_per_row(sieve_all), microseconds_per_row(single_all));
    std::fflush(stdout);
  }
}

void targets(unsigned cores) {
  // The targets.
  std::printf("\nTargets\n");
  for (const unsigned t : {4u, cores}) {
    const Run run = table_run(1, 100'000'000, t, std::nullopt);
    check(run, 1, 100'000'000, 50);
    std::printf("[1, 10^8] on %2u threads: %.3f us per fundamental D (%.1f s, %zu rows; target 1 us on 4)\n", t,
                microseconds_per_row(run), run.seconds, run.rows.size());
    std::fflush(stdout);
  }
  const double one = single_d_microseconds(100'000'000'000, 200);
  const Run run = table_run(100'000'000'000, 100'000'020'000, cores, std::nullopt);
  check(run, 100'000'000'000, 100'000'020'000, 10);
  const double rate = 1e6 / microseconds_per_row(run);
  std::printf("window of 2 x 10^4 at 10^11 on %u threads: %.0f fundamental D/s = %.2f x cores x the one-thread "
              "single-D rate (%.0f D/s; target 0.6)\n", cores, rate, rate / (cores * 1e6 / one), 1e6 / one);
}

}  // namespace
