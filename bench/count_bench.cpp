// Times the fast count of reduced forms (on the threads it picks itself) against the
// straightforward count at fixed D, with every result checked against its known value, then
// prints the two times and their ratio; then the fast count at 10^12, 10^15 and 2^53 - 1 on
// 1, 2, 4, 8 and every thread, with the speed-up over one thread and the peak memory of a
// process counting only 2^53 - 1 on that many threads; then the lane width the powers ran on.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "forms/fast_count.h"
#include "forms/reduced_forms.h"
#include "forms/straightforward_count.h"
#include "forms/count/cpus.h"
#include "forms/count/residue_powers.h"

namespace {

struct Case {
  std::uint64_t d, h;
  bool straightforward;  // the straightforward count is timed too (it takes under 20 s)
};

// H from the class number formula (the D are f^2 times -4, -40 or a fundamental D).
const Case cases[] = {
    {1'000'000, 438, true},
    {100'000'000, 4'688, true},
    {1'000'000'000, 23'430, true},
    {10'000'000'000, 48'438, true},
    {10'000'000'019, 39'809, true},
    {1'000'000'000'000, 492'188, false},
    {1'000'000'000'000'000, 24'804'624, false},
    {9'007'199'254'740'991, 63'977'664, false},
};

template <std::uint64_t (*Count)(std::uint64_t)>
void count_forms(benchmark::State& state, Case c) {
  for (auto _ : state) {
    const std::uint64_t h = Count(c.d);
    if (h != c.h) {
      state.SkipWithError(("wrong count " + std::to_string(h)).c_str());
      break;
    }
    benchmark::DoNotOptimize(h);
  }
}

// The fastest repetition of a benchmark, in milliseconds: wall clock and processor time
// (they differ when the machine is shared and the hypervisor takes the processor away).
struct Best {
  double real = -1, cpu = -1;
};

// Keeps the fastest repetition of every benchmark, by name, while the console shows them all.
class MinimumReporter : public benchmark::ConsoleReporter {
 public:
  MinimumReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      // In the benchmarks' unit, milliseconds.
      const double real = run.GetAdjustedRealTime(), cpu = run.GetAdjustedCPUTime();
      Best& best = best_[run.run_name.function_name];
      if (best.real < 0 || real < best.real) best.real = real;
      if (best.cpu < 0 || cpu < best.cpu) best.cpu = cpu;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  Best best(const std::string& name) const {
    const auto it = best_.find(name);
    return it == best_.end() ? Best{} : it->second;
  }

 private:
  std::map<std::string, Best> best_;
};

std::string name(const char* kind, std::uint64_t d) { return std::string(kind) + "/" + std::to_string(d); }

constexpr const char* lone_count = "--lone-count";

constexpr int thread_runs = 15;

// ---- the count on 1, 2, 4, 8 and every thread ----

// The fastest of `runs` counts of D on `threads` threads, in ms; -1 if one gave a wrong H.
double fastest_count(const Case& c, unsigned threads, int runs) {
  double best = -1;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    const std::uint64_t h = tessal::count_reduced_forms_fast(c.d, threads);
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    if (h != c.h) return -1;
    if (best < 0 || took.count() < best) best = took.count();
  }
  return best;
}

// Peak resident memory in MB of a fresh process (this program again, started with
// --lone-count N) that counts only D = 2^53 - 1, on N threads: the child's own VmHWM, which it
// writes to a pipe (the rusage of a child counts the pages it shared with this process
// between its fork and its exec, as large as this process by now).
double peak_of_lone_count(unsigned threads) {
  const std::string n = std::to_string(threads);
  int out[2];
  if (pipe(out) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    execl("/proc/self/exe", "count_bench", lone_count, n.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  std::string text;
  char buffer[256];
  for (ssize_t got; (got = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(got));
  close(out[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || text.empty()) return -1;
  return std::stod(text) / 1024;
}

// The peak resident memory of this process so far, in kB (VmHWM), or -1.
long own_peak_kb() {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return -1;
  long kb = -1;
  char line[256];
  while (std::fgets(line, sizeof line, status) != nullptr) {
    if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1) break;
  }
  std::fclose(status);
  return kb;
}

void print_thread_table() {
  const unsigned cores = tessal::usable_cpus();
  std::vector<unsigned> teams = {1, 2, 4, 8};
  if (cores != 1 && cores != 2 && cores != 4 && cores != 8) teams.push_back(cores);
  const Case* rows[] = {&cases[5], &cases[6], &cases[7]};  // 10^12, 10^15, 2^53 - 1
  std::printf("\nthe fast count on a team of threads, fastest of %d runs (ms), speed-up over one "
              "thread, and the peak memory of a process counting only 2^53 - 1 (MB)\n%8s",
              thread_runs, "threads");
  for (const Case* c : rows) std::printf(" %18llu %7s", static_cast<unsigned long long>(c->d), "x");
  std::printf(" %10s\n", "peak MB");
  std::vector<double> one(std::size(rows));
  for (const unsigned threads : teams) {
    std::printf("%8u", threads);
    for (std::size_t i = 0; i < std::size(rows); ++i) {
      const double ms = fastest_count(*rows[i], threads, thread_runs);
      if (threads == 1) one[i] = ms;
      if (ms < 0) std::printf(" %18s %7s", "wrong count", "-");
      else std::printf(" %18.3f %7.2f", ms, one[i] / ms);
    }
    std::printf(" %10.1f\n", peak_of_lone_count(threads));
  }
  std::printf("(unless TESSAL_THREADS says otherwise the program takes %u thread(s) at 10^12, %u at "
              "10^15 and %u at 2^53 - 1: one for each of the %u CPUs it may use, but at most %llu "
              "and one more for every %llu chunks of the prime range, and at most %llu)\n",
              tessal::count_threads(rows[0]->d), tessal::count_threads(rows[1]->d),
              tessal::count_threads(rows[2]->d), cores,
              static_cast<unsigned long long>(tessal::team_base),
              static_cast<unsigned long long>(tessal::chunks_per_member),
              static_cast<unsigned long long>(tessal::max_default_threads));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == lone_count) {
    const auto threads = static_cast<unsigned>(std::stoul(argv[2]));
    if (tessal::count_reduced_forms_fast(9'007'199'254'740'991, threads) != 63'977'664) return 1;
    std::printf("%ld\n", own_peak_kb());
    return 0;
  }
  for (const Case& c : cases) {
    benchmark::RegisterBenchmark(name("fast", c.d).c_str(),
                                 count_forms<tessal::count_reduced_forms_fast>, c)
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(5);
    if (c.straightforward) {
      benchmark::RegisterBenchmark(name("straightforward", c.d).c_str(),
                                   count_forms<tessal::count_reduced_forms_straightforward>, c)
          ->Unit(benchmark::kMillisecond)
          ->Iterations(1)
          ->Repetitions(c.d >= 1'000'000'000 ? 1 : 3);
    }
  }
  benchmark::Initialize(&argc, argv);
  MinimumReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  std::printf("\n%18s %10s %12s %12s %18s %8s\n", "D", "H", "fast (ms)", "fast cpu", "straightfwd (ms)",
              "ratio");
  for (const Case& c : cases) {
    const Best fast = reporter.best(name("fast", c.d));
    const Best plain = reporter.best(name("straightforward", c.d));
    if (fast.real < 0) continue;  // filtered out, or failed
    std::printf("%18llu %10llu %12.3f %12.3f", static_cast<unsigned long long>(c.d),
                static_cast<unsigned long long>(c.h), fast.real, fast.cpu);
    if (plain.real < 0) {
      std::printf(" %18s %8s\n", "-", "-");
    } else {
      std::printf(" %18.1f %8.0f\n", plain.real, plain.real / fast.real);
    }
  }
  print_thread_table();
  rusage self{};
  getrusage(RUSAGE_SELF, &self);
  std::printf("\npowers of -D mod p in lanes of %d doubles\n", tessal::lane_width());
  std::printf("peak memory: this process %.1f MB\n", static_cast<double>(self.ru_maxrss) / 1024);
  return 0;
}
