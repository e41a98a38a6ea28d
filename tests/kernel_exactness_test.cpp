// The optimised sweeps of the eigensolver against the plain ones, bit for bit, on every
// instruction set this processor runs.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "dpa/diagq.hpp"
#include "dpa/householder.hpp"
#include "dpa/sturm.hpp"
#include "eigen_support.hpp"
#include "enm/hessian_apoprotein.hpp"
#include "protein_support.hpp"
#include "reference_kernels.hpp"

namespace surfdpa {
namespace {

using test::Dense;

bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// Matrices that exercise every path: random ones, ones with skipped reduction steps (zero
// rows past the superdiagonal), a tridiagonal one (every step skipped) and ones with a
// cluster of equal eigenvalues.
std::vector<Dense> matrices() {
  std::vector<Dense> out;
  for (const std::int64_t n : {1, 2, 3, 5, 8, 9, 16, 17, 31, 64, 130})
    out.push_back(test::random_symmetric(n, 100 + n));
  Dense skipped = test::random_symmetric(40, 7);
  for (const std::int64_t row : {3, 17, 18, 30})
    for (std::int64_t j = row + 2; j <= 40; ++j) skipped(row, j) = skipped(j, row) = 0;
  out.push_back(skipped);
  Dense tridiagonal{25, std::vector<double>(625, 0.0)};
  for (std::int64_t i = 1; i <= 25; ++i) {
    tridiagonal(i, i) = 2;
    if (i < 25) tridiagonal(i, i + 1) = tridiagonal(i + 1, i) = -1;
  }
  out.push_back(tridiagonal);
  Dense identity{20, std::vector<double>(400, 0.0)};
  for (std::int64_t i = 1; i <= 20; ++i) identity(i, i) = 3;
  out.push_back(identity);
  return out;
}

// The reduction of m on `threads` threads against the plain sweeps, on every instruction set.
void expect_reduction_matches_plain_sweeps(const Dense& m, int threads) {
  const std::int64_t n = m.n;
  std::vector<double> expected = test::pack(m);
  test::ReferenceReduction ref{n, expected, {}, {}, {}, {}};
  ref.run();
  for (const dpa::Isa isa : dpa::supported_isas()) {
    SCOPED_TRACE(std::string(dpa::isa_name(isa)) + " n=" + std::to_string(n) + " threads " +
                 std::to_string(threads));
    std::vector<double> a = test::pack(m), d(n), e(n), w(n), p(n), q(n);
    dpa::reduce_to_tridiagonal({isa, threads}, n, a, d, e, w, p, q);
    EXPECT_TRUE(same_bits(a, expected));
    EXPECT_TRUE(same_bits(d, ref.d));
    EXPECT_TRUE(same_bits(e, ref.e));
  }
}

TEST(KernelExactness, ReductionMatchesPlainSweeps) {
  for (const Dense& m : matrices()) expect_reduction_matches_plain_sweeps(m, 1);
}

// Large enough for the threads to share the first sweeps (bands of rows handed down column by
// column), with skipped steps among them and rows left over past the last full block.
TEST(KernelExactness, ReductionOnSeveralThreadsMatchesPlainSweeps) {
  Dense m = test::random_symmetric(1100, 5);
  for (const std::int64_t row : {2, 9})
    for (std::int64_t j = row + 2; j <= m.n; ++j) m(row, j) = m(j, row) = 0;
  for (const int threads : {2, 3}) expect_reduction_matches_plain_sweeps(m, threads);
}

TEST(KernelExactness, BackTransformMatchesPlainSweeps) {
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> u(-1, 1);
  for (const Dense& m : matrices()) {
    const std::int64_t n = m.n;
    std::vector<double> a = test::pack(m);
    test::ReferenceReduction ref{n, a, {}, {}, {}, {}};
    ref.run();
    for (const std::int64_t nmode : {std::int64_t{1}, n, std::min<std::int64_t>(n, 33)}) {
      std::vector<double> modes(static_cast<std::size_t>(n * nmode));
      for (double& x : modes) x = u(rng);
      std::vector<double> expected = modes;
      test::reference_back_transform(n, nmode, a, expected);
      for (const dpa::Isa isa : dpa::supported_isas()) {
        SCOPED_TRACE(std::string(dpa::isa_name(isa)) + " n=" + std::to_string(n) + " nmode " +
                     std::to_string(nmode));
        std::vector<double> vec = modes;
        dpa::back_transform(isa, n, nmode, a, vec);
        EXPECT_TRUE(same_bits(vec, expected));
      }
    }
  }
}

// Q diag(lambda) Q' with groups of 20 eigenvalues closer than clustol after scaling: the chains
// of close eigenvalues cross the blocks in which the modes are transformed back.
Dense clustered(std::int64_t n) {
  const test::EigenResult basis = test::run_diagq(n, test::pack(test::random_symmetric(n, 3)), n);
  Dense m{n, std::vector<double>(static_cast<std::size_t>(n * n), 0.0)};
  for (std::int64_t k = 1; k <= n; ++k) {
    const double lambda = 1.0 + static_cast<double>((k - 1) / 20) + 1e-16 * static_cast<double>(k);
    for (std::int64_t i = 1; i <= n; ++i)
      for (std::int64_t j = i; j <= n; ++j)
        m(i, j) += lambda * basis.mode(k, i, n) * basis.mode(k, j, n);
  }
  for (std::int64_t i = 1; i <= n; ++i)
    for (std::int64_t j = i + 1; j <= n; ++j) m(j, i) = m(i, j);
  return m;
}

// The whole eigensolver on 2 and 3 threads (bisection, modes and back transformation
// overlapping) against one thread.
TEST(KernelExactness, DiagqGivesTheSameBitsOnAnyNumberOfThreads) {
  for (const Dense& m : {test::random_symmetric(130, 21), clustered(100)})
    for (const std::int64_t nskip : {0, 3})
      for (const dpa::Isa isa : dpa::supported_isas()) {
        const std::int64_t n = m.n, nmode = n - nskip;
        const auto solve = [&](int threads) {
          test::EigenResult r = test::run_diagq(n, test::pack(m), nmode, nskip, {isa, threads});
          r.ev.insert(r.ev.end(), r.vec.begin(), r.vec.end());
          return r.ev;
        };
        const std::vector<double> one = solve(1);
        for (const int threads : {2, 3}) {
          SCOPED_TRACE(std::string(dpa::isa_name(isa)) + " n=" + std::to_string(n) + " nskip " +
                       std::to_string(nskip) + " threads " + std::to_string(threads));
          EXPECT_TRUE(same_bits(solve(threads), one));
        }
      }
}

TEST(KernelExactness, SturmCountsInLanesMatchOneAtATime) {
  std::mt19937_64 rng(9);
  std::uniform_real_distribution<double> u(-1, 1);
  for (const std::int64_t n : {1, 2, 7, 50}) {
    std::vector<double> d(n), e2(n, 0.0);
    for (std::int64_t j = 0; j < n; ++j) {
      d[j] = (j % 5 == 2) ? 0.0 : u(rng);  // exact zeros give pivots below tiny
      if (j + 1 < n) e2[j] = u(rng) * u(rng);
    }
    for (int round = 0; round < 20; ++round) {
      double x[8];
      for (double& v : x) v = round < 2 ? 0.0 : u(rng);
      if (round == 2) x[3] = d[0];  // the first pivot exactly zero
      for (const dpa::Isa isa : dpa::supported_isas()) {
        std::int64_t cnt[8];
        dpa::sturm_counts(isa, n, d.data(), e2.data(), x, cnt);
        for (int c = 0; c < 8; ++c)
          EXPECT_EQ(cnt[c], dpa::sturm_count(n, d.data(), e2.data(), x[c]))
              << dpa::isa_name(isa) << " n=" << n << " x=" << x[c];
      }
    }
  }
}

// Tridiagonals whose pivots at x = 0 fall below tiny: there the vector lanes' recurrence and
// the one-at-a-time count part ways, so the lanes must hand such a point back to the scalar
// count. A zero off-diagonal after the small pivot makes the two paths count differently.
TEST(KernelExactness, SturmCountsWithPivotsBelowTiny) {
  struct Case {
    const char* name;
    std::vector<double> d, e2;
  };
  const Case cases[] = {
      {"zero_pivot_then_zero_offdiagonal", {0.0, 2.0, 3.0, -1.0}, {0.0, 1.0, 0.5, 0.0}},
      {"pivot_between_0_and_tiny", {1e-310, 2.0, 3.0, -1.0}, {0.0, 1.0, 0.5, 0.0}},
      {"small_pivot_inside", {2.0, -1.0, 1e-310, 4.0, 1.0}, {0.5, 0.0, 0.0, 0.25, 0.0}},
  };
  for (const Case& c : cases) {
    const auto n = static_cast<std::int64_t>(c.d.size());
    const double x[8] = {0.0, 0.5, 0.0, -3.0, 0.0, 2.5, 0.0, 10.0};
    for (const dpa::Isa isa : dpa::supported_isas()) {
      std::int64_t cnt[8];
      dpa::sturm_counts(isa, n, c.d.data(), c.e2.data(), x, cnt);
      for (int l = 0; l < 8; ++l)
        EXPECT_EQ(cnt[l], dpa::sturm_count(n, c.d.data(), c.e2.data(), x[l]))
            << c.name << " " << dpa::isa_name(isa) << " x=" << x[l];
    }
  }
}

}  // namespace
}  // namespace surfdpa

namespace surfdpa {
namespace {

// The reference modes of the real proteins of the golden files (all modes of 1ubi, 106 of
// 3hsy) are the same bits on every instruction set; with the golden score files this makes
// the scan's output the same on every path.
TEST(KernelExactness, ReferenceModesOfRealProteinsOnEveryInstructionSet) {
  for (const auto& [name, modes] : {std::pair{"1ubi", 0}, {"3hsy", 106}}) {
    const test::Protein p = test::load_protein(name);
    Status status;
    const std::vector<double> h =
        build_apoprotein_hessian(status, p.crd, p.chain, {10, 1, 1, 10, 1});
    const std::int64_t n = 3 * p.natom();
    const std::int64_t nmode = modes == 0 ? n : modes;
    std::vector<double> first_ev, first_vec;
    for (const dpa::Isa isa : dpa::supported_isas()) {
      const test::EigenResult r = test::run_diagq(n, h, nmode, 0, {isa, 2});
      if (first_ev.empty()) {
        first_ev = r.ev;
        first_vec = r.vec;
      } else {
        EXPECT_TRUE(same_bits(r.ev, first_ev)) << name << " " << dpa::isa_name(isa);
        EXPECT_TRUE(same_bits(r.vec, first_vec)) << name << " " << dpa::isa_name(isa);
      }
    }
  }
}

}  // namespace
}  // namespace surfdpa
