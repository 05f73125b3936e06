// The leaf counts: a scalar form for any modulus, and lanes of exact doubles built for SSE2
// (the x86-64 baseline), AVX2 and AVX-512, the widest the processor has picked at the first
// call, as the lane powers are.
#include "forms/count/leaf_count.h"

#include <array>
#include <cmath>
#include <cstring>

#include "forms/count/modular.h"
#include "forms/count/reduced_root.h"
#include "forms/count/residue_powers.h"

// The leaf lanes return vectors wider than the baseline's registers; they are always inlined
// into the entry built for that width, so no call ever crosses that ABI.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace tessal {

// The forms for a = m q in (Y, X] from the roots u mod M = 2m of m and the roots w mod q of
// an odd prime power q prime to m, without storing the roots of a: x = w + q k with
// k = (u - w) q^-1 mod M.
std::uint64_t count_leaf(std::uint64_t d, std::span<const std::uint64_t> u, std::uint64_t modulus,
                         std::span<const std::uint64_t> w, std::uint64_t q) {
  const BarrettModulus mod(modulus);
  const std::uint64_t q_inverse = inverse_mod(mod(q), modulus);
  const std::uint64_t a = modulus / 2 * q;
  const auto t = static_cast<std::int64_t>(4 * a * a - d);
  const auto sa = static_cast<std::int64_t>(a);
  std::uint64_t count = 0;
  for (const std::uint64_t y : w) {
    const std::uint64_t ym = mod(y);
    for (const std::uint64_t x0 : u) {
      count += reduced_at_root(static_cast<std::int64_t>(y + q * mod((x0 + modulus - ym) * q_inverse)), sa, t);
    }
  }
  return count;
}

namespace {

// floor(sqrt(t)) for 0 <= t < 2^52, where a double sqrt is at most one above it.
std::uint64_t small_isqrt(std::int64_t t) {
  auto s = static_cast<std::uint64_t>(std::sqrt(static_cast<double>(t)));
  return s - (s * s > static_cast<std::uint64_t>(t));
}

// The forms of a = m q for one leaf with w = 0 (q | D): the one root 0 mod q.
std::uint64_t count_zero_leaf(std::uint64_t d, std::span<const std::uint64_t> u,
                              std::uint64_t modulus, std::uint64_t q) {
  const std::uint64_t zero = 0;
  return count_leaf(d, u, modulus, {&zero, 1}, q);
}

// count_leaf for a run of leaves sharing the cofactor m, each q^-1 mod M taken from one
// extended Euclid over their product (Montgomery's trick). The products run in four
// interleaved chains (leaf i in chain i mod 4), so that four multiplications are under way at
// once instead of one waiting for the last. For a pair +-w only +w is combined: the other
// root -x of each pair is never 0 or a (x = +-w is not 0 mod q), so x stands for both b and -b.
// This scalar form takes any M; the lanes below take the M they can hold exactly.
std::uint64_t count_leaves_scalar(std::uint64_t d, std::span<const std::uint64_t> u,
                                  std::uint64_t modulus, Leaves::Run leaves,
                                  LeafScratch& scratch) {
  constexpr std::size_t chains = 4;
  const BarrettModulus mod(modulus);
  std::pmr::vector<std::uint64_t>& prefix = scratch.prefix;
  const std::size_t n = leaves.q.size();
  prefix.resize(n);
  // Step 0: q mod M and s = floor(sqrt(t)) of every leaf, in a loop of its own: the square
  // roots are slow but independent, and here none waits for the one before. A square t is
  // marked by s = 2^64 - 1.
  std::pmr::vector<std::uint64_t>& roots = scratch.roots;
  std::pmr::vector<std::uint64_t>& q_mod = scratch.q_mod;
  roots.resize(n);
  q_mod.resize(n);
  for (std::size_t k = 0; k < n; ++k) {
    const std::uint64_t two_a = modulus * leaves.q[k];
    const std::uint64_t t = two_a * two_a - d;
    const std::uint64_t root = small_isqrt(static_cast<std::int64_t>(t));
    roots[k] = root * root == t ? ~std::uint64_t{0} : root;
    q_mod[k] = mod(leaves.q[k]);
  }
  // Step 1: prefix[i], the product of the earlier q of its chain.
  std::array<std::uint64_t, chains> product;
  product.fill(mod(1));
  std::size_t i = 0;
  for (; i + chains <= n; i += chains) {
    for (std::size_t j = 0; j < chains; ++j) {
      prefix[i + j] = product[j];
      product[j] = mod(product[j] * q_mod[i + j]);
    }
  }
  for (std::size_t j = 0; i + j < n; ++j) {
    prefix[i + j] = product[j];
    product[j] = mod(product[j] * q_mod[i + j]);
  }
  // Step 2: the inverse of each chain's product, from one inverse of all four.
  const std::uint64_t p01 = mod(product[0] * product[1]), p23 = mod(product[2] * product[3]);
  const std::uint64_t all = inverse_mod(mod(p01 * p23), modulus);
  const std::uint64_t i01 = mod(all * p23), i23 = mod(all * p01);
  std::array<std::uint64_t, chains> inverse = {mod(i01 * product[1]), mod(i01 * product[0]),
                                               mod(i23 * product[3]), mod(i23 * product[2])};
  // Step 3: each leaf from the last, its q^-1 = (the inverse of its chain so far) * prefix.
  std::uint64_t count = 0;
  const auto leaf = [&](std::size_t k, std::uint64_t& chain_inverse) __attribute__((always_inline)) {
    const std::uint64_t q = leaves.q[k];
    const std::uint64_t w = leaves.w[k];
    const std::uint64_t q_inverse = mod(chain_inverse * prefix[k]);
    chain_inverse = mod(chain_inverse * q_mod[k]);
    const std::uint64_t two_a = modulus * q;
    const std::uint64_t a = two_a / 2;
    const auto t = static_cast<std::int64_t>(4 * a * a - d);
    const std::uint64_t wm = mod(w);
    const std::uint64_t root = roots[k];
    if (w != 0 && root != ~std::uint64_t{0}) {
      // Each x counts twice (b and -b) when b = min(x, 2a - x) > s, that is when x - (s + 1)
      // <= 2a - 2s - 2; none does when s >= a.
      if (root >= a) return;
      const std::uint64_t offset = w - (root + 1);  // x - (s + 1) = q k + offset, mod 2^64
      const std::uint64_t span = two_a - 2 * root - 2;
      std::uint64_t hits = 0;
      for (const std::uint64_t x0 : u) hits += q * mod((x0 + modulus - wm) * q_inverse) + offset <= span;
      count += 2 * hits;
    } else if (w != 0) {
      // t = s^2: b = s counts once, so each b is tested.
      for (const std::uint64_t x0 : u) {
        const std::uint64_t x = w + q * mod((x0 + modulus - wm) * q_inverse);
        const auto b = static_cast<std::int64_t>(std::min(x, two_a - x));
        count += 2 * (b * b > t) + (b * b == t);
      }
    } else {
      const auto sa = static_cast<std::int64_t>(a);
      for (const std::uint64_t x0 : u) {
        count += reduced_at_root(static_cast<std::int64_t>(q * mod(x0 * q_inverse)), sa, t);
      }
    }
  };
  const std::size_t whole = n - n % chains;
  for (std::size_t k = n; k-- > whole;) leaf(k, inverse[k - whole]);
  for (std::size_t k = whole; k > 0; k -= chains) {
    for (std::size_t j = chains; j-- > 0;) leaf(k - chains + j, inverse[j]);
  }
  return count;
}

// ---- the leaves in lanes ----

// The same count with one leaf per double-precision lane, every value an exact integer. A
// residue mod M is kept in [-M/2, M/2]: subtracting M times the rounded quotient (rounded by
// adding and removing 1.5 * 2^52) brings any |v| < 2^52 with |v / M| < 2^26 there exactly.
// For M < 2^25 every product of two residues, every (u + M) q^-1 - w q^-1 and every
// x = w + q k (|x| < 2a <= 2X) stays below 2^52. A leaf's x is the root x mod 2a given by
// (u, w); b = min(|x|, 2a - |x|) is |b| for the b in (-a, a] of its class, and the pair +-b
// gives 2 forms when b^2 > t and 1 when b^2 = t: clamp(b^2 - t, -1, 1) + 1. The leaves with
// w = 0 are left to count_zero_leaf.

// Rounding by adding and removing 1.5 * 2^52 only works while the compiler keeps every
// floating-point step as written.
#if defined(__FAST_MATH__) || defined(__FINITE_MATH_ONLY__) && __FINITE_MATH_ONLY__
#error "the lanes need IEEE arithmetic as written: build without -ffast-math and its kin"
#endif

constexpr double round_magic = 6755399441055744.0;  // 1.5 * 2^52: x + it - it rounds x

// W doubles a vector, G independent vectors a block (two hide the latency of the products;
// a run of at most W leaves takes one).
template <int W, int G>
struct LeafLanes {
  typedef double Value __attribute__((vector_size(8 * W)));
  typedef std::int64_t Mask __attribute__((vector_size(8 * W)));
  typedef std::int32_t Narrow __attribute__((vector_size(4 * W)));
  static constexpr int count = W * G;  // leaves per block
};

// v - M round(v / M), in [-M/2, M/2], for |v| < 2^52 and |v / M| < 2^26.
template <typename Value>
[[gnu::always_inline]] inline Value reduce_lanes(const Value& v, const Value& m, const Value& inv) {
  return v - ((v * inv + round_magic) - round_magic) * m;
}

// Block b of a leaf column as doubles, the lanes past the end of the run set to `pad`.
// requires the column readable for a whole block past the run (Leaves::padding)
template <int W, int G>
[[gnu::always_inline]] inline void load_leaf_block(std::span<const std::uint32_t> from,
                                                   std::size_t b, std::int32_t pad,
                                                   typename LeafLanes<W, G>::Value* out) {
  using Narrow = typename LeafLanes<W, G>::Narrow;
  constexpr int n = LeafLanes<W, G>::count;
  static_assert(n <= Leaves::padding);
  const std::size_t first = b * n;
  const std::int32_t* in = reinterpret_cast<const std::int32_t*>(from.data()) + first;
  const std::size_t left = from.size() - first;
  for (int g = 0; g < G; ++g) {
    Narrow v;
    std::memcpy(&v, in + g * W, sizeof v);
    if (left < n) {
      Narrow lane;
      for (int i = 0; i < W; ++i) lane[i] = g * W + i;
      v = lane < static_cast<std::int32_t>(left) ? v : pad;
    }
    out[g] = __builtin_convertvector(v, typename LeafLanes<W, G>::Value);
  }
}

// For partners i ^ K, i ^ 2K, ... below W: `whole` becomes the product of all lanes and
// `others` gains the product of all lanes but its own.
template <int W, int K, typename Value>
[[gnu::always_inline]] inline void partner_products(Value& whole, Value& others, const Value& m,
                                                    const Value& inv) {
  if constexpr (K < W) {
    Value partner;
    for (int i = 0; i < W; ++i) partner[i] = whole[i ^ K];
    others = reduce_lanes(others * partner, m, inv);
    whole = reduce_lanes(whole * partner, m, inv);
    partner_products<W, 2 * K, Value>(whole, others, m, inv);
  }
}

template <int W, int G>
[[gnu::always_inline]] inline std::uint64_t count_leaves_lanes(
    const Discriminant& r, std::span<const std::uint64_t> u, std::uint64_t modulus, Leaves::Run leaves,
    LeafScratch& scratch) {
  using L = LeafLanes<W, G>;
  using Value = typename L::Value;
  using Mask = typename L::Mask;
  constexpr int groups = G;
  constexpr int lanes = L::count;
  const std::size_t n = leaves.q.size();
  const std::size_t blocks = (n + lanes - 1) / lanes;
  const Value m = Value{} + static_cast<double>(modulus);
  const Value inv = Value{} + 1.0 / static_cast<double>(modulus);
  // The buffers only grow: a resize that changes nothing still costs a call per run.
  if (scratch.products.size() < blocks * lanes) {
    scratch.products.resize(blocks * lanes);
    scratch.residues.resize(blocks * lanes);
  }
  double* products = scratch.products.data();
  double* residues = scratch.residues.data();

  // Step 1: q mod M of each leaf, and in each lane the product of its earlier q.
  Value product[groups], q[groups];
  for (int g = 0; g < groups; ++g) product[g] = Value{} + 1.0;
  for (std::size_t b = 0; b < blocks; ++b) {
    load_leaf_block<W, G>(leaves.q, b, 1, q);
    for (int g = 0; g < groups; ++g) {
      const Value qm = reduce_lanes(q[g], m, inv);
      std::memcpy(residues + b * lanes + g * W, &qm, sizeof qm);
      std::memcpy(products + b * lanes + g * W, &product[g], sizeof qm);
      product[g] = reduce_lanes(product[g] * qm, m, inv);
    }
  }
  // Step 2: the inverse of each lane's product, from one inverse of all of them. With T the
  // products of the groups lane by lane, the lanes swap with their partner i ^ 1, i ^ 2, ...
  // and multiply, which leaves the whole product in every lane and in `others` the product
  // of every T but the lane's own.
  static_assert(groups <= 2);
  Value whole = groups == 1 ? product[0] : reduce_lanes(product[0] * product[groups - 1], m, inv);
  Value others = Value{} + 1.0;
  partner_products<W, 1, Value>(whole, others, m, inv);
  const double all = whole[0];
  const std::uint64_t all_inverse =
      inverse_mod(static_cast<std::uint64_t>(all < 0 ? all + static_cast<double>(modulus) : all),
                  modulus);
  const Value own = reduce_lanes(others * static_cast<double>(all_inverse), m, inv);
  Value inverse[groups];
  if constexpr (groups == 1) {
    inverse[0] = own;
  } else {
    inverse[0] = reduce_lanes(own * product[1], m, inv);
    inverse[1] = reduce_lanes(own * product[0], m, inv);
  }

  // Step 3: the blocks from the last, each leaf's q^-1 = (its lane's inverse so far) * the
  // product before it; then every root u against all the leaves of the block at once.
  const double dd = static_cast<double>(r.d), root = static_cast<double>(r.root);
  const Value excess = Value{} + (root * root - dd);  // exact: |root^2 - D| <= 2 root
  const Value never = Value{} + 0x1p60;               // a t no b^2 reaches
  const Mask magnitude = Mask{} + 0x7fffffffffffffff;  // all bits of a double but its sign
  // 1, as m / m: with a constant bound GCC 12 builds the clamp below from comparisons and
  // blends, with this one from min and max.
  const Value one = m / m;
  if (scratch.shifted.size() < u.size()) scratch.shifted.resize(u.size());
  for (std::size_t j = 0; j < u.size(); ++j) {
    scratch.shifted[j] = static_cast<double>(u[j] + modulus);
  }
  // Per lane the sum of clamp(b^2 - t, -1, 1), 1 less a pair than its forms (integers far
  // below 2^53, so exact).
  Value count[groups] = {};
  for (std::size_t b = blocks; b-- > 0;) {
    Value w[groups], q_inverse[groups], c[groups], two_a[groups], t[groups];
    load_leaf_block<W, G>(leaves.q, b, 1, q);
    load_leaf_block<W, G>(leaves.w, b, -1, w);
    for (int g = 0; g < groups; ++g) {
      Value before_g, qm;
      std::memcpy(&before_g, products + b * lanes + g * W, sizeof before_g);
      std::memcpy(&qm, residues + b * lanes + g * W, sizeof qm);
      q_inverse[g] = reduce_lanes(inverse[g] * before_g, m, inv);
      inverse[g] = reduce_lanes(inverse[g] * qm, m, inv);
      c[g] = w[g] * q_inverse[g];
      two_a[g] = m * q[g];
      // t = 4a^2 - D = (2a - root)(2a + root) + root^2 - D, every step below 2^52.
      t[g] = w[g] <= 0 ? never : (two_a[g] - root) * (two_a[g] + root) + excess;
    }
    for (const double x0 : std::span<const double>(scratch.shifted.data(), u.size())) {
      const Value shifted = Value{} + x0;
      for (int g = 0; g < groups; ++g) {
        const Value k = reduce_lanes(shifted * q_inverse[g] - c[g], m, inv);
        const Value x = w[g] + q[g] * k;
        const Value ax = reinterpret_cast<Value>(reinterpret_cast<Mask>(x) & magnitude);
        const Value other = two_a[g] - ax;
        const Value bx = ax < other ? ax : other;
        // The forms of the pair, 2, 1 or 0 as b^2 - t is above, at or below 0, less 1.
        const Value e = bx * bx - t[g];
        const Value at_most_one = e < one ? e : one;
        count[g] += at_most_one > -one ? at_most_one : -one;
      }
    }
  }
  // Every lane of every block took every root u, the padding and the leaves with w = 0 at
  // -1 each.
  Value sum = count[0];
  for (int g = 1; g < groups; ++g) sum += count[g];
  double lanes_sum = 0;
  for (int i = 0; i < W; ++i) lanes_sum += sum[i];
  std::uint64_t total = static_cast<std::uint64_t>(
      lanes_sum + static_cast<double>(blocks * lanes) * static_cast<double>(u.size()));
  // The leaves with w = 0 are few (q | D); the padding has w = -1.
  std::uint32_t least = ~std::uint32_t{0};
  for (const std::uint32_t w : leaves.w) least = std::min(least, w);
  if (least == 0) {
    for (std::size_t k = 0; k < n; ++k) {
      if (leaves.w[k] == 0) total += count_zero_leaf(r.d, u, modulus, leaves.q[k]);
    }
  }
  return total;
}

// The smooth walk's runs for large m have a few leaves q, all small, and m many roots u.
// There the roots are combined the other way round, x = u + M k with k = (w - u) M^-1 mod q,
// M^-1 mod q read from a table of the inverses modulo each small q (`m_inverse`, one a
// leaf): no product of the q and no extended Euclid, whose chain every such short run waited
// for; and each leaf takes the roots u in lanes. Residues mod q lie in [-q/2, q/2] as above;
// x lies in [u - a, u + a], so |x| < 2a for q >= 3, and b^2 - t is counted as there. For
// M < 2^25 every value stays below 2^52.
template <int W>
[[gnu::always_inline]] inline std::uint64_t count_small_leaves_lanes(
    const Discriminant& r, std::span<const std::uint64_t> u, std::uint64_t modulus, Leaves::Run leaves,
    std::span<const std::uint32_t> m_inverse, LeafScratch& scratch) {
  using Value = typename LeafLanes<W, 1>::Value;
  using Mask = typename LeafLanes<W, 1>::Mask;
  const std::size_t n = leaves.q.size(), roots = u.size();
  const std::size_t vectors = (roots + W - 1) / W;
  // The roots as doubles, the last vector padded; its padding is weighed 0.
  if (scratch.shifted.size() < vectors * W) scratch.shifted.resize(vectors * W);
  double* xs = scratch.shifted.data();
  for (std::size_t j = 0; j < roots; ++j) xs[j] = static_cast<double>(u[j]);
  for (std::size_t j = roots; j < vectors * W; ++j) xs[j] = 0;
  Value last_weight;
  for (int i = 0; i < W; ++i) last_weight[i] = (vectors - 1) * W + i < roots ? 1.0 : 0.0;
  const Value m = Value{} + static_cast<double>(modulus);
  const double dd = static_cast<double>(r.d), root = static_cast<double>(r.root);
  const double excess = root * root - dd;
  const Mask magnitude = Mask{} + 0x7fffffffffffffff;
  // 1, as m / m: with a constant bound GCC 12 builds the clamp below from comparisons and
  // blends, with this one from min and max.
  const Value one = m / m;
  Value count = {};  // the sum of clamp(b^2 - t, -1, 1) over the pairs
  std::size_t pairs = 0;
  bool zeros = false;
  for (std::size_t k = 0; k < n; ++k) {
    if (leaves.w[k] == 0) {
      zeros = true;
      continue;
    }
    const double qd = leaves.q[k];
    const double two_a_d = static_cast<double>(modulus) * qd;
    const Value q = Value{} + qd, q_reciprocal = Value{} + 1.0 / qd;
    const Value w = Value{} + static_cast<double>(leaves.w[k]);
    const Value y = Value{} + static_cast<double>(m_inverse[k]);
    const Value two_a = Value{} + two_a_d;
    // t = 4a^2 - D = (2a - root)(2a + root) + root^2 - D, every step below 2^52.
    const Value t = Value{} + ((two_a_d - root) * (two_a_d + root) + excess);
    pairs += roots;
    for (std::size_t j = 0; j < vectors; ++j) {
      Value x0;
      std::memcpy(&x0, xs + j * W, sizeof x0);
      const Value x0_mod_q = reduce_lanes(x0, q, q_reciprocal);
      const Value x = x0 + m * reduce_lanes((w - x0_mod_q) * y, q, q_reciprocal);
      const Value ax = reinterpret_cast<Value>(reinterpret_cast<Mask>(x) & magnitude);
      const Value other = two_a - ax;
      const Value bx = ax < other ? ax : other;
      const Value e = bx * bx - t;
      const Value at_most_one = e < one ? e : one;
      const Value clamped = at_most_one > -one ? at_most_one : -one;
      count += j + 1 < vectors ? clamped : clamped * last_weight;
    }
  }
  double lanes_sum = 0;
  for (int i = 0; i < W; ++i) lanes_sum += count[i];
  std::uint64_t total = static_cast<std::uint64_t>(lanes_sum + static_cast<double>(pairs));
  if (zeros) {
    for (std::size_t k = 0; k < n; ++k) {
      if (leaves.w[k] == 0) total += count_zero_leaf(r.d, u, modulus, leaves.q[k]);
    }
  }
  return total;
}

#if defined(__x86_64__) && defined(__GNUC__) && !defined(TESSAL_NO_DISPATCH)
#define TESSAL_DISPATCH 1
#endif

using LeafCount = std::uint64_t (*)(const Discriminant&, std::span<const std::uint64_t>, std::uint64_t,
                                    Leaves::Run, LeafScratch&);

std::uint64_t count_leaves_2(const Discriminant& r, std::span<const std::uint64_t> u,
                             std::uint64_t modulus, Leaves::Run leaves, LeafScratch& scratch) {
  if (leaves.q.size() <= 2) return count_leaves_lanes<2, 1>(r, u, modulus, leaves, scratch);
  return count_leaves_lanes<2, 2>(r, u, modulus, leaves, scratch);
}
#if defined(TESSAL_DISPATCH)
__attribute__((target("avx2,fma"))) std::uint64_t count_leaves_4(
    const Discriminant& r, std::span<const std::uint64_t> u, std::uint64_t modulus, Leaves::Run leaves,
    LeafScratch& scratch) {
  if (leaves.q.size() <= 4) return count_leaves_lanes<4, 1>(r, u, modulus, leaves, scratch);
  return count_leaves_lanes<4, 2>(r, u, modulus, leaves, scratch);
}
__attribute__((target("avx512f,avx512dq,avx512vl,avx512bw,avx2,fma"))) std::uint64_t
count_leaves_8(const Discriminant& r, std::span<const std::uint64_t> u, std::uint64_t modulus,
               Leaves::Run leaves, LeafScratch& scratch) {
  if (leaves.q.size() <= 8) return count_leaves_lanes<8, 1>(r, u, modulus, leaves, scratch);
  return count_leaves_lanes<8, 2>(r, u, modulus, leaves, scratch);
}
#endif

using SmallLeafCount = std::uint64_t (*)(const Discriminant&, std::span<const std::uint64_t>,
                                         std::uint64_t, Leaves::Run,
                                         std::span<const std::uint32_t>, LeafScratch&);

std::uint64_t count_small_leaves_2(const Discriminant& r, std::span<const std::uint64_t> u,
                                   std::uint64_t modulus, Leaves::Run leaves,
                                   std::span<const std::uint32_t> m_inverse, LeafScratch& scratch) {
  return count_small_leaves_lanes<2>(r, u, modulus, leaves, m_inverse, scratch);
}
#if defined(TESSAL_DISPATCH)
__attribute__((target("avx2,fma"))) std::uint64_t count_small_leaves_4(
    const Discriminant& r, std::span<const std::uint64_t> u, std::uint64_t modulus, Leaves::Run leaves,
    std::span<const std::uint32_t> m_inverse, LeafScratch& scratch) {
  return count_small_leaves_lanes<4>(r, u, modulus, leaves, m_inverse, scratch);
}
__attribute__((target("avx512f,avx512dq,avx512vl,avx512bw,avx2,fma"))) std::uint64_t
count_small_leaves_8(const Discriminant& r, std::span<const std::uint64_t> u, std::uint64_t modulus,
                     Leaves::Run leaves, std::span<const std::uint32_t> m_inverse,
                     LeafScratch& scratch) {
  return count_small_leaves_lanes<8>(r, u, modulus, leaves, m_inverse, scratch);
}
#endif

// The widest lanes the processor has, as the lane powers pick them.
LeafCount pick_leaf_count() {
#if defined(TESSAL_DISPATCH)
  const int width = lane_width();
  if (width == 8) return count_leaves_8;
  if (width == 4) return count_leaves_4;
#endif
  return count_leaves_2;
}

SmallLeafCount pick_small_leaf_count() {
#if defined(TESSAL_DISPATCH)
  const int width = lane_width();
  if (width == 8) return count_small_leaves_8;
  if (width == 4) return count_small_leaves_4;
#endif
  return count_small_leaves_2;
}

}  // namespace

std::uint64_t count_leaves(const Discriminant& r, std::span<const std::uint64_t> u,
                           std::uint64_t modulus, Leaves::Run leaves, LeafScratch& scratch) {
  if (leaves.q.empty() || u.empty()) return 0;
  if (modulus < max_lane_modulus) {
    static const LeafCount lanes = pick_leaf_count();
    return lanes(r, u, modulus, leaves, scratch);
  }
  return count_leaves_scalar(r.d, u, modulus, leaves, scratch);
}

std::uint64_t count_small_leaves(const Discriminant& r, std::span<const std::uint64_t> u,
                                 std::uint64_t modulus, Leaves::Run leaves,
                                 std::span<const std::uint32_t> m_inverse, LeafScratch& scratch) {
  static const SmallLeafCount lanes = pick_small_leaf_count();
  return lanes(r, u, modulus, leaves, m_inverse, scratch);
}

}  // namespace tessal
