// The team's block, allocated uninitialized (so untouched until a member writes to its
// slice) and cut into slices of whole pages, so that no two members write to one cache line;
// kept for the next team of the process: given back at the end of a count, the block (the
// pages the team touched in it) was unmapped ahead of the count's answer, which stops every
// processor that ran the team to flush its address cache, and that cost a whole run at
// 2^53 - 1 about 1 ms (medians of 161 whole runs: 15.4 against 16.4 ms; at 10^14 + 31,
// 7.7 against 8.5 ms).
#include "forms/count/member_memory.h"

#include <mutex>
#include <utility>

namespace tessal {
namespace {

// The block kept between teams, and its slices; several counts at once each take a block of
// their own, and one comes back to be kept. Never destroyed, as the kept threads are not.
struct KeptBlock {
  std::mutex lock;
  std::unique_ptr<std::byte[]> block;
  unsigned slices = 0;
};

KeptBlock& kept_block() {
  static KeptBlock* const kept = new KeptBlock;
  return *kept;
}

}  // namespace

MemberMemory::MemberMemory(unsigned members) {
  {
    KeptBlock& kept = kept_block();
    const std::lock_guard lock(kept.lock);
    if (kept.block && kept.slices >= members) {
      block_ = std::move(kept.block);
      block_slices_ = kept.slices;
    } else {
      kept.block.reset();
    }
  }
  if (!block_) {
    block_.reset(new std::byte[members * slice_bytes]);
    block_slices_ = members;
  }
  slices_.reserve(members);
  for (unsigned i = 0; i < members; ++i) {
    slices_.push_back(std::make_unique<std::pmr::monotonic_buffer_resource>(
        block_.get() + i * slice_bytes, slice_bytes, std::pmr::new_delete_resource()));
  }
}

MemberMemory::~MemberMemory() {
  slices_.clear();  // what they took beyond their slices goes back now
  KeptBlock& kept = kept_block();
  const std::lock_guard lock(kept.lock);
  if (!kept.block || kept.slices < block_slices_) {
    kept.block = std::move(block_);
    kept.slices = block_slices_;
  }
}

}  // namespace tessal
