#include "enm/hessian_apoprotein.hpp"

#include <cmath>

#include "common/limits.hpp"
#include "dpa/diagq.hpp"
#include "dpa/fatal_stop.hpp"
#include "enm/block.hpp"

namespace surfdpa {

namespace {

// Element (row, col), row <= col, of the packed Hessian of order n (1-based).
double& element(std::vector<double>& h, std::int64_t n, std::int64_t row, std::int64_t col) {
  return h[dpa::packed_index(n, row, col)];
}

// Off-diagonal block of beads i < j, assigned to all nine elements.
void write_spring_block(std::vector<double>& h, std::int64_t n, std::int64_t i, std::int64_t j,
                        const double d[3], double w, double k) {
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b)
      element(h, n, 3 * (i - 1) + a + 1, 3 * (j - 1) + b + 1) = spring_element(d, a, b, w, k);
}

using block::upper_a;
using block::upper_b;

// Each diagonal block is minus the sum of the off-diagonal blocks of its block row: first the
// blocks right of the diagonal (j ascending), then those above it (j ascending).
void write_diagonal_blocks(std::vector<double>& h, std::int64_t n, std::int64_t natom) {
  for (std::int64_t i = 1; i <= natom; ++i) {
    double s[6] = {};
    for (std::int64_t j = i + 1; j <= natom; ++j)
      for (int e = 0; e < 6; ++e)
        s[e] = s[e] + element(h, n, 3 * (i - 1) + upper_a[e] + 1, 3 * (j - 1) + upper_b[e] + 1);
    for (std::int64_t j = 1; j <= i - 1; ++j)
      for (int e = 0; e < 6; ++e)
        s[e] = s[e] + element(h, n, 3 * (j - 1) + upper_a[e] + 1, 3 * (i - 1) + upper_b[e] + 1);
    for (int e = 0; e < 6; ++e)
      element(h, n, 3 * (i - 1) + upper_a[e] + 1, 3 * (i - 1) + upper_b[e] + 1) = -s[e];
  }
}

// The eigenvalues of modes 7..nmode are finite and above 0 (and so is the sixth finite).
bool usable_for_scores(const dpa::ReferenceModes& modes) {
  if (!std::isfinite(modes.ev0[5])) return false;
  for (std::int64_t k = 7; k <= modes.nmode; ++k)
    if (!(std::isfinite(modes.ev0[k - 1]) && modes.ev0[k - 1] > 0)) return false;
  return true;
}

}  // namespace

std::vector<double> build_apoprotein_hessian(Status& status, std::span<const double> crd,
                                             std::span<const char> chain,
                                             const ProteinSprings& springs) {
  const auto natom = static_cast<std::int64_t>(chain.size());
  const std::int64_t n = 3 * natom;
  std::vector<double> h = dpa::allocate_or_stop(dpa::packed_length(n),
                                                "CAN NOT ALLOCATE MEMORY FOR APOPROT HESSIAN(N)");
  for (std::int64_t i = 1; i <= natom; ++i) {
    const double* ci = crd.data() + 3 * (i - 1);
    for (std::int64_t j = i + 1; j <= natom; ++j) {
      const double* cj = crd.data() + 3 * (j - 1);
      const double d[3] = {cj[0] - ci[0], cj[1] - ci[1], cj[2] - ci[2]};
      const double r = bead_distance(d);
      const double w = spring_weight(r);
      if (r < limits::min_bead_distance) {
        status.fail(failures::beads_too_close);
        return {};
      }
      const SpringClass spring = spring_class(springs, chain[i - 1] == chain[j - 1], i, j);
      if (joins(spring, r)) write_spring_block(h, n, i, j, d, w, spring.k);
    }
  }
  write_diagonal_blocks(h, n, natom);
  return h;
}

dpa::ReferenceModes hessian_apoprotein(Status& status, std::span<const double> crd,
                                       std::span<const char> chain, const ProteinSprings& springs,
                                       double evcut, std::int64_t nmode, dpa::Compute compute) {
  std::vector<double> hessian = build_apoprotein_hessian(status, crd, chain, springs);
  if (status.failed()) return {};
  const std::int64_t n = 3 * static_cast<std::int64_t>(chain.size());
  // Six rigid-body modes and a seventh to check need at least three beads.
  if (n < 7) {
    status.fail(failures::network_too_small);
    return {};
  }
  dpa::ReferenceModes modes = dpa::reference_modes(compute, n, nmode, hessian);
  const double ev6 = modes.ev0[5];
  const double ev7 = modes.ev0[6];
  // Beyond the six rigid-body modes and the seventh reaching evcut: the scores divide by the
  // eigenvalues from the seventh on, so they must be finite and above 0 (a network without
  // springs checked with an evcut of 0, or one whose Hessian overflowed, does not hold).
  if (std::fabs(ev6) > evcut || evcut > ev7 || !usable_for_scores(modes))
    status.fail(failures::network_too_small);
  return modes;
}

}  // namespace surfdpa
