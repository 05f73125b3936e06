// Some quadratic non-residue modulo a prime p = 1 mod 4, the z that Tonelli-Shanks starts
// from.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "forms/count/modular.h"

namespace tessal {

// By reciprocity: for an odd prime z, (z/p) = (p mod z / z), read from a table of the squares
// modulo z. Which of 3, 5, 7 and 11 comes first is read at once from p mod 1155 =
// 3 * 5 * 7 * 11: one load in place of a test a prime, each a coin toss that a branch on it
// would mispredict half the time. Only one p in 16 has all four for residues and tests on
// from 13.
class NonResidues {
 public:
  NonResidues();
  // One table for the process, built at its first use: it does not depend on D, and building
  // it took a few percent of a count at D = 10^12.
  static const NonResidues& shared();

  // requires p an odd prime, p = 1 mod 4, p < 2^32
  std::uint64_t find(std::uint64_t p) const {
    if (p % 8 == 5) return 2;
    if (const std::uint8_t z = first_[first_mod_(p)]; z != 0) return z;
    for (std::size_t i = first_primes; i < table_.size(); ++i) {
      const Entry& e = table_[i];
      if (!e.squares[e.z(p)]) return e.z.modulus();
    }
    return least_nonresidue(p);
  }

 private:
  static constexpr std::uint64_t limit = 128;
  static constexpr std::size_t first_primes = 4;          // 3, 5, 7, 11
  static constexpr std::uint64_t first_modulus = 1155;  // their product
  struct Entry {
    LemireModulus z;  // p < 2^32
    std::array<bool, limit> squares;
  };
  std::vector<Entry> table_;
  LemireModulus first_mod_{first_modulus};
  std::array<std::uint8_t, first_modulus> first_;  // the first non-residue of the four, or 0
};

}  // namespace tessal
