// The memory of a count's team: one block the calling thread takes for all the members
// before any of them starts, cut into a slice a member, each handed out by a monotonic
// resource of its own. So the members' threads keep out of the allocator (no arenas of
// their own to be set up, grown and trimmed, no lock to share), each slice is touched by its
// member, and the block is kept for the next team of the process rather than given back.
#pragma once

#include <cstddef>
#include <memory>
#include <memory_resource>
#include <vector>

namespace tessal {

class MemberMemory {
 public:
  // A member's buffers, the results of its pieces of the set-up included, fit in this; what
  // does not comes from the allocator.
  static constexpr std::size_t slice_bytes = std::size_t{1} << 20;

  // The block kept from an earlier team where it has room for `members`, else a new one (the
  // kept one given back first). Throws std::bad_alloc where the block cannot be had.
  // requires members >= 1
  explicit MemberMemory(unsigned members);
  // Keeps the block for the next team, unless a larger one is kept already.
  ~MemberMemory();
  MemberMemory(const MemberMemory&) = delete;
  MemberMemory& operator=(const MemberMemory&) = delete;

  // For member `member` only: the resource is not safe to share between threads.
  std::pmr::memory_resource* of(unsigned member) { return slices_[member].get(); }

 private:
  std::unique_ptr<std::byte[]> block_;
  unsigned block_slices_ = 0;
  std::vector<std::unique_ptr<std::pmr::monotonic_buffer_resource>> slices_;
};

}  // namespace tessal
