// The count of reduced forms in O(sqrt D) time and O(D^(1/4)) memory: the same number as
// the straightforward count for every D, non-primitive forms included, on any number of
// threads.
#pragma once

#include <cstdint>
#include <optional>

namespace tessal {

// Above this many threads a count gains nothing (and the team is capped there).
constexpr unsigned max_count_threads = 256;
// From this D on a count runs on a team of threads; below it the threads' start costs a whole
// run what they save the count (measured, whole runs: at 10^12 and 10^13 a team of 4 and 5
// took as long as one thread, at 3 x 10^13 it took 0.86 times as long, at 10^14 0.58).
constexpr std::uint64_t threads_from = 20'000'000'000'000;
// Sieve windows of the prime range a thread takes at a time.
constexpr std::uint64_t default_windows_per_chunk = 2;
// A team has at most team_base threads and one more for every chunks_per_member chunks of the
// prime range: each thread takes tens of microseconds to start and set up, which a few chunks
// do not repay (measured at 10^13, 14 chunks: 4 threads 1.1 ms, 15 threads 1.9 ms; at 2^53 - 1,
// 419 chunks: 8 threads 8.5 ms, 15 threads 7.1 ms).
constexpr std::uint64_t team_base = 4;
constexpr std::uint64_t chunks_per_member = 10;

// The most threads the count takes unless TESSAL_THREADS says otherwise, and the most that
// sieve the prime range: each holds a sieve window and its buffers, some 340 KB, and so the
// program stays within 16 MB on any machine (measured at 2^53 - 1, the whole program: 24
// sieving threads peaked at 14.3 MB, 32 at up to 16.3 MB).
constexpr std::uint64_t max_default_threads = 24;

// The thread count a text gives: a whole number from 1 to max_count_threads written in plain
// decimal digits and nothing else (no sign, no blank); none for any other text or none.
std::optional<unsigned> thread_count_from(const char* text);

// The threads a count of D runs on: what TESSAL_THREADS gives (thread_count_from); otherwise
// one below threads_from, and from there one a processor the process may use (its affinity
// mask and CPU quota, forms/count/cpus.h), but at most team_base + (chunks of the prime
// range) / chunks_per_member and max_default_threads.
unsigned count_threads(std::uint64_t d);

// The reduced forms (a, b, c) with b*b - 4ac = -D, |b| <= a <= c and b >= 0 whenever |b| = a
// or a = c. Gives 0 for D = 1 or 2 mod 4, where there are none, and for D < 3. Runs on
// count_threads(d) threads.
// requires d <= max_exact (2^53 - 1); above it throws std::domain_error
std::uint64_t count_reduced_forms_fast(std::uint64_t d);

// The same count on at most `threads` threads (never more than there are chunks of
// `windows_per_chunk` sieve windows in the prime range); the result never depends on either.
std::uint64_t count_reduced_forms_fast(std::uint64_t d, unsigned threads,
                                       std::uint64_t windows_per_chunk = default_windows_per_chunk);

}  // namespace tessal
