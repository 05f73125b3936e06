// The count at 2^53 - 1 timed in one process, for the Windows build under Wine beside the
// Linux build (bench/windows_side_by_side.sh): the fastest and the median of many runs on the
// default team and on one thread, every result checked, and the vector width the lanes ran
// on. Plain C++ (no benchmark library), so that it builds for both platforms.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "forms/count/residue_powers.h"
#include "forms/fast_count.h"

namespace {

constexpr std::uint64_t top = 9'007'199'254'740'991;  // 2^53 - 1
constexpr std::uint64_t top_h = 63'977'664;
constexpr int runs = 40;

struct Times {
  double fastest_ms, median_ms;
};

// requires threads >= 1
bool time_count(unsigned threads, Times& times) {
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    const std::uint64_t h = tessal::count_reduced_forms_fast(top, threads);
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    if (h != top_h) {
      std::fprintf(stderr, "count_side: H = %llu at 2^53 - 1 on %u threads, not %llu\n",
                   static_cast<unsigned long long>(h), threads, static_cast<unsigned long long>(top_h));
      return false;
    }
    ms.push_back(took.count());
  }
  std::sort(ms.begin(), ms.end());
  times = {ms.front(), ms[ms.size() / 2]};
  return true;
}

}  // namespace

int main() {
  const unsigned team = tessal::count_threads(top);
  Times on_team{}, alone{};
  if (!time_count(team, on_team) || !time_count(1, alone)) return 1;
  std::printf("lanes %d, team %u: fastest %.2f ms, median %.2f ms; one thread: fastest %.2f ms, median %.2f ms\n",
              tessal::lane_width(), team, on_team.fastest_ms, on_team.median_ms, alone.fastest_ms, alone.median_ms);
  return 0;
}
