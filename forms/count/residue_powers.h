// The powers of -D modulo many primes at once, which say whether -D is a square modulo each
// prime and give its square root when it is. The products run in double-precision lanes, so
// the compiler can use whatever vector width the processor offers.
#pragma once

#include <cstdint>
#include <span>

namespace tessal {

// Largest prime the lanes take: products of two residues stay exact below 2^52.
constexpr std::uint64_t max_lane_prime = (std::uint64_t{1} << 26) - 1;

// The doubles per vector register the lanes run on: 8 (AVX-512), 4 (AVX2) or 2 (SSE2, the
// x86-64 baseline, and the build without run-time dispatch).
int lane_width();

// Per prime p, with p - 1 = 2^k q (q odd) and a = -D mod p: n = 1 + (a/p), the number of
// roots of x^2 = a mod p (0 where p divides D, 1 or 2 as a^((p-1)/2) is -1 or 1), and
// r = a^((q+1)/2), t = a^q. Where p = 5 mod 8 (k = 2), r and t are those powers of 2a
// instead: as 2 is a non-residue there, t^2 = -a^((p-1)/2), and square_roots finishes the root
// from r and t without steps.
struct ResiduePowers {
  std::span<std::uint32_t> n, r, t;
};

// requires every prime in 5..max_lane_prime, d < 2^53, out spans as long as primes
void residue_powers(std::uint64_t d, std::span<const std::uint32_t> primes,
                    const ResiduePowers& out);

// Tonelli-Shanks from its first powers, per prime p with p - 1 = 2^k q (q odd): from
// r = a^((q+1)/2) and t = a^q of a quadratic residue a != 0, and a non-residue z, out[i] is a
// square root of a mod p, in [0, p). Where p = 5 mod 8, r and t are the powers of 2a that
// residue_powers gives there, and z is not used.
// requires every prime in 5..max_lane_prime, p = 1 mod 4, z, r, t < p, all spans equally long
void square_roots(std::span<const std::uint32_t> z, std::span<const std::uint32_t> r,
                  std::span<const std::uint32_t> t, std::span<const std::uint32_t> primes,
                  std::span<std::uint32_t> out);

}  // namespace tessal
