// The probe's springs give the complex's Hessian a probe block KESSIAN, a protein-probe block
// hcl and a term D on the contact beads' own diagonal blocks. Eliminating the probe leaves the
// protein the perturbation dH = D - hcl KESSIAN^-1 hcl', non-zero only among the coordinates of
// the protein beads in contact (the contact coordinates), so everything below is held for those
// alone, in ascending coordinate order. Every sum runs in the order that fixes its last bit.
#include "enm/dpa_1th_perturb.hpp"

#include <cassert>
#include <cmath>
#include <vector>

#include "common/limits.hpp"
#include "dpa/diagq.hpp"
#include "dpa/fatal_stop.hpp"
#include "enm/block.hpp"

namespace surfdpa {

namespace {

// A KESSIAN eigenvalue not above this makes the probe block singular.
constexpr double singular_eigenvalue = 1e-8;

// Spring block between two beads, B_ab = -(((d_a d_b) w) k): symmetric, exact.
struct SpringBlock {
  double b[3][3];
};

// Outcome of joining one pair: closer than 1, out of reach, or a spring.
enum class Contact { too_close, none, spring };

Contact spring_between(const double* from, const double* to, double k, double cutoff,
                       SpringBlock& block) {
  const double d[3] = {to[0] - from[0], to[1] - from[1], to[2] - from[2]};
  const double r = std::sqrt((d[0] * d[0] + d[1] * d[1]) + d[2] * d[2]);
  const double w = (1 / r) / r;
  if (r < limits::min_probe_distance) return Contact::too_close;
  if (!(r <= cutoff)) return Contact::none;
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b) block.b[a][b] = -(((d[a] * d[b]) * w) * k);
  return Contact::spring;
}

using block::upper_a;
using block::upper_b;

struct Perturbation {
  std::int64_t natom = 0;
  std::int64_t nlig = 0;
  std::int64_t nl = 0;
  std::vector<std::int64_t> contacts;  // protein beads in contact, ascending (1-based)
  std::vector<double> hcl;             // contact coordinate c, probe coordinate u at c*nl + u
  std::vector<double> kessian;         // packed, order nl

  std::int64_t ncoord() const { return 3 * static_cast<std::int64_t>(contacts.size()); }
  double& kess(std::int64_t i, std::int64_t j) { return kessian[dpa::packed_index(nl, i, j)]; }
};

// Protein-probe pairs, protein bead first, in ascending order: hcl for the beads in contact.
// False at the first pair closer than 1.
bool join_protein(Perturbation& p, std::span<const double> crd, std::span<const double> ligcrd,
                  const ProbeSprings& springs) {
  SpringBlock block{};
  for (std::int64_t i = 1; i <= p.natom; ++i) {
    const double* bead = crd.data() + 3 * (i - 1);
    bool in_contact = false;
    for (std::int64_t q = 1; q <= p.nlig; ++q) {
      const Contact c =
          spring_between(bead, ligcrd.data() + 3 * (q - 1), springs.kcl, springs.cutcl, block);
      if (c == Contact::too_close) return false;
      if (c == Contact::none) continue;
      if (!in_contact) {
        in_contact = true;
        p.contacts.push_back(i);
        p.hcl.resize(p.hcl.size() + static_cast<std::size_t>(3 * p.nl), 0.0);
      }
      double* rows = p.hcl.data() + (p.ncoord() - 3) * p.nl;
      for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) rows[a * p.nl + 3 * (q - 1) + b] = block.b[a][b];
    }
  }
  return true;
}

// Probe-probe pairs, each once with the lower-numbered bead first: the off-diagonal blocks of
// KESSIAN. False at the first pair closer than 1.
bool join_probe_beads(Perturbation& p, std::span<const double> ligcrd,
                      const ProbeSprings& springs) {
  SpringBlock block{};
  for (std::int64_t s = 1; s <= p.nlig - 1; ++s) {
    for (std::int64_t q = s + 1; q <= p.nlig; ++q) {
      const Contact c = spring_between(ligcrd.data() + 3 * (s - 1), ligcrd.data() + 3 * (q - 1),
                                       springs.kll, springs.cutll, block);
      if (c == Contact::too_close) return false;
      if (c == Contact::none) continue;
      for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b)
          p.kess(3 * (s - 1) + a + 1, 3 * (q - 1) + b + 1) = block.b[a][b];
    }
  }
  return true;
}

// Every visited pair closer than 1, protein-probe or probe-probe, fails with -5100.
bool join_probe(Status& status, Perturbation& p, std::span<const double> crd,
                std::span<const double> ligcrd, const ProbeSprings& springs) {
  if (join_protein(p, crd, ligcrd, springs) && join_probe_beads(p, ligcrd, springs)) return true;
  status.fail(failures::probe_too_close);
  return false;
}

// Diagonal block of probe bead q: minus the sum of q's row of blocks, probe blocks right of
// it, probe blocks above it, then the protein beads in ascending order (beads out of contact
// add exact zeros and are passed over).
void write_kessian_diagonal(Perturbation& p) {
  for (std::int64_t q = 1; q <= p.nlig; ++q) {
    const std::int64_t col = 3 * (q - 1);
    double s[6] = {};
    for (std::int64_t g = q + 1; g <= p.nlig; ++g)
      for (int e = 0; e < 6; ++e)
        s[e] = p.kess(col + upper_a[e] + 1, 3 * (g - 1) + upper_b[e] + 1) + s[e];
    for (std::int64_t g = 1; g <= q - 1; ++g)
      for (int e = 0; e < 6; ++e)
        s[e] = p.kess(3 * (g - 1) + upper_a[e] + 1, col + upper_b[e] + 1) + s[e];
    for (std::int64_t c = 0; c < p.ncoord(); c += 3)
      for (int e = 0; e < 6; ++e) s[e] = p.hcl[(c + upper_a[e]) * p.nl + col + upper_b[e]] + s[e];
    for (int e = 0; e < 6; ++e) p.kess(col + upper_a[e] + 1, col + upper_b[e] + 1) = -s[e];
  }
}

// gcl = hcl V', V' the eigenvectors of KESSIAN each scaled by 1/sqrt(eigenvalue), so that
// gcl gcl' = hcl KESSIAN^-1 hcl'. Fails with -9 when KESSIAN has an eigenvalue not above 1e-8:
// near zero it is singular; below zero (negative spring constants) it has no real root.
bool project_coupling(Status& status, Perturbation& p, dpa::Isa isa, std::ostream& warnings,
                      std::vector<double>& gcl) {
  std::vector<double> evl;
  std::vector<double> vecl;
  dpa::diagonalize(isa, p.nl, p.nl, p.kessian, evl, vecl, warnings);
  for (std::int64_t m = 0; m < p.nl; ++m) {
    if (!(evl[m] > singular_eigenvalue)) {
      status.fail(failures::singular_kessian);
      return false;
    }
  }
  for (std::int64_t m = 0; m < p.nl; ++m) {
    const double scale = 1 / std::sqrt(evl[m]);
    for (std::int64_t u = 0; u < p.nl; ++u) vecl[m * p.nl + u] = vecl[m * p.nl + u] * scale;
  }
  gcl.assign(static_cast<std::size_t>(p.ncoord() * p.nl), 0.0);
  for (std::int64_t c = 0; c < p.ncoord(); ++c) {
    for (std::int64_t m = 0; m < p.nl; ++m) {
      double s = 0;
      for (std::int64_t u = 0; u < p.nl; ++u) s = vecl[m * p.nl + u] * p.hcl[c * p.nl + u] + s;
      gcl[c * p.nl + m] = s;
    }
  }
  return true;
}

// dH among the contact coordinates, as a full symmetric c x c block:
// dH(i, j) = -(sum_m gcl(j, m) gcl(i, m) + [same bead] sum_q hcl(i, probe q's comp(j))).
std::vector<double> effective_perturbation(const Perturbation& p, const std::vector<double>& gcl) {
  const std::int64_t c = p.ncoord();
  std::vector<double> dh(static_cast<std::size_t>(c * c));
  for (std::int64_t i = 0; i < c; ++i) {
    for (std::int64_t j = i; j < c; ++j) {
      double s = 0;
      for (std::int64_t m = 0; m < p.nl; ++m) s = gcl[j * p.nl + m] * gcl[i * p.nl + m] + s;
      if (i / 3 == j / 3)
        for (std::int64_t q = 0; q < p.nlig; ++q) s = p.hcl[i * p.nl + 3 * q + j % 3] + s;
      dh[i * c + j] = -s;
      dh[j * c + i] = -s;
    }
  }
  return dh;
}

// dH of one probe point, with the buffers of the first-order shifts.
struct ProbePerturbation {
  const dpa::ReferenceModes& modes;
  Perturbation p;
  std::vector<double> dh;
  std::vector<double> v;    // mode k at the contact coordinates
  std::vector<double> dhv;  // dH v at the contact coordinates

  // lambda'_k = lambda_k + v'dHv, as dhv(u) = sum_j v(j) dH(u, j) over the contact coordinates
  // in ascending order, then the sum of dhv(u) v(u) in ascending u. Coordinates out of contact
  // only add exact zeros (a sum that starts at +0 never becomes -0) and are passed over.
  double first_order_eigenvalue(std::int64_t k) {
    const std::int64_t c = p.ncoord();
    const std::span<const double> mode = modes.mode(k);
    for (std::int64_t b = 0; b < c / 3; ++b)
      for (int a = 0; a < 3; ++a) v[3 * b + a] = mode[3 * (p.contacts[b] - 1) + a];
    std::fill(dhv.begin(), dhv.end(), 0.0);
    for (std::int64_t j = 0; j < c; ++j) {
      const double vj = v[j];
      const double* row = dh.data() + j * c;  // dH(j, u) = dH(u, j)
      for (std::int64_t u = 0; u < c; ++u) dhv[u] = vj * row[u] + dhv[u];
    }
    double delta = 0;
    for (std::int64_t u = 0; u < c; ++u) delta = dhv[u] * v[u] + delta;
    return modes.ev0[k - 1] + delta;
  }
};

// Joins the probe to the protein and builds dH, or sets the status (-5100, -9, -2000).
bool build_perturbation(Status& status, std::span<const double> crd, std::span<const double> ligcrd,
                        const ProbeSprings& springs, dpa::Isa isa, std::ostream& warnings,
                        ProbePerturbation& out) {
  Perturbation& p = out.p;
  p.natom = static_cast<std::int64_t>(crd.size()) / 3;
  assert(out.modes.n == 3 * p.natom);  // the modes are those of this protein
  p.nlig = static_cast<std::int64_t>(ligcrd.size()) / 3;
  p.nl = 3 * p.nlig;
  p.kessian =
      dpa::allocate_or_stop(dpa::packed_length(p.nl), "CAN NOT ALLOCATE MEMORY FOR KESSIAN(N)");
  if (!join_probe(status, p, crd, ligcrd, springs)) return false;
  write_kessian_diagonal(p);
  std::vector<double> gcl;
  if (!project_coupling(status, p, isa, warnings, gcl)) return false;
  if (p.ncoord() > limits::max_contact_coordinates) {
    status.fail(failures::too_many_contacts);
    return false;
  }
  out.dh = effective_perturbation(p, gcl);
  out.v.resize(static_cast<std::size_t>(p.ncoord()));
  out.dhv.resize(out.v.size());
  return true;
}

}  // namespace

std::vector<double> first_order_eigenvalues(Status& status, std::span<const double> crd,
                                            std::span<const double> ligcrd,
                                            const ProbeSprings& springs,
                                            const dpa::ReferenceModes& modes, dpa::Isa isa) {
  ProbePerturbation perturbation{modes, {}, {}, {}, {}};
  if (!build_perturbation(status, crd, ligcrd, springs, isa, std::cout, perturbation)) return {};
  std::vector<double> evp(static_cast<std::size_t>(modes.nmode));
  for (std::int64_t k = 7; k <= modes.nmode; ++k)
    evp[k - 1] = perturbation.first_order_eigenvalue(k);
  return evp;
}

// The first-order eigenvalues do not depend on each other, so each is computed when the score
// needs it, and a point marked -9999.0 skips the modes after the one below evcut.
void dpa_1th_perturb(Status& status, std::span<const double> crd, std::span<const double> ligcrd,
                     const ProbeSprings& springs, const dpa::ReferenceModes& modes, double evcut,
                     dpa::Isa isa, double& score, std::ostream& warnings) {
  ProbePerturbation perturbation{modes, {}, {}, {}, {}};
  if (!build_perturbation(status, crd, ligcrd, springs, isa, warnings, perturbation)) return;
  score = 0;
  for (std::int64_t k = 7; k <= modes.nmode; ++k) {
    const double evp = perturbation.first_order_eigenvalue(k);
    // Spring constants so large that the perturbation overflows leave the probe as unusable
    // as a singular one.
    if (!std::isfinite(evp)) {
      status.fail(failures::singular_kessian);
      return;
    }
    // Below evcut, or (with an evcut of 0 or less) at or below 0, where the logarithm of the
    // ratio is not a number.
    if (evp < evcut || evp <= 0) {
      score = limits::unscorable_score;
      return;
    }
    score = std::log(evp / modes.ev0[k - 1]) + score;
  }
}

}  // namespace surfdpa
