// The count of reduced forms in O(sqrt D). A form has a <= X = floor(sqrt(D/3)); for a given
// a its middle coefficients are the roots b in (-a, a] of b^2 = -D (mod 4a). Up to
// Y = floor(sqrt(D)/2) every root gives c >= a, so those a contribute the sum of a
// multiplicative function, found from its prime sums (Min_25's method). Between Y and X each
// root is built and tested: a with a prime factor above sqrt(X) while the sieve passes that
// prime, the others by a walk over small prime powers. The work is shared by a team of
// threads: pieces of the set-up, steps of the walk and chunks of the prime range, each taken
// by whichever member asks first, no member waiting for another but where a result it needs
// is not made yet; every part gives an exact integer count, so the sum is the same for every
// team size.
#include "forms/fast_count.h"

#include <algorithm>
#include <atomic>
#include <cfenv>
#include <condition_variable>
#include <cstdlib>
#include <memory_resource>
#include <mutex>
#include <new>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "arithmetic/factorize.h"
#include "arithmetic/isqrt.h"
#include "forms/count/cpus.h"
#include "forms/count/large_prime_pass.h"
#include "forms/count/member_memory.h"
#include "forms/count/non_residues.h"
#include "forms/count/prime_sums.h"
#include "forms/count/ranges.h"
#include "forms/count/residue_powers.h"
#include "forms/count/small_roots.h"
#include "forms/count/smooth_walk.h"
#include "forms/count/team.h"
#include "forms/count/work_share.h"

namespace tessal {
namespace {

// Round-to-nearest for the lanes while a count runs; the threads take the caller's mode.
class RoundToNearest {
 public:
  RoundToNearest() : old_(std::fegetround()) {
    if (old_ != FE_TONEAREST) std::fesetround(FE_TONEAREST);
  }
  ~RoundToNearest() {
    if (old_ != FE_TONEAREST) std::fesetround(old_);
  }
  RoundToNearest(const RoundToNearest&) = delete;
  RoundToNearest& operator=(const RoundToNearest&) = delete;

 private:
  int old_;
};

// Pieces of the set-up and of the walk handed out at a time.
constexpr std::uint64_t small_primes_per_piece = 16;
constexpr std::uint64_t cofactors_per_block = 512;
constexpr std::uint64_t walk_steps_per_piece = 1;
// A member's run of chunks is what is left divided by this many times the members.
constexpr std::uint64_t runs_per_member = 2;

// At most this many members sieve the prime range (see max_default_threads), so that a team
// of 64 stays within 16 MB; the members past them help with the set-up and the walk.
constexpr unsigned max_sieving_members = static_cast<unsigned>(max_default_threads);

// What the members of one count share. What later work needs is made on boards of pieces,
// in this order: the set-up (the small primes' roots, the tables of inverses), the weights of
// the sum over a <= Y, the walk's leaves, the cofactor blocks and the cofactor table joined
// from them (all from the roots). The walk and the chunks of the prime range are handed out
// from queues; the prime sums and the count are what they add to. A result made by a member
// lives in that member's memory (its slice of the team's block, or the allocator's when the
// count runs alone), which lives as long as this.
class SharedCount {
 public:
  SharedCount(const Ranges& range, unsigned members)
      : memory_(members > 1 ? std::make_optional<MemberMemory>(members) : std::nullopt),
        r(range),
        sieve(sieve_small_primes(r)),
        small_runs((sieve.primes.size() + small_primes_per_piece - 1) / small_primes_per_piece),
        inverses(sieve),
        setup(small_runs.size() + inverses.pieces()),
        blocks((r.m_max + cofactors_per_block - 1) / cofactors_per_block),
        block_board(blocks.size()),
        chunk_runs(r.chunks, r.chunks - r.full_chunks + 1, runs_per_member * members),
        sums(r.y, r.chunks) {}

  // One member's part of the count, all of it when it is the only one.
  void take_part(unsigned member) {
    try {
      if (const std::uint64_t forms = count(member)) count_.fetch_add(forms, std::memory_order_relaxed);
    } catch (...) {
      stop_.store(true);
      for (PieceBoard* board : {&setup, &weights_board, &leaves_board, &block_board, &join_board}) {
        board->stop_all();
      }
      throw;
    }
  }

  // Every a <= Y, with all its roots, once every member has returned; plus the forms counted.
  std::uint64_t finish() {
    sums.merge(r);
    std::uint64_t h = count_.load();
    // The weights were made by a member past the set-up, which every member that returned
    // passed.
    if (r.y >= 1) h += 1 + sums.weighted(*weights);
    return h;
  }

 private:
  // The weights of the sum over 2 <= a <= Y, from the small primes' root counts.
  SumWeights make_weights(std::pmr::memory_resource* memory) const {
    std::pmr::vector<const SmallPrime*> useful(memory);
    for (const SmallPrime& sp : sieve.primes) {
      if (sp.p * sp.p <= r.y && sp.count(1) > 0) useful.push_back(&sp);
    }
    return sums.weights_above(useful, r.y, 1, memory);
  }

  std::uint64_t count(unsigned member) {
    std::pmr::memory_resource* const memory =
        memory_ ? memory_->of(member) : std::pmr::get_default_resource();
    std::vector<SmallPrime>& small = sieve.primes;
    std::optional<LargePrimePass> large;
    if (sieving_.fetch_add(1, std::memory_order_relaxed) < max_sieving_members) {
      large.emplace(r, small, non_residues, memory);
    }

    // Step 1: the roots for the small primes and the walk's inverses; the sieve's patterns
    // (once a process) on the calling thread, whose memory they take, while the others come.
    if (member == 0) large->warm_up();
    const auto setup_piece = [&](std::size_t i) {
      if (i < small_runs.size()) {
        const std::size_t first = i * small_primes_per_piece;
        const std::span<SmallPrime> primes(small.data() + first,
                                           std::min(small.size() - first, small_primes_per_piece));
        SmallRootsRun run = find_small_roots(r, primes, memory);
        if (!setup.keep(i)) return;
        attach_small_roots(primes, small_runs[i].emplace(std::move(run)));
      } else {
        const std::size_t piece = i - small_runs.size();
        const std::pmr::vector<std::uint16_t> made = inverses.make(piece, memory);
        if (!setup.keep(i)) return;
        inverses.keep(piece, made);
      }
      setup.finished(i);
    };
    if (!finish_pieces(setup, member, stop_, setup_piece)) return 0;

    // The weights of the sum over a <= Y, which need the small primes' roots only: made by
    // the first member here while the others go on, not by the caller once all have returned.
    const auto weights_piece = [&](std::size_t i) {
      SumWeights made = make_weights(memory);
      if (!weights_board.keep(i)) return;
      weights.emplace(std::move(made));
      weights_board.finished(i);
    };
    make_fresh_pieces(weights_board, weights_piece);

    // The walk's leaves and the cofactor blocks, from the roots; the table is joined by the
    // member that finishes the last block, and the walk goes on meanwhile.
    const auto leaves_piece = [&](std::size_t i) {
      WalkLeaves made = make_walk_leaves(r, small, inverses, memory);
      if (!leaves_board.keep(i)) return;
      walk_leaves.emplace(std::move(made));
      leaves_board.finished(i);
    };
    const auto join_piece = [&](std::size_t i) {
      CofactorRoots made = join_cofactor_blocks(r, blocks, memory);
      if (!join_board.keep(i)) return;
      cofactors.emplace(std::move(made));
      join_board.finished(i);
    };
    const auto block_piece = [&](std::size_t b) {
      const std::uint64_t first = 1 + b * cofactors_per_block;
      CofactorBlock made =
          cofactor_block(sieve, first, std::min(first + cofactors_per_block - 1, r.m_max), memory);
      if (!block_board.keep(b)) return;
      blocks[b].emplace(std::move(made));
      if (block_board.finished(b)) make_fresh_pieces(join_board, join_piece);
    };
    make_fresh_pieces(leaves_board, leaves_piece);
    make_fresh_pieces(block_board, block_piece);
    if (blocks.empty()) make_fresh_pieces(join_board, join_piece);

    // Step 2: the window's a with small prime factors only, the walk shared out in pieces.
    if (!finish_pieces(leaves_board, member, stop_, leaves_piece)) return 0;
    std::uint64_t forms = SmoothWalk(r, *walk_leaves, inverses, walk_pieces, memory).run(small[0]);

    // Step 3: the primes up to X chunk by chunk, once the cofactor table is complete; each
    // chunk fills its part of the prime sums and counts the window's a that have a large
    // prime factor in it.
    if (!large) return forms;
    if (!finish_pieces(block_board, member, stop_, block_piece)) return 0;
    if (!finish_pieces(join_board, member, stop_, join_piece)) return 0;
    for (RunDispenser::Run run; (run = chunk_runs.take()).first < run.end;) {
      for (std::uint64_t c = run.first; c < run.end; ++c) {
        if (stop_.load(std::memory_order_relaxed)) return 0;
        PrimeSums::Chunk chunk(sums, c, c == 0 ? 0 : r.chunk_end(c - 1) + 1, r.chunk_end(c));
        forms += large->run(c, run.end, chunk, *cofactors);
        chunk.finish();
      }
    }
    return forms;
  }

  std::optional<MemberMemory> memory_;  // first: the results below may live in it
  const Ranges& r;
  SmallSieve sieve;
  const NonResidues& non_residues = NonResidues::shared();
  std::vector<std::optional<SmallRootsRun>> small_runs;
  InverseTables inverses;
  PieceBoard setup;
  std::optional<WalkLeaves> walk_leaves;
  PieceBoard leaves_board{1};
  std::vector<std::optional<CofactorBlock>> blocks;
  PieceBoard block_board;
  std::optional<CofactorRoots> cofactors;
  PieceBoard join_board{1};
  Dispenser walk_pieces{walk_steps_per_piece};
  // The chunks in runs, so that a member's sieve goes on from one chunk to the next (each
  // new start costs a pass over every sieving prime); the cuts of the first chunk, which
  // hold the most forms, one at a time.
  RunDispenser chunk_runs;
  PrimeSums sums;
  std::optional<SumWeights> weights;
  PieceBoard weights_board{1};
  std::atomic<unsigned> sieving_{0};
  std::atomic<std::uint64_t> count_{0};
  std::atomic<bool> stop_{false};  // a member failed: the others leave off
};

// The count on at most `threads` members. The shared state is made by the calling thread
// while the team's threads start, the others waiting for it: in a fresh process the threads'
// start takes longer than the making (some 0.4 ms at 2^53 - 1), and each member's own start
// then costs the count nothing.
std::uint64_t count_on_team(const Ranges& r, unsigned threads) {
  // A lock and a condition, not an atomic's wait: the C++ library of the Windows build can
  // miss an atomic's notification where the platform has no futex.
  std::optional<SharedCount> shared;
  enum class State { making, made, not_made };
  State state = State::making;
  std::mutex lock;
  std::condition_variable settled;
  const auto settle = [&](State now) {
    const std::lock_guard hold(lock);
    state = now;
    settled.notify_all();
  };
  run_team(threads, [&](unsigned member) {
    if (member == 0) {
      try {
        shared.emplace(r, threads);
      } catch (...) {
        settle(State::not_made);
        throw;
      }
      settle(State::made);
    } else {
      std::unique_lock hold(lock);
      settled.wait(hold, [&] { return state != State::making; });
      if (state != State::made) return;
    }
    shared->take_part(member);
  });
  return shared->finish();
}

}  // namespace

std::optional<unsigned> thread_count_from(const char* text) {
  if (text == nullptr || *text == '\0') return std::nullopt;
  unsigned n = 0;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return std::nullopt;
    n = 10 * n + static_cast<unsigned>(*c - '0');
    if (n > max_count_threads) return std::nullopt;  // also before it could overflow
  }
  if (n < 1) return std::nullopt;
  return n;
}

unsigned count_threads(std::uint64_t d) {
  if (const std::optional<unsigned> fixed = thread_count_from(std::getenv("TESSAL_THREADS"))) {
    return *fixed;
  }
  if (d < threads_from) return 1;
  const std::uint64_t chunks = whole_chunks(isqrt(d / 3), default_windows_per_chunk);
  return static_cast<unsigned>(std::min<std::uint64_t>(
      {usable_cpus(), team_base + chunks / chunks_per_member, max_default_threads}));
}

std::uint64_t count_reduced_forms_fast(std::uint64_t d) {
  return count_reduced_forms_fast(d, count_threads(d));
}

std::uint64_t count_reduced_forms_fast(std::uint64_t d, unsigned threads,
                                       std::uint64_t windows_per_chunk) {
  // The lanes are exact for primes below 2^26 only, which every D up to max_exact keeps to.
  if (d > static_cast<std::uint64_t>(max_exact)) {
    throw std::domain_error("count of reduced forms: D = " + std::to_string(d) + " above 2^53 - 1");
  }
  if (d < 3 || d % 4 == 1 || d % 4 == 2) return 0;
  const Ranges r(d, std::max<std::uint64_t>(windows_per_chunk, 1));
  static_assert(3 * max_lane_prime * max_lane_prime > static_cast<std::uint64_t>(max_exact));
  const RoundToNearest rounding;
  threads = static_cast<unsigned>(std::clamp<std::uint64_t>(threads, 1, r.full_chunks));
  if (threads == 1) return count_on_team(r, 1);
  // A team whose members cannot all get their memory gives way to one thread, which needs
  // the least; where even that fails, std::bad_alloc goes to the caller.
  try {
    return count_on_team(r, threads);
  } catch (const std::bad_alloc&) {
  }
  return count_on_team(r, 1);
}

}  // namespace tessal
