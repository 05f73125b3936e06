// The count's threads on POSIX systems: pthreads, detached, with the stack size set.
#include <pthread.h>

#include "forms/count/threads.h"

namespace tessal {
namespace {

void* thread_main(void* start) {
  const ThreadStart& s = *static_cast<const ThreadStart*>(start);
  s.run(s.argument);
  return nullptr;
}

}  // namespace

bool start_detached_thread(const ThreadStart& start, std::size_t stack_bytes) {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  pthread_t thread;
  const bool started =
      pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED) == 0 &&
      pthread_attr_setstacksize(&attributes, stack_bytes) == 0 &&
      pthread_create(&thread, &attributes, thread_main, const_cast<ThreadStart*>(&start)) == 0;
  pthread_attr_destroy(&attributes);
  return started;
}

}  // namespace tessal
