// How many processors a count may keep busy at once: the CPUs the process may run on (its
// affinity mask) and what its CPU quota grants (a cgroup's cpu.max, or cpu.cfs_quota_us over
// cpu.cfs_period_us in the older hierarchy). The quota is read from the process's own files
// under /proc; the reading itself is portable, so it is tested with any text.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace tessal {

// The processors this process may use at once, at least 1: the CPUs of its affinity mask (as
// it is at the call), and no more than its CPU quota grants (as it was at the first call).
// Built from cpus_posix.cpp or cpus_windows.cpp.
unsigned usable_cpus();

// A file's whole text, or none where it cannot be read.
using ReadFile = std::function<std::optional<std::string>(const std::string& path)>;
std::optional<std::string> read_whole_file(const std::string& path);

// The whole CPUs a cgroup quota grants (quota / period rounded down, at least 1), or none
// where no quota holds; from the texts of /proc/self/cgroup and /proc/self/mountinfo, each
// file below read through `read`. The smallest quota on the way from the process's cgroup up
// to the root of its hierarchy holds, in either hierarchy (v2: cgroup2, cpu.max; v1: the
// cgroup mount with the cpu controller, cpu.cfs_quota_us and cpu.cfs_period_us).
std::optional<unsigned> cgroup_cpu_limit(const std::string& cgroups, const std::string& mountinfo,
                                         const ReadFile& read);

}  // namespace tessal
