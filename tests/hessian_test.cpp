// The apoprotein's elastic network: spring classes, the Hessian against an independent dense
// construction, the minimum distance and the zero-mode check of the reference modes.
#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <random>
#include <sstream>

#include "dpa/diagq.hpp"
#include "dpa/dpa.hpp"
#include "eigen_support.hpp"
#include "enm/hessian_apoprotein.hpp"
#include "protein_support.hpp"

namespace surfdpa {
namespace {

using test::Protein;

// Same-chain pairs have a spring within 10, with stiffness 3, or 2 for sequence neighbours. Pairs
// on different chains have a spring within 6, with stiffness 5.
constexpr ProteinSprings springs{10.0, 3.0, 2.0, 6.0, 5.0};  // cutcc kcc kseq cutchain kchain

// Element (row, col) of the full symmetric matrix held in packed form.
double full(const std::vector<double>& h, std::int64_t n, std::int64_t row, std::int64_t col) {
  // Packed storage holds only row <= col, so a lower-triangle element is read by swapping the
  // indices.
  return row <= col ? h[dpa::packed_index(n, row, col)] : h[dpa::packed_index(n, col, row)];
}

// The spring constant seen in the block of beads i < j: the block is -k d d'/r^2, so k is
// minus its xx element times r^2/dx^2 (0 for no spring).
double spring_constant(const Protein& p, const std::vector<double>& h, int i, int j) {
  const std::int64_t n = 3 * p.natom();
  double d[3], r2 = 0;
  for (int c = 0; c < 3; ++c) {
    d[c] = p.crd[3 * (j - 1) + c] - p.crd[3 * (i - 1) + c];
    r2 += d[c] * d[c];
  }
  // Bead i's x row is 3(i-1)+1, counting from 1. For example, the direction (2/3, 1/3, 2/3) gives
  // dx^2/r^2 = 4/9, so an xx element of -4/3 yields k = 4/3 * 9/4 = 3. The division needs dx != 0.
  return -full(h, n, 3 * (i - 1) + 1, 3 * (j - 1) + 1) * r2 / (d[0] * d[0]);
}

struct SpringCase {
  const char* name;
  Protein protein;
  int i, j;         // the pair looked at
  double expected;  // its spring constant, 0 for no spring
};

// Three beads along a skewed line; the pair looked at differs only in what the case changes.
Protein pair_at(double distance, char label1, char label2, bool neighbours) {
  Protein p;
  const double u[3] = {2.0 / 3, 1.0 / 3, 2.0 / 3};  // a unit direction with dx != 0
  p.add(0, 0, 0, label1);
  if (!neighbours) p.add(0, 0, 50, label1);  // a bead between them in sequence, far away
  p.add(distance * u[0], distance * u[1], distance * u[2], label2);
  if (neighbours) p.add(0, 0, 50, label1);
  return p;
}

TEST(ProteinSprings, Classes) {
  // Two beads exactly 10 apart still get the sequence spring, which shows that a distance equal to
  // cutcc counts as within it.
  Protein exact_cutoff;
  exact_cutoff.add(0, 0, 0);
  exact_cutoff.add(10, 0, 0);  // exactly cutcc apart
  exact_cutoff.add(0, 0, 50);
  // Sequence neighbours beyond cutcc get no spring. Beads on different chains get kchain even when
  // adjacent in sequence. Labels 'a' and 'A' count as different chains.
  const SpringCase cases[] = {
      {"sequence_neighbours", pair_at(5, 'A', 'A', true), 1, 2, springs.kseq},
      {"sequence_neighbours_beyond_cutcc", pair_at(10.5, 'A', 'A', true), 1, 2, 0},
      {"same_chain", pair_at(5, 'A', 'A', false), 1, 3, springs.kcc},
      {"same_chain_beyond_cutcc", pair_at(10.5, 'A', 'A', false), 1, 3, 0},
      {"different_chains_neighbours", pair_at(5, 'A', 'B', true), 1, 2, springs.kchain},
      {"different_chains", pair_at(5, 'A', 'B', false), 1, 3, springs.kchain},
      {"different_chains_beyond_cutchain", pair_at(8, 'A', 'B', true), 1, 2, 0},
      {"blank_labels_are_equal", pair_at(5, ' ', ' ', true), 1, 2, springs.kseq},
      {"labels_are_case_sensitive", pair_at(5, 'a', 'A', true), 1, 2, springs.kchain},
      {"exactly_at_cutoff", exact_cutoff, 1, 2, springs.kseq},
  };
  for (const SpringCase& c : cases) {
    SCOPED_TRACE(c.name);
    Status status;
    const std::vector<double> h =
        build_apoprotein_hessian(status, c.protein.crd, c.protein.chain, springs);
    ASSERT_EQ(status.ierr, 0);
    EXPECT_NEAR(spring_constant(c.protein, h, c.i, c.j), c.expected, 1e-12);
  }
}

TEST(ProteinSprings, MinimumDistance) {
  struct Case {
    const char* name;
    double distance;
    char label2;
    bool neighbours;
    std::int32_t ierr;
  };
  // A distance of exactly 0.3, and coincident beads even on different chains far apart in
  // sequence, give ierr -5000 and an empty Hessian. 0.30000002 lies just above 0.3 in single
  // precision and is accepted.
  const Case cases[] = {
      {"exactly_0.3", 0.3, 'A', true, -5000},
      {"just_above_single_precision_0.3", 0.30000002, 'A', true, 0},
      {"same_place", 0.0, 'A', true, -5000},
      {"same_place_other_chain_far_in_sequence", 0.0, 'B', false, -5000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Protein p;
    p.add(1, 2, 3);
    if (!c.neighbours) p.add(30, 30, 30);
    p.add(1 + c.distance, 2, 3, c.label2);
    Status status;
    const std::vector<double> h = build_apoprotein_hessian(status, p.crd, p.chain, springs);
    EXPECT_EQ(status.ierr, c.ierr);
    if (c.ierr != 0) {
      EXPECT_EQ(status.errmsg, fit_text("  Input Protein CRD error: Pair distance < 0.3", 100));
      EXPECT_TRUE(h.empty());
    }
  }
}

TEST(ProteinHessian, MatchesDenseConstruction) {
  std::mt19937_64 rng(42);
  std::uniform_real_distribution<double> u(0.0, 14.0);
  Protein p;
  for (int a = 0; a < 36; ++a) p.add(u(rng), u(rng), u(rng), a < 20 ? 'A' : 'B');
  Status status;
  const std::vector<double> h = build_apoprotein_hessian(status, p.crd, p.chain, springs);
  ASSERT_EQ(status.ierr, 0);
  const std::int64_t natom = p.natom(), n = 3 * natom;

  // Built independently in long double. Each ordered pair (i, j) within its cutoff subtracts k d
  // d'/r^2 from block (i, j) and adds it to bead i's diagonal block, so each row sums to zero.
  std::vector<long double> dense(static_cast<std::size_t>(n * n), 0.0L);
  for (std::int64_t i = 0; i < natom; ++i)
    for (std::int64_t j = 0; j < natom; ++j) {
      if (i == j) continue;
      long double d[3], r2 = 0;
      for (int c = 0; c < 3; ++c) {
        d[c] = p.crd[3 * j + c] - p.crd[3 * i + c];
        r2 += d[c] * d[c];
      }
      const bool same = p.chain[i] == p.chain[j];
      const long double cutoff = same ? springs.cutcc : springs.cutchain;
      // Only distances above the cutoff are skipped, matching the exactly_at_cutoff case.
      if (std::sqrt(r2) > cutoff) continue;
      // Sequence neighbours are beads whose indices differ by one on the same chain, which gives
      // kseq. Other same-chain pairs get kcc.
      const double k = !same ? springs.kchain : (std::abs(i - j) == 1 ? springs.kseq : springs.kcc);
      for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) {
          const long double e = k * d[a] * d[b] / r2;
          dense[(3 * i + a) * n + 3 * j + b] -= e;
          dense[(3 * i + a) * n + 3 * i + b] += e;
        }
    }
  for (std::int64_t r = 1; r <= n; ++r) {
    double row_sum = 0;
    for (std::int64_t c = 1; c <= n; ++c) {
      EXPECT_NEAR(full(h, n, r, c), static_cast<double>(dense[(r - 1) * n + c - 1]), 1e-13);
      row_sum += full(h, n, r, c);
    }
    // A rigid translation moves no spring, so every row of the Hessian must sum to zero.
    EXPECT_NEAR(row_sum, 0.0, 1e-12);
  }
}

// Runs the reference modes: the status, the modes, and what was printed.
struct ModesOutcome {
  Status status;
  dpa::ReferenceModes modes;
  std::string output;
};

ModesOutcome reference_modes(const Protein& p, double evcut, std::int64_t nmode) {
  std::ostringstream captured;
  // std::cout's buffer is swapped for the string stream around the call and restored after it, so
  // anything the call prints lands in r.output.
  std::streambuf* old = std::cout.rdbuf(captured.rdbuf());
  ModesOutcome r;
  r.modes = hessian_apoprotein(r.status, p.crd, p.chain, springs, evcut, nmode, test::default_isa());
  std::cout.rdbuf(old);
  r.output = captured.str();
  return r;
}

TEST(ReferenceModes, RealProteinHasExactlySixRigidBodyModes) {
  const Protein p = test::load_protein("1ubi");
  ASSERT_EQ(p.natom(), 76);
  const std::int64_t n = 3 * p.natom();
  const ModesOutcome r = reference_modes(p, 1e-5, n);
  ASSERT_EQ(r.status.ierr, 0);
  EXPECT_EQ(r.modes.n, n);
  EXPECT_EQ(r.modes.nmode, n);
  ASSERT_EQ(r.modes.ev0.size(), static_cast<std::size_t>(n));
  ASSERT_EQ(r.modes.vec0.size(), static_cast<std::size_t>(n * n));
  // The first six eigenvalues, three translations and three rotations, are zero within 1e-10, and
  // the seventh lies above the evcut of 1e-5.
  for (int k = 0; k < 6; ++k) EXPECT_LT(std::fabs(r.modes.ev0[k]), 1e-10) << k;
  EXPECT_GT(r.modes.ev0[6], 1e-5);
}

TEST(ReferenceModes, ZeroModeCheckBoundaries) {
  const Protein p = test::load_protein("1ubi");
  const std::int64_t n = 3 * p.natom();
  const ModesOutcome all = reference_modes(p, 1e-5, n);
  ASSERT_EQ(all.status.ierr, 0);
  const double ev6 = std::fabs(all.modes.ev0[5]);
  const double ev7 = all.modes.ev0[6];
  // evcut is accepted anywhere from |ev6| to ev7, both ends included. One nextafter step above ev7
  // or below |ev6| turns ierr to -1.
  EXPECT_EQ(reference_modes(p, ev7, n).status.ierr, 0);
  EXPECT_EQ(reference_modes(p, ev6, n).status.ierr, 0);
  EXPECT_EQ(reference_modes(p, std::nextafter(ev7, 1.0), n).status.ierr, -1);
  EXPECT_EQ(reference_modes(p, std::nextafter(ev6, 0.0), n).status.ierr, -1);
  // Asking for only six modes fails with the cutcc message, yet still returns n eigenvalues and
  // six modes of length n.
  const ModesOutcome six = reference_modes(p, 1e-5, 6);
  EXPECT_EQ(six.status.ierr, -1);
  EXPECT_EQ(six.status.errmsg, fit_text("  CUTCC for protein is too small", 100));
  EXPECT_EQ(six.modes.ev0.size(), static_cast<std::size_t>(n));
  EXPECT_EQ(six.modes.vec0.size(), static_cast<std::size_t>(n * 6));
}

TEST(ReferenceModes, NetworkWithoutSpringsIsTooSmall) {
  Protein p;
  // Beads 20 apart are beyond cutcc, so the Hessian is zero. The solver prints its warning and the
  // run fails.
  for (int a = 0; a < 4; ++a) p.add(20.0 * a, 0, 0);
  const ModesOutcome r = reference_modes(p, 1e-5, 12);
  EXPECT_EQ(r.status.ierr, -1);
  EXPECT_EQ(r.output, " WARNING FROM <DIAGQ>. Zero matrix passed. Identity matrix returned.\n");
}

TEST(ReferenceModes, FewerThanThreeBeadsAreTooSmall) {
  // With 0, 1 or 2 beads the run fails with ierr -1, and nothing is printed.
  for (const int beads : {0, 1, 2}) {
    Protein p;
    for (int a = 0; a < beads; ++a) p.add(3.8 * a, 0, 0);
    const ModesOutcome r = reference_modes(p, 1e-5, 3 * beads);
    EXPECT_EQ(r.status.ierr, -1) << beads;
    EXPECT_EQ(r.output, "");
  }
}

}  // namespace
}  // namespace surfdpa
