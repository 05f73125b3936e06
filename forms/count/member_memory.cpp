// The team's block, allocated uninitialized (so untouched until a member writes to its
// slice) and cut into slices of whole pages, so that no two members write to one cache line.
#include "forms/count/member_memory.h"

namespace tessal {

MemberMemory::MemberMemory(unsigned members)
    : block_(new std::byte[members * slice_bytes]) {
  slices_.reserve(members);
  for (unsigned i = 0; i < members; ++i) {
    slices_.push_back(std::make_unique<std::pmr::monotonic_buffer_resource>(
        block_.get() + i * slice_bytes, slice_bytes, std::pmr::new_delete_resource()));
  }
}

}  // namespace tessal
