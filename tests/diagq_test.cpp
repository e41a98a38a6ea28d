// The packed symmetric eigensolver: worked examples, edge cases and invariants on random
// matrices checked against an independent Jacobi method.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <sstream>

#include "dpa/tridiagonal.hpp"
#include "eigen_support.hpp"

namespace surfdpa {
namespace {

using test::Dense;
using test::EigenResult;
using test::run_diagq;

// The bound under which an element counts as zero (the zero-matrix test) and which a zero
// eigenvalue must come back below, scaled by the matrix's size.
constexpr double tiny = 1000 / 4.49423e307;
// About 2.2e-14; times the Frobenius norm it is the tolerance on members of a repeated eigenvalue.
constexpr double clustol = 100 * 2.22045e-16;

// rows is the full n×n matrix row by row, and ev is in ascending order.
struct WorkedExample {
  const char* name;
  std::int64_t n;
  std::vector<double> rows;
  std::vector<double> ev;
  std::vector<double> modes;  // mode after mode, as printed to six decimals
};

// The 5e-7 tolerance is half a unit of the sixth decimal the expected values are given to; the
// signed modes also fix each vector's sign, and an empty output means no warning.
TEST(Diagq, WorkedExamples) {
  const WorkedExample examples[] = {
      {"2x2", 2, {2, 1, 1, 2}, {1, 3}, {0.707107, -0.707107, 0.707107, 0.707107}},
      {"tridiagonal",
       3,
       {2, -1, 0, -1, 2, -1, 0, -1, 2},
       {0.585786, 2, 3.414214},
       {0.5, 0.707107, 0.5, 0.707107, 0, -0.707107, -0.5, 0.707107, -0.5}},
      {"3x3",
       3,
       {4, 1, 2, 1, 3, 0, 2, 0, 1},
       {-0.068708, 2.722246, 5.346462},
       {0.465827, -0.151799, -0.871758, 0.255565, -0.920113, 0.296781, 0.847167, 0.361040,
        0.389819}},
  };
  for (const WorkedExample& x : examples) {
    SCOPED_TRACE(x.name);
    const EigenResult r = run_diagq(x.n, test::pack(test::from_rows(x.n, x.rows)), x.n);
    EXPECT_EQ(r.output, "");
    for (std::size_t k = 0; k < x.ev.size(); ++k) EXPECT_NEAR(r.ev[k], x.ev[k], 5e-7);
    for (std::size_t j = 0; j < x.modes.size(); ++j) EXPECT_NEAR(r.vec[j], x.modes[j], 5e-7);
  }
}

// On return the packed array is overwritten with the reduction's results, so callers must not
// reuse it as the input matrix.
TEST(Diagq, PackedMatrixOnReturnHoldsScaledTridiagonalAndReflections) {
  const EigenResult r =
      run_diagq(3, test::pack(test::from_rows(3, {4, 1, 2, 1, 3, 0, 2, 0, 1})), 3);
  const double expected[] = {0.666667, 0.850651, 0.525731, 0.233333, 0, 0.433333};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(r.apack[i], expected[i], 5e-7) << i;
  // Both reduction steps of the tridiagonal example are skipped and leave zeros.
  const EigenResult t =
      run_diagq(3, test::pack(test::from_rows(3, {2, -1, 0, -1, 2, -1, 0, -1, 2})), 3);
  // The tridiagonal input needs no reduction, so both reflection slots stay exactly zero.
  EXPECT_EQ(t.apack[1], 0.0);
  EXPECT_EQ(t.apack[4], 0.0);
}

TEST(Diagq, ZeroMatrixGivesWarningAndUnitVectors) {
  // Any element no larger in magnitude than tiny, of either sign, makes the matrix count as zero.
  for (const double element : {0.0, tiny, -tiny}) {
    std::vector<double> apack(6, 0.0);
    apack[2] = element;
    const EigenResult r = run_diagq(3, apack, 2, 0);
    EXPECT_EQ(r.output, " WARNING FROM <DIAGQ>. Zero matrix passed. Identity matrix returned.\n");
    // All n = 3 eigenvalues are zeroed although only two modes are asked for, and the packed input
    // is left untouched.
    EXPECT_EQ(r.ev, std::vector<double>(3, 0.0));
    EXPECT_EQ(r.vec, (std::vector<double>{1, 0, 0, 0, 1, 0}));
    EXPECT_EQ(r.apack, apack);
  }
  // With nskip, the unit vectors start further on and run out past n.
  const EigenResult skipped = run_diagq(2, std::vector<double>(3, 0.0), 1, 1);
  // n = 2, one mode, one skipped: the returned vector is the second unit vector, not the first.
  EXPECT_EQ(skipped.vec, (std::vector<double>{0, 1}));
}

TEST(Diagq, SmallButNotNegligibleMatrixIsDiagonalised) {
  // 1e-300 is far above tiny, so this matrix is solved normally; the 1e-314 tolerance is about
  // 1e-14 relative.
  const EigenResult r = run_diagq(2, {1e-300, 0, 3e-300}, 2);
  EXPECT_EQ(r.output, "");
  EXPECT_NEAR(r.ev[0], 1e-300, 1e-314);
  EXPECT_NEAR(r.ev[1], 3e-300, 1e-314);
}

TEST(Diagq, OrderOne) {
  for (const double element : {5.0, -3.7, 1e-200}) {
    const EigenResult r = run_diagq(1, {element}, 1);
    // The single eigenvalue may differ from the element by at most two units in the last place,
    // and the vector is exactly 1 whatever the element's sign or size.
    EXPECT_LE(std::fabs(r.ev[0] - element), 2 * std::fabs(std::nextafter(element, 0.0) - element));
    EXPECT_EQ(r.vec, std::vector<double>{1.0});
  }
}

TEST(Diagq, DiagonalMatrixGivesExactUnitVectorsInOrder) {
  const std::vector<double> entries = {3, -1, 7, 2};
  Dense m{4, std::vector<double>(16, 0.0)};
  for (int i = 1; i <= 4; ++i) m(i, i) = entries[i - 1];
  const EigenResult r = run_diagq(4, test::pack(m), 4);
  // Ascending order is -1, 2, 3, 7, found at diagonal positions 2, 4, 1, 3.
  const int position[] = {2, 4, 1, 3};  // of the 1st..4th smallest entry
  for (int k = 1; k <= 4; ++k) {
    EXPECT_NEAR(r.ev[k - 1], entries[position[k - 1] - 1], 1e-14);
    // Exact 0 and 1: a diagonal input must produce no rounding noise in the vectors.
    for (int j = 1; j <= 4; ++j) EXPECT_EQ(r.mode(k, j, 4), j == position[k - 1] ? 1.0 : 0.0);
  }
}

TEST(Diagq, RepeatedEigenvalueGivesOrthonormalSet) {
  Dense m{4, std::vector<double>(16, 0.0)};
  for (int i = 1; i <= 4; ++i) m(i, i) = 2;
  const EigenResult r = run_diagq(4, test::pack(m), 4);
  const double f = test::frobenius_norm(m);
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(r.ev[k], 2.0, clustol * f);
  EXPECT_LT(test::largest_orthonormality_error(r, 4, 4), 1e-14);
  // The later members come from pseudo-random starts, not from the unit basis.
  EXPECT_NE(std::fabs(r.mode(2, 1, 4)) + std::fabs(r.mode(2, 2, 4)), 1.0);
}

TEST(Diagq, ExactZeroEigenvalueComesBackBelowTiny) {
  // The packed matrix has eigenvalues 0 and 1; the zero one need not be exactly 0, only below tiny
  // times the largest magnitude 1.
  const EigenResult r = run_diagq(2, {0, 0, 1}, 2);
  EXPECT_LT(std::fabs(r.ev[0]), tiny * 1.0);
  EXPECT_NEAR(r.ev[1], 1.0, 1e-15);
}

TEST(Diagq, SkipsLowestEigenpairs) {
  // Eigenvalues 1, 3, 5; nskip 1 and nmode 2 return 3 and 5, and ev(3) holds 5 again.
  const Dense m = test::from_rows(3, {3, 0, 0, 0, 3, 2, 0, 2, 3});
  const EigenResult r = run_diagq(3, test::pack(m), 2, 1);
  EXPECT_NEAR(r.ev[0], 3, 1e-14);
  EXPECT_NEAR(r.ev[1], 5, 1e-14);
  EXPECT_NEAR(r.ev[2], 5, 1e-14);
  // The residual is checked for the two returned pairs only.
  EXPECT_LT(test::largest_residual(m, r, 2), 1e-14);
}

TEST(Diagq, FewerModesLeaveTrailingEigenvaluesZero) {
  const Dense m = test::random_symmetric(9, 3);
  const EigenResult r = run_diagq(9, test::pack(m), 4);
  // Only four eigenvalues are filled, and vec holds 9·4 = 36 entries.
  for (int k = 4; k < 9; ++k) EXPECT_EQ(r.ev[k], 0.0);
  EXPECT_EQ(r.vec.size(), 36u);
  EXPECT_LT(test::largest_residual(m, r, 4), 1e-13);
}

TEST(Diagq, PowerOfTwoScalingIsExact) {
  const Dense m = test::random_symmetric(12, 5);
  const EigenResult base = run_diagq(12, test::pack(m), 12);
  for (const int exponent : {10, -20}) {
    Dense scaled = m;
    // Scaling by 2^10 or 2^-20 is exact in binary, and the solver must keep it exact: eigenvalues
    // scale bit for bit and vectors stay bit-identical.
    for (double& x : scaled.a) x = std::ldexp(x, exponent);
    const EigenResult r = run_diagq(12, test::pack(scaled), 12);
    for (int k = 0; k < 12; ++k) EXPECT_EQ(r.ev[k], std::ldexp(base.ev[k], exponent));
    EXPECT_EQ(r.vec, base.vec);
  }
}

// One solver, its work arrays reused: each matrix gives the bits it gives on a solver of its own.
TEST(Diagq, RepeatedCallsAreIdentical) {
  const Dense m = test::random_symmetric(15, 7);
  Dense repeated = m;  // with a cluster, so that the pseudo-random starts are used
  for (int i = 1; i <= 15; ++i)
    for (int j = 1; j <= 15; ++j) repeated(i, j) = i == j ? 1.0 : 0.0;
  const EigenResult first = run_diagq(15, test::pack(m), 15);
  const EigenResult cluster = run_diagq(15, test::pack(repeated), 15);
  std::ostringstream warnings;
  dpa::PackedEigensolver solver(15, test::default_isa(), warnings);
  const std::pair<const Dense*, const EigenResult*> matrices[] = {{&m, &first},
                                                                  {&repeated, &cluster}};
  // Two rounds that alternate the matrices, so any state left in the work arrays by one matrix
  // would show up in the next result.
  for (int round = 0; round < 2; ++round)
    for (const auto& [matrix, expected] : matrices) {
      std::vector<double> apack = test::pack(*matrix);
      std::vector<double> ev(15), vec(15 * 15);
      solver.compute(15, 0, apack, ev, vec);
      EXPECT_EQ(ev, expected->ev) << round;
      EXPECT_EQ(vec, expected->vec) << round;
    }
  // The cluster must not count as a zero matrix, so no warning is expected.
  EXPECT_EQ(warnings.str(), "");
}

// The first values of every matrix's generator: its states 8376311, 8314853, 8056751 (from
// 8388605) over 2^22, less 1.
TEST(Diagq, StartVectorGeneratorSequence) {
  dpa::StartVectorGenerator g;
  for (const double state : {8376311.0, 8314853.0, 8056751.0})
    EXPECT_EQ(g.next(), state / 4194304 - 1);
}

class RandomMatrices : public ::testing::TestWithParam<std::int64_t> {};

TEST_P(RandomMatrices, PairsAreAccurateAndAgreeWithJacobi) {
  const std::int64_t n = GetParam();
  const Dense m = test::random_symmetric(n, static_cast<unsigned>(n));
  const EigenResult r = run_diagq(n, test::pack(m), n);
  const double f = test::frobenius_norm(m);
  // Residuals may reach 20e-15 times the norm, and orthonormality errors grow with the square root
  // of n.
  EXPECT_LT(test::largest_residual(m, r, n), 20e-15 * f);
  EXPECT_LT(test::largest_orthonormality_error(r, n, n), 20e-15 * std::sqrt(double(n)));
  EXPECT_TRUE(std::is_sorted(r.ev.begin(), r.ev.end()));
  // Jacobi runs only for n ≤ 60; the order-250 case is checked by residual, orthonormality and
  // order alone.
  if (n <= 60) {
    const std::vector<double> reference = test::jacobi_eigenvalues(m);
    for (std::int64_t k = 0; k < n; ++k) EXPECT_NEAR(r.ev[k], reference[k], 10e-15 * f);
  }
}

INSTANTIATE_TEST_SUITE_P(Orders, RandomMatrices, ::testing::Values(2, 3, 5, 17, 60, 250));

TEST(Diagq, CloseEigenvaluesStayOrthonormal) {
  // Q diag(lambda) Q' with eigenvalues in tight clusters (closer than clustol after scaling).
  const std::int64_t n = 12;
  const Dense q0 = test::random_symmetric(n, 11);
  // The eigenvectors of a random symmetric matrix serve as the orthonormal basis Q.
  const EigenResult basis = run_diagq(n, test::pack(q0), n);  // an orthonormal basis
  Dense m{n, std::vector<double>(static_cast<std::size_t>(n * n), 0.0)};
  for (std::int64_t k = 1; k <= n; ++k) {
    // k = 1..4 gives eigenvalues 1 apart by 1e-16 each, below clustol; k = 5..8 gives exactly 2; k
    // = 9..12 gives 12 to 15.
    const double lambda = (k <= 4) ? 1.0 + 1e-16 * k : (k <= 8 ? 2.0 : 3.0 + k);
    for (std::int64_t i = 1; i <= n; ++i)
      for (std::int64_t j = 1; j <= n; ++j)
        m(i, j) += lambda * basis.mode(k, i, n) * basis.mode(k, j, n);
  }
  // Copying the upper triangle down makes m exactly symmetric despite rounding in the sums.
  for (std::int64_t i = 1; i <= n; ++i)
    for (std::int64_t j = i + 1; j <= n; ++j) m(j, i) = m(i, j);
  const EigenResult r = run_diagq(n, test::pack(m), n);
  EXPECT_LT(test::largest_orthonormality_error(r, n, n), 1e-13);
  EXPECT_LT(test::largest_residual(m, r, n), 1e-13 * test::frobenius_norm(m));
}

}  // namespace
}  // namespace surfdpa
