// The leaves of a segment against a plain filter over its lanes: runs of every length around
// the sixteen lanes the AVX-512 version takes at a time, at every offset in a segment, after
// leaves and waiting entries already collected; both the version this processor runs and
// the plain one.
#include "forms/count/collect_leaves.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace tessal {
namespace {

struct Segment {
  std::vector<std::uint32_t> primes, n, r, t;
};

// Lanes with every mix of n = 0, 1, 2 and t = 1 or not, and primes with k from 1 to 12.
Segment random_segment(std::size_t lanes, std::uint32_t seed) {
  std::mt19937 random(seed);
  Segment s;
  std::uint32_t p = 1'000'001;
  for (std::size_t i = 0; i < lanes; ++i) {
    // Not primes, but odd numbers with p - 1 = 2^k q: all that is read of them.
    p += 2 * (1 + random() % 8);
    const std::uint32_t k = 1 + random() % 12;
    const std::uint32_t q = (p >> k) | 1;
    s.primes.push_back((q << k) + 1);
    s.n.push_back(random() % 3);
    s.r.push_back(random() % 1000);
    s.t.push_back(random() % 3 == 0 ? 1 : 2 + random() % 1000);
  }
  return s;
}

struct Lists {
  std::vector<std::uint32_t> q, w;
  std::vector<std::uint64_t> waiting;
};

// The leaves and waiting entries of [first, end) by the definition, appended to `lists`.
void plain_filter(const Segment& s, std::size_t first, std::size_t end, Lists& lists) {
  for (std::size_t i = first; i < end; ++i) {
    if (s.n[i] == 0) continue;
    if (s.n[i] == 2 && s.t[i] != 1) {
      const auto k = static_cast<std::uint64_t>(std::countr_zero(s.primes[i] - 1));
      lists.waiting.push_back(Waiting::entry(k, lists.q.size(), i));
    }
    lists.q.push_back(s.primes[i]);
    lists.w.push_back(s.r[i]);
  }
}

TEST(CollectLeaves, NoLeafOrWaitingEntryLostMovedOrAdded) {
  const Segment s = random_segment(200, 7);
  const SegmentPowers powers{s.primes.data(), s.n.data(), s.r.data(), s.t.data()};
  const struct {
    CollectLeaves collect;
    const char* name;
  } versions[] = {{collect_leaves, "plain"}, {pick_collect_leaves(), "this processor's"}};
  for (const auto& version : versions) {
    for (std::size_t first = 0; first < 40; first += 3) {
      for (const std::size_t length : {0, 1, 2, 15, 16, 17, 31, 32, 33, 100}) {
        SCOPED_TRACE(std::string(version.name) + ": run [" + std::to_string(first) + ", +" +
                     std::to_string(length) + ")");
        // Two runs, the second after the lists the first left, as the count collects them.
        const std::size_t middle = first + length, end = middle + 20;
        Lists expected;
        plain_filter(s, first, middle, expected);
        plain_filter(s, middle + 5, end, expected);
        std::vector<std::uint32_t> q(s.primes.size() + collect_slack),
            w(s.primes.size() + collect_slack);
        std::vector<std::uint64_t> waiting(s.primes.size() + collect_slack);
        LeafLists lists{q.data(), w.data(), waiting.data()};
        version.collect(powers, first, middle, lists);
        version.collect(powers, middle + 5, end, lists);
        ASSERT_EQ(lists.leaves, expected.q.size());
        ASSERT_EQ(lists.waiting_count, expected.waiting.size());
        for (std::size_t j = 0; j < lists.leaves; ++j) {
          ASSERT_EQ(q[j], expected.q[j]) << "leaf " << j;
          ASSERT_EQ(w[j], expected.w[j]) << "leaf " << j;
        }
        for (std::size_t j = 0; j < lists.waiting_count; ++j) {
          ASSERT_EQ(waiting[j], expected.waiting[j]) << "waiting entry " << j;
        }
      }
    }
  }
}

}  // namespace
}  // namespace tessal
