// The tables of the non-residue search: the squares modulo each odd prime below 128, and for
// every residue of p mod 1155 the first of 3, 5, 7, 11 that is a non-residue modulo p.
#include "forms/count/non_residues.h"

namespace tessal {

NonResidues::NonResidues() {
  for (std::uint64_t z = 3; z < limit; z += 2) {
    bool prime = true;
    for (std::uint64_t f = 3; f * f <= z; f += 2) prime = prime && z % f != 0;
    if (!prime) continue;
    Entry entry{LemireModulus(z), {}};
    for (std::uint64_t i = 1; i < z; ++i) entry.squares[i * i % z] = true;
    table_.push_back(entry);
  }
  for (std::uint64_t r = 0; r < first_modulus; ++r) {
    first_[r] = 0;
    for (std::size_t i = first_primes; i-- > 0;) {
      const Entry& e = table_[i];
      // r = 0 mod z only for p = z itself, where z is no non-residue.
      const std::uint64_t residue = r % e.z.modulus();
      if (residue != 0 && !e.squares[residue]) {
        first_[r] = static_cast<std::uint8_t>(e.z.modulus());
      }
    }
  }
}

const NonResidues& NonResidues::shared() {
  static const NonResidues table;
  return table;
}

}  // namespace tessal
