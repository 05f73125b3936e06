// The indices of the non-zero entries of a run of 32-bit values, in order: with AVX-512
// where the processor has it (picked at run time), plain code elsewhere.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tessal {

// The j in [first, end) with n[j] != 0, written in order from `out`; returns how many. Up
// to keep_slack values past them may be written too.
constexpr std::size_t keep_slack = 16;
using KeepIndices = std::size_t (*)(const std::uint32_t* n, std::size_t first, std::size_t end,
                                    std::uint32_t* out);

// The plain version, on any processor.
std::size_t keep_indices(const std::uint32_t* n, std::size_t first, std::size_t end,
                         std::uint32_t* out);

// The fastest version this processor runs.
KeepIndices pick_keep_indices();

}  // namespace tessal
