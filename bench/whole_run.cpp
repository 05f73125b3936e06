// Times whole runs of the program, `printf 'D\rY\r0\r' | tessal` from start to exit, for
// fixed D: on its own thread choice and on one thread (TESSAL_THREADS=1), and beside them
// PARI/GP's `gp -q` computing qfbclassno(-D), the runs of each alternated so that a change
// of load falls on all alike. Optionally pinned to the first N CPUs the bench may use, each
// with a busy loop of its own beside the runs. Prints the fastest and the median run of
// each, the ratio of the medians to one thread, and each run's HD checked against the
// others'.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

struct Options {
  std::string program = "build/tessal";
  int runs = 21;
  int cpus = 0;  // 0: every CPU the bench may use
  bool busy = false;
  bool gp = false;
  std::vector<std::string> threads;  // further ways: TESSAL_THREADS set to each
  std::string other;                 // a further way: this program on its own thread choice
  std::vector<std::string> ds;
};

// One way of running: the program with TESSAL_THREADS set or not, or gp.
struct Way {
  std::string name;
  const char* threads;  // TESSAL_THREADS, or nullptr for unset
  bool gp;
  const char* program = nullptr;  // none: the bench's --program
};

struct Run {
  double ms;
  std::string result;  // the HD line, or gp's answer
};

cpu_set_t first_cpus(int n) {
  cpu_set_t all, set;
  sched_getaffinity(0, sizeof all, &all);
  CPU_ZERO(&set);
  for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < n; ++cpu) {
    if (CPU_ISSET(cpu, &all)) CPU_SET(cpu, &set), ++taken;
  }
  return set;
}

std::optional<Run> run_once(const Options& o, const Way& way, const std::string& d) {
  const std::string input = way.gp ? "qfbclassno(-" + d + ")\n" : d + "\rY\r0\r";
  char path[] = "/tmp/tessal-bench-XXXXXX";
  const int in = mkstemp(path);
  unlink(path);
  if (in < 0 || write(in, input.data(), input.size()) != static_cast<ssize_t>(input.size())) return {};
  lseek(in, 0, SEEK_SET);
  int out[2];
  if (pipe(out) != 0) return {};
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in, 0);
    dup2(out[1], 1);
    close(out[0]);
    if (way.threads) setenv("TESSAL_THREADS", way.threads, 1);
    else unsetenv("TESSAL_THREADS");
    if (way.gp) execlp("gp", "gp", "-q", "-f", static_cast<char*>(nullptr));
    else {
      const char* const program = way.program ? way.program : o.program.c_str();
      execl(program, program, static_cast<char*>(nullptr));
    }
    _exit(127);
  }
  close(out[1]);
  close(in);
  std::string text;
  char buf[65536];
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  Run run{took.count(), ""};
  if (way.gp) {
    run.result = text.substr(0, text.find('\n'));
  } else {
    const std::size_t at = text.find("HD ");
    if (at == std::string::npos) return {};
    run.result = text.substr(at, text.find('\r', at) - at);
  }
  return run;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--program" && i + 1 < argc) o.program = argv[++i];
    else if (a == "--runs" && i + 1 < argc) o.runs = std::atoi(argv[++i]);
    else if (a == "--cpus" && i + 1 < argc) o.cpus = std::atoi(argv[++i]);
    else if (a == "--busy") o.busy = true;
    else if (a == "--gp") o.gp = true;
    else if (a == "--threads" && i + 1 < argc) o.threads.push_back(argv[++i]);
    else if (a == "--other" && i + 1 < argc) o.other = argv[++i];
    else if (!a.empty() && a[0] != '-') o.ds.push_back(a);
    else {
      std::fprintf(stderr,
                   "usage: whole_run [--program PATH] [--runs N] [--cpus N [--busy]] [--gp]\n"
                   "                 [--threads N]... [--other PATH] D...\n");
      return 2;
    }
  }
  if (o.ds.empty()) o.ds = {"1000000000039", "100000000000031", "9007199254740991"};

  // Pinned to the first N CPUs: the bench, and so the runs it starts; a busy loop on each.
  std::vector<pid_t> loops;
  if (o.cpus > 0) {
    const cpu_set_t set = first_cpus(o.cpus);
    sched_setaffinity(0, sizeof set, &set);
    if (o.busy) {
      for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (!CPU_ISSET(cpu, &set)) continue;
        const pid_t pid = fork();
        if (pid == 0) {
          cpu_set_t one;
          CPU_ZERO(&one);
          CPU_SET(cpu, &one);
          sched_setaffinity(0, sizeof one, &one);
          volatile unsigned long spin = 0;
          for (;;) spin = spin + 1;
        }
        loops.push_back(pid);
      }
    }
  }

  std::vector<Way> ways = {{"default", nullptr, false}, {"1 thread", "1", false}};
  if (o.gp) ways.push_back({"gp -q qfbclassno", nullptr, true});
  for (const std::string& n : o.threads) ways.push_back({n + " threads", n.c_str(), false});
  if (!o.other.empty()) ways.push_back({"other, default", nullptr, false, o.other.c_str()});
  std::printf("whole runs of %s, %d of each alternated%s%s\n", o.program.c_str(), o.runs,
              o.cpus > 0 ? (", pinned to " + std::to_string(o.cpus) + " CPUs").c_str() : "",
              o.busy ? ", a busy loop on each" : "");
  std::printf("%18s %-18s %10s %10s %8s  %s\n", "D", "way", "fastest", "median", "x 1 thr", "result");
  for (const std::string& d : o.ds) {
    std::vector<std::vector<double>> times(ways.size());
    std::vector<std::string> results(ways.size());
    bool failed = false;
    for (int r = 0; r < o.runs && !failed; ++r) {
      for (std::size_t w = 0; w < ways.size(); ++w) {
        const std::optional<Run> run = run_once(o, ways[w], d);
        if (!run) {
          std::printf("%18s %-18s failed\n", d.c_str(), ways[w].name.c_str());
          failed = true;
          break;
        }
        if (!results[w].empty() && results[w] != run->result) {
          std::printf("%18s %-18s gave %s, before %s\n", d.c_str(), ways[w].name.c_str(),
                      run->result.c_str(), results[w].c_str());
          failed = true;
        }
        results[w] = run->result;
        times[w].push_back(run->ms);
      }
    }
    if (results[0] != results[1]) std::printf("%18s the two HD lines differ\n", d.c_str());
    const double one = median(times[1]);
    for (std::size_t w = 0; w < ways.size(); ++w) {
      if (times[w].empty()) continue;
      std::printf("%18s %-18s %8.2f ms %7.2f ms %8.2f  %s\n", d.c_str(), ways[w].name.c_str(),
                  *std::min_element(times[w].begin(), times[w].end()), median(times[w]),
                  median(times[w]) / one, results[w].c_str());
    }
  }
  for (const pid_t pid : loops) kill(pid, SIGKILL);
  for (const pid_t pid : loops) waitpid(pid, nullptr, 0);
  return 0;
}
