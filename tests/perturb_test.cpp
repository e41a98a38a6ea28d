// The probe perturbation score: contact rules and failures, the score's threshold, and the
// first-order eigenvalues against an independent dense computation of the same formula.
#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <limits>
#include <sstream>

#include "dpa/dpa.hpp"
#include "enm/dpa_1th_perturb.hpp"
#include "eigen_support.hpp"
#include "enm/hessian_apoprotein.hpp"
#include "protein_support.hpp"

namespace surfdpa {
namespace {

using test::Protein;

constexpr ProbeSprings probe_springs{8.0, 8.0, 1.0, 1.0};  // cutcl cutll kcl kll

struct Outcome {
  std::int32_t ierr;
  double score;
  std::string output;
  std::string errmsg;
};

// Reference modes that hold the six rigid-body modes only: a score is then 0.
dpa::ReferenceModes rigid_body_modes(const Protein& p) {
  const std::int64_t n = 3 * p.natom();
  return {n, 6, std::vector<double>(n, 0.0), std::vector<double>(n * 6, 0.0)};
}

Outcome score_probe(const Protein& p, std::vector<double> ligcrd, const dpa::ReferenceModes& modes,
                    double evcut = 1e-5, ProbeSprings springs = probe_springs) {
  std::ostringstream captured;
  std::streambuf* old = std::cout.rdbuf(captured.rdbuf());
  Status status;
  double score = 12345;
  dpa_1th_perturb(status, p.crd, ligcrd, springs, modes, evcut, test::default_isa(), score);
  std::cout.rdbuf(old);
  return {status.ierr, score, captured.str(), status.errmsg};
}

// The score against the six rigid-body modes alone: 0 wherever the probe can be joined.
Outcome score_probe(const Protein& p, std::vector<double> ligcrd,
                    ProbeSprings springs = probe_springs) {
  return score_probe(p, std::move(ligcrd), rigid_body_modes(p), 1e-5, springs);
}

// Beads at the given distances from the probe at the origin, along x, y and z in turn, so
// that three or more of them are not in one plane with the probe.
Protein beads_on_axes(std::vector<double> distances) {
  Protein p;
  for (std::size_t a = 0; a < distances.size(); ++a) {
    double xyz[3] = {0, 0, 0};
    xyz[a % 3] = (a % 2 == 0 ? 1 : -1) * distances[a];
    p.add(xyz[0], xyz[1], xyz[2]);
  }
  return p;
}

// `count` beads spread over a sphere of radius 6 around the origin.
Protein beads_on_sphere(int count) {
  Protein p;
  const double golden = M_PI * (3 - std::sqrt(5.0));
  for (int a = 0; a < count; ++a) {
    const double z = 1 - 2 * (a + 0.5) / count;
    const double r = std::sqrt(1 - z * z);
    p.add(6 * r * std::cos(golden * a), 6 * r * std::sin(golden * a), 6 * z);
  }
  return p;
}

struct ContactCase {
  const char* name;
  Protein protein;
  ProbeSprings springs;
  std::int32_t ierr;
};

TEST(ProbeContacts, Rules) {
  ProbeSprings small_cutoff = probe_springs;
  small_cutoff.cutcl = 0.5;
  ProbeSprings negative = probe_springs;
  negative.kcl = -1.0;
  Protein coplanar;
  for (const auto& xy : {std::pair{5.0, 0.0}, {0.0, 5.0}, {-5.0, 0.0}, {3.0, -4.0}})
    coplanar.add(xy.first, xy.second, 0);
  Protein too_close = beads_on_axes({5, 5, 5});
  too_close.add(0.6, 0.6, 0.6);  // 1.04 from the probe: still allowed
  too_close.add(0.5, 0.5, 0.5);  // 0.87: too close
  const ContactCase cases[] = {
      {"three_contacts", beads_on_axes({5, 5, 5}), probe_springs, 0},
      {"contact_exactly_at_cutcl", beads_on_axes({5, 5, 8}), probe_springs, 0},
      {"just_beyond_cutcl_leaves_two_contacts", beads_on_axes({5, 5, 8.000001}), probe_springs, -9},
      {"one_contact", beads_on_axes({5, 9, 9}), probe_springs, -9},
      {"coplanar_contacts", coplanar, probe_springs, -9},
      {"closer_than_1", too_close, probe_springs, -5100},
      {"closer_than_1_with_small_cutcl", beads_on_axes({0.9, 5, 5}), small_cutoff, -5100},
      {"negative_spring_constant", beads_on_axes({5, 5, 5}), negative, -9},
      {"200_contact_beads", beads_on_sphere(200), probe_springs, 0},
      {"201_contact_beads", beads_on_sphere(201), probe_springs, -2000},
  };
  for (const ContactCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome o = score_probe(c.protein, {0, 0, 0}, c.springs);
    EXPECT_EQ(o.ierr, c.ierr);
    EXPECT_EQ(o.output, "");
    if (c.ierr == 0) {
      EXPECT_EQ(o.score, 0.0);  // no modes beyond the six rigid-body ones
    }
  }
}

TEST(ProbeContacts, Messages) {
  const Outcome singular = score_probe(beads_on_axes({5}), {0, 0, 0});
  EXPECT_EQ(singular.errmsg, fit_text(" : Failure: SINGULAR MATRIX FOR KESSIAN", 100));
  const Outcome close = score_probe(beads_on_axes({0.5}), {0, 0, 0});
  EXPECT_EQ(close.errmsg, fit_text("  Input CRD data Error: Protein/Ligand distance < 1", 100));
  const Outcome crowded = score_probe(beads_on_sphere(201), {0, 0, 0});
  EXPECT_EQ(crowded.errmsg,
            fit_text(" Declared Dimension of RP (neighboring contacts) is too small", 100));
}

TEST(ProbeContacts, NoContactPrintsZeroMatrixWarningAndFails) {
  const Outcome o = score_probe(beads_on_axes({20, 20, 20}), {0, 0, 0});
  EXPECT_EQ(o.ierr, -9);
  EXPECT_EQ(o.output, " WARNING FROM <DIAGQ>. Zero matrix passed. Identity matrix returned.\n");
}

// Reference modes set by hand: modes 7 and 8 are unit vectors on contact coordinates, with
// eigenvalues 5 and 1, so mode 7 contributes to the score before mode 8 is tested.
TEST(ProbeScore, ThresholdOnFirstOrderEigenvalues) {
  const Protein p = beads_on_axes({5, 5, 5, 6});
  const std::int64_t n = 12, nmode = 8;
  dpa::ReferenceModes modes{n, nmode, std::vector<double>(n, 0.0),
                            std::vector<double>(n * nmode, 0.0)};
  modes.ev0[6] = 5.0;
  modes.ev0[7] = 1.0;
  modes.vec0[6 * n + 0] = 1.0;  // x of bead 1
  modes.vec0[7 * n + 4] = 1.0;  // y of bead 2
  Status status;
  const std::vector<double> probe = {0, 0, 0};
  const std::vector<double> evp =
      first_order_eigenvalues(status, p.crd, probe, probe_springs, modes, test::default_isa());
  ASSERT_EQ(status.ierr, 0);
  const double expected = std::log(evp[7] / 1.0) + std::log(evp[6] / 5.0);
  const Outcome at = score_probe(p, {0, 0, 0}, modes, evp[7]);
  EXPECT_EQ(at.ierr, 0);
  EXPECT_EQ(at.score, expected);
  const Outcome below = score_probe(p, {0, 0, 0}, modes, std::nextafter(evp[7], 10.0));
  EXPECT_EQ(below.ierr, 0);
  EXPECT_EQ(below.score, -9999.0);
}

// A score is a number or the mark: a perturbed eigenvalue at or below 0 (reachable only with an
// evcut of 0 or less) is marked, one that is not finite fails the point as an unusable probe.
TEST(ProbeScore, NeverANonNumber) {
  const Protein p = beads_on_axes({5, 5, 5, 6});
  const std::int64_t n = 12, nmode = 7;
  const auto modes_with = [&](double ev7) {
    dpa::ReferenceModes modes{n, nmode, std::vector<double>(n, 0.0),
                              std::vector<double>(n * nmode, 0.0)};
    modes.ev0[6] = ev7;
    modes.vec0[6 * n + 0] = 1.0;  // x of bead 1
    return modes;
  };
  const Outcome negative = score_probe(p, {0, 0, 0}, modes_with(-100.0), -1000.0);
  EXPECT_EQ(negative.ierr, 0);
  EXPECT_EQ(negative.score, -9999.0);
  for (const double ev7 : {std::numeric_limits<double>::infinity(), std::nan("")}) {
    const Outcome o = score_probe(p, {0, 0, 0}, modes_with(ev7));
    EXPECT_EQ(o.ierr, -9);
  }
}

// dH = D - hcl KESSIAN^-1 hcl' with plain dense matrices in long double.
std::vector<long double> dense_perturbation(const Protein& p, const std::vector<double>& lig,
                                            const ProbeSprings& s) {
  const std::int64_t natom = p.natom(), n = 3 * natom;
  const std::int64_t nlig = static_cast<std::int64_t>(lig.size()) / 3, nl = 3 * nlig;
  std::vector<long double> hcl(n * nl, 0.0L), kess(nl * nl, 0.0L), dh(n * n, 0.0L);
  auto block = [](const double* from, const double* to, double k, long double out[3][3]) {
    long double d[3], r2 = 0;
    for (int c = 0; c < 3; ++c) {
      d[c] = static_cast<long double>(to[c]) - from[c];
      r2 += d[c] * d[c];
    }
    for (int a = 0; a < 3; ++a)
      for (int b = 0; b < 3; ++b) out[a][b] = k * d[a] * d[b] / r2;  // +k d d'/r^2
    return std::sqrt(r2);
  };
  long double b[3][3];
  for (std::int64_t i = 0; i < natom; ++i)
    for (std::int64_t q = 0; q < nlig; ++q)
      if (block(&p.crd[3 * i], &lig[3 * q], s.kcl, b) <= s.cutcl)
        for (int x = 0; x < 3; ++x)
          for (int y = 0; y < 3; ++y) {
            hcl[(3 * i + x) * nl + 3 * q + y] = -b[x][y];
            dh[(3 * i + x) * n + 3 * i + y] += b[x][y];  // D
            kess[(3 * q + x) * nl + 3 * q + y] += b[x][y];
          }
  for (std::int64_t q = 0; q < nlig; ++q)
    for (std::int64_t g = q + 1; g < nlig; ++g)
      if (block(&lig[3 * q], &lig[3 * g], s.kll, b) <= s.cutll)
        for (int x = 0; x < 3; ++x)
          for (int y = 0; y < 3; ++y) {
            kess[(3 * q + x) * nl + 3 * g + y] = kess[(3 * g + y) * nl + 3 * q + x] = -b[x][y];
            kess[(3 * q + x) * nl + 3 * q + y] += b[x][y];
            kess[(3 * g + x) * nl + 3 * g + y] += b[x][y];
          }
  // Gauss-Jordan inverse of KESSIAN.
  std::vector<long double> inv(nl * nl, 0.0L);
  for (std::int64_t i = 0; i < nl; ++i) inv[i * nl + i] = 1;
  for (std::int64_t c = 0; c < nl; ++c) {
    std::int64_t pivot = c;
    for (std::int64_t r = c; r < nl; ++r)
      if (std::fabs(kess[r * nl + c]) > std::fabs(kess[pivot * nl + c])) pivot = r;
    for (std::int64_t k = 0; k < nl; ++k) {
      std::swap(kess[c * nl + k], kess[pivot * nl + k]);
      std::swap(inv[c * nl + k], inv[pivot * nl + k]);
    }
    const long double f = kess[c * nl + c];
    for (std::int64_t k = 0; k < nl; ++k) {
      kess[c * nl + k] /= f;
      inv[c * nl + k] /= f;
    }
    for (std::int64_t r = 0; r < nl; ++r) {
      if (r == c) continue;
      const long double m = kess[r * nl + c];
      for (std::int64_t k = 0; k < nl; ++k) {
        kess[r * nl + k] -= m * kess[c * nl + k];
        inv[r * nl + k] -= m * inv[c * nl + k];
      }
    }
  }
  for (std::int64_t i = 0; i < n; ++i)
    for (std::int64_t j = 0; j < n; ++j) {
      long double s2 = 0;
      for (std::int64_t u = 0; u < nl; ++u)
        for (std::int64_t w = 0; w < nl; ++w)
          s2 += hcl[i * nl + u] * inv[u * nl + w] * hcl[j * nl + w];
      dh[i * n + j] -= s2;
    }
  return dh;
}

// A compact jittered 3x3x3 grid of beads, so that the network holds together.
Protein compact_protein() {
  Protein p;
  int a = 0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k, ++a)
        p.add(3.8 * i + 0.3 * std::sin(a), 3.8 * j + 0.3 * std::cos(1.7 * a),
              3.8 * k + 0.2 * std::sin(2.3 * a));
  return p;
}

class DenseComparison : public ::testing::TestWithParam<std::vector<double>> {};

TEST_P(DenseComparison, FirstOrderEigenvaluesMatch) {
  const Protein p = compact_protein();
  const std::int64_t n = 3 * p.natom();
  Status status;
  const dpa::ReferenceModes modes = hessian_apoprotein(
      status, p.crd, p.chain, ProteinSprings{10, 1, 1, 10, 1}, 1e-5, n, test::default_isa());
  ASSERT_EQ(status.ierr, 0);
  const std::vector<double>& lig = GetParam();
  ProbeSprings springs{8.0, 8.0, 1.3, 0.7};
  const std::vector<double> evp =
      first_order_eigenvalues(status, p.crd, lig, springs, modes, test::default_isa());
  ASSERT_EQ(status.ierr, 0);
  const std::vector<long double> dh = dense_perturbation(p, lig, springs);
  for (std::int64_t k = 7; k <= n; ++k) {
    const std::span<const double> v = modes.mode(k);
    long double shift = 0;
    for (std::int64_t i = 0; i < n; ++i)
      for (std::int64_t j = 0; j < n; ++j) shift += v[i] * dh[i * n + j] * v[j];
    EXPECT_NEAR(evp[k - 1], modes.ev0[k - 1] + static_cast<double>(shift),
                1e-12 * (1 + modes.ev0[k - 1]))
        << "mode " << k;
  }
}

INSTANTIATE_TEST_SUITE_P(Probes, DenseComparison,
                         ::testing::Values(std::vector<double>{-3.5, 4.1, 3.9},
                                           std::vector<double>{3.6, 3.2, 11.4},
                                           std::vector<double>{-3.5, 4.1, 3.9, -3.9, 7.0, 5.2}));

}  // namespace
}  // namespace surfdpa
