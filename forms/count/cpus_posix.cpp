// The processors on POSIX systems: on Linux the CPUs of the affinity mask (sched_getaffinity)
// and the cgroup quota; elsewhere what std::thread reports.
#if defined(__linux__)
#include <sched.h>
#endif

#include <algorithm>
#include <cerrno>
#include <thread>

#include "forms/count/cpus.h"

namespace tessal {
namespace {

// The CPUs of the affinity mask, or none where it cannot be read.
std::optional<unsigned> affinity_cpus() {
#if defined(__linux__)
  // The mask is as large as the kernel's: grown until sched_getaffinity takes it.
  for (int cpus = 1024; cpus <= (1 << 20); cpus *= 2) {
    cpu_set_t* set = CPU_ALLOC(cpus);
    if (set == nullptr) return std::nullopt;
    const std::size_t size = CPU_ALLOC_SIZE(cpus);
    const int result = sched_getaffinity(0, size, set);
    const int error = errno;
    const int count = result == 0 ? CPU_COUNT_S(size, set) : 0;
    CPU_FREE(set);
    if (result == 0) return count > 0 ? std::optional<unsigned>(count) : std::nullopt;
    if (error != EINVAL) return std::nullopt;
  }
#endif
  return std::nullopt;
}

// The CPUs the cgroup quota grants, or none; read once a process: its files took some
// 130 us to read (as long as a whole count at 10^10), and a quota seldom changes while a
// process runs. The affinity mask, one quick call, is read each time.
std::optional<unsigned> quota_cpus() {
#if defined(__linux__)
  static const std::optional<unsigned> quota = []() -> std::optional<unsigned> {
    const std::optional<std::string> cgroups = read_whole_file("/proc/self/cgroup");
    const std::optional<std::string> mountinfo = read_whole_file("/proc/self/mountinfo");
    if (!cgroups || !mountinfo) return std::nullopt;
    return cgroup_cpu_limit(*cgroups, *mountinfo, read_whole_file);
  }();
  return quota;
#else
  return std::nullopt;
#endif
}

}  // namespace

unsigned usable_cpus() {
  const std::optional<unsigned> affinity = affinity_cpus();
  unsigned cpus = affinity ? *affinity : std::max(1u, std::thread::hardware_concurrency());
  if (const std::optional<unsigned> limit = quota_cpus()) cpus = std::min(cpus, *limit);
  return std::max(cpus, 1u);
}

}  // namespace tessal
