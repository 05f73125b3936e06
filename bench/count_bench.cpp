// Times the fast count of reduced forms against the straightforward count at fixed D, with
// every result checked against its known value, then prints the two times, their ratio, the
// lane width the powers ran on and the peak memory, of this process and of a process that
// only counts D = 2^53 - 1.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "forms/fast_count.h"
#include "forms/reduced_forms.h"
#include "forms/straightforward_count.h"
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

// Peak resident memory in MB of a fresh process (this program again, started with
// --lone-count) that counts only D = 2^53 - 1.
double peak_of_lone_count() {
  const pid_t child = fork();
  if (child == 0) {
    execl("/proc/self/exe", "count_bench", lone_count, static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == lone_count) {
    return tessal::count_reduced_forms_fast(9'007'199'254'740'991) == 63'977'664 ? 0 : 1;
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
  rusage self{};
  getrusage(RUSAGE_SELF, &self);
  std::printf("\npowers of -D mod p in lanes of %d doubles\n", tessal::lane_width());
  std::printf("peak memory: this process %.1f MB, a process counting only 2^53 - 1 %.1f MB\n",
              static_cast<double>(self.ru_maxrss) / 1024, peak_of_lone_count());
  return 0;
}
