// A team of threads for one count: the calling thread and the others side by side, each
// taking its work from queues the work itself keeps, so that no member ever waits at a fixed
// point for the others. Only the calling thread takes asynchronous signals.
#pragma once

#include <cstddef>
#include <functional>

namespace tessal {

// The stack of each thread of a team: a member of the count keeps its data on the heap and
// recurses at most 16 calls deep (the smooth walk), a few kilobytes; this leaves room many
// times over, and more in the sanitizers' builds, whose frames are larger.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr std::size_t member_stack_bytes = std::size_t{4} << 20;
#else
constexpr std::size_t member_stack_bytes = std::size_t{256} << 10;
#endif

// Runs work(member) for the members 0 ... members - 1 at once, member 0 on the calling
// thread. The calling thread starts member 1 only and goes on to its work; member 1 starts
// the others and then takes its part. Only member 1 makes threads: a thread that makes one
// first takes memory of its own from the C library (a new arena of its allocator), whose
// mappings held up the members already counting (the process's memory-map lock) by
// milliseconds when every member started two more. A member that cannot be started (no
// thread or no memory to be had) is left out: work must be handed out by whoever is there,
// never by member number alone (member 0 is always there). The threads block every
// asynchronous signal (SIGTERM, SIGHUP, SIGINT and the rest), so the calling thread's
// handlers take them.
// Returns once every member that started has returned from work, and no thread touches
// anything of the team's after that; the first exception a member threw is thrown again
// then.
// requires members >= 1
void run_team(unsigned members, const std::function<void(unsigned)>& work);

}  // namespace tessal
