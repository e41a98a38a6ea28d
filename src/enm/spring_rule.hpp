#pragma once
// The protein's springs: which pairs of beads a spring joins, with what constant, and the
// Hessian elements it adds. The scan's Hessian and the companion tool's network check both
// place springs by this rule.
#include <cmath>
#include <cstdint>

namespace surfdpa {

// Spring constants and cutoffs of the protein-protein springs.
struct ProteinSprings {
  double cutcc;     // cutoff for beads with the same chain label
  double kcc;       // same chain, not sequence neighbours
  double kseq;      // sequence neighbours (j = i + 1, same chain)
  double cutchain;  // cutoff for beads with different chain labels
  double kchain;    // different chain labels
};

// The class of a pair of beads i < j (places in the protein file): its constant and cutoff.
struct SpringClass {
  double k;
  double cutoff;
};

inline SpringClass spring_class(const ProteinSprings& s, bool same_chain, std::int64_t i,
                                std::int64_t j) {
  if (!same_chain) return {s.kchain, s.cutchain};
  // The sequence-neighbour test is made in single precision; it holds exactly for j = i + 1.
  const bool neighbours = std::fabs(static_cast<float>(j - i) - 1.0f) <= 1e-5;
  return {neighbours ? s.kseq : s.kcc, s.cutcc};
}

// A spring of its class joins two beads at distance r.
inline bool joins(const SpringClass& spring, double r) { return spring.cutoff >= r; }

// The distance of two beads from their difference d, and the weight 1/r^2 of their spring.
inline double bead_distance(const double d[3]) {
  return std::sqrt((d[0] * d[0] + d[1] * d[1]) + d[2] * d[2]);
}
inline double spring_weight(double r) { return (1 / r) / r; }

// Element (a, b) of the off-diagonal block of a spring with constant k between beads whose
// difference is d: -(((d_a d_b) w) k). The block is symmetric since d_a d_b = d_b d_a exactly.
inline double spring_element(const double d[3], int a, int b, double w, double k) {
  return -(((d[a] * d[b]) * w) * k);
}

}  // namespace surfdpa
