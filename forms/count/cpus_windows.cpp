// The processors on Windows: what std::thread reports, the processors of the system.
#include <algorithm>
#include <thread>

#include "forms/count/cpus.h"

namespace tessal {

unsigned usable_cpus() { return std::max(1u, std::thread::hardware_concurrency()); }

}  // namespace tessal
