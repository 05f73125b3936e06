// The count's threads on Windows: std::thread, detached. Its stack is the default one the
// process's image asks for, which Windows only reserves and commits as it is used, so no
// size is set.
#include <exception>
#include <thread>

#include "forms/count/threads.h"

namespace tessal {

bool start_detached_thread(const ThreadStart& start, std::size_t) {
  try {
    std::thread([&start] { start.run(start.argument); }).detach();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace tessal
