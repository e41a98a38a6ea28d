/*
 * Builds test matrices, runs the packed eigensolver on them and measures the quality of its
 * eigenpairs. A Dense matrix is indexed from 1. It is either taken from given rows or filled at
 * random as a symmetric matrix. It is then packed row by row over its upper triangle for
 * run_diagq, which collects the eigenvalues, modes, the packed matrix after the call and the
 * warnings into an EigenResult. largest_residual and largest_orthonormality_error score those
 * modes against the Dense matrix. jacobi_eigenvalues gives eigenvalues reached by a separate
 * method to compare with. The sums run in long double so that the checks add little rounding of
 * their own.
 */
#pragma once
// Helpers of the eigensolver tests: dense and packed matrices, an eigensolver call, and checks
// of eigenpairs.
#include <algorithm>
#include <cmath>
#include <optional>
#include <random>
#include <sstream>
#include <vector>

#include "dpa/diagq.hpp"

namespace surfdpa::test {

// The instruction set a run takes when SURFDPA_ISA does not name one: the widest this
// processor runs.
inline dpa::Isa default_isa() { return dpa::choose_isa(std::nullopt, dpa::supported_isas()); }

// A dense symmetric matrix of order n, row-major.
struct Dense {
  std::int64_t n = 0;
  std::vector<double> a;
  // Indices run from 1 to n, and (i, j) maps to a[(i-1)*n + (j-1)]. For n = 3, (2, 3) is a[5].
  double operator()(std::int64_t i, std::int64_t j) const { return a[(i - 1) * n + (j - 1)]; }
  double& operator()(std::int64_t i, std::int64_t j) { return a[(i - 1) * n + (j - 1)]; }
};

// Row i contributes columns i to n, giving n(n+1)/2 values. For n = 3 the order is (1,1), (1,2),
// (1,3), (2,2), (2,3), (3,3).
inline std::vector<double> pack(const Dense& m) {
  std::vector<double> p;
  for (std::int64_t i = 1; i <= m.n; ++i)
    for (std::int64_t j = i; j <= m.n; ++j) p.push_back(m(i, j));
  return p;
}

// The n*n values are taken as given in row-major order, and neither their count nor their symmetry
// is checked.
inline Dense from_rows(std::int64_t n, std::vector<double> rows) {
  return Dense{n, std::move(rows)};
}

inline Dense random_symmetric(std::int64_t n, unsigned seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  Dense m{n, std::vector<double>(static_cast<std::size_t>(n * n))};
  for (std::int64_t i = 1; i <= n; ++i)
    for (std::int64_t j = i; j <= n; ++j) m(i, j) = m(j, i) = u(rng);
  return m;
}

struct EigenResult {
  std::vector<double> ev;
  std::vector<double> vec;
  std::vector<double> apack;  // the packed matrix as the eigensolver left it
  std::string output;         // the warnings it wrote
  // vec holds the modes one after another, each of length n, so component j of mode k lies at
  // (k-1)*n + (j-1), counting both from 1.
  double mode(std::int64_t k, std::int64_t j, std::int64_t n) const {
    return vec[(k - 1) * n + (j - 1)];
  }
};

inline EigenResult run_diagq(std::int64_t n, std::vector<double> apack, std::int64_t nmode,
                             std::int64_t nskip = 0, dpa::Compute compute = default_isa()) {
  // The solver writes its warnings to this stream, and they end up in r.output.
  std::ostringstream warnings;
  dpa::PackedEigensolver solver(n, compute, warnings);
  EigenResult r;
  // Outputs are preset to -7 so that any entry the solver does not write keeps a recognisable
  // value.
  r.ev.assign(static_cast<std::size_t>(n), -7.0);
  r.vec.assign(static_cast<std::size_t>(n * nmode), -7.0);
  solver.compute(nmode, nskip, apack, r.ev, r.vec);
  // apack is kept after the solver has used it, so tests can see it as the solver left it.
  r.apack = std::move(apack);
  r.output = warnings.str();
  return r;
}

// Largest |(A v - lambda v)_j| over all returned pairs.
inline double largest_residual(const Dense& m, const EigenResult& r, std::int64_t nmode) {
  double worst = 0;
  for (std::int64_t k = 1; k <= nmode; ++k)
    for (std::int64_t i = 1; i <= m.n; ++i) {
      long double s = 0;
      for (std::int64_t j = 1; j <= m.n; ++j)
        s += static_cast<long double>(m(i, j)) * r.mode(k, j, m.n);
      // After the row sum gives (A v)_i, subtracting lambda times component i leaves the i-th
      // component of A v - lambda v.
      s -= static_cast<long double>(r.ev[k - 1]) * r.mode(k, i, m.n);
      worst = std::max(worst, static_cast<double>(std::fabs(s)));
    }
  return worst;
}

// Largest deviation of the modes' Gram matrix from the identity.
inline double largest_orthonormality_error(const EigenResult& r, std::int64_t n,
                                           std::int64_t nmode) {
  double worst = 0;
  for (std::int64_t k = 1; k <= nmode; ++k)
    for (std::int64_t l = k; l <= nmode; ++l) {
      long double s = 0;
      for (std::int64_t j = 1; j <= n; ++j)
        s += static_cast<long double>(r.mode(k, j, n)) * r.mode(l, j, n);
      worst = std::max(worst, static_cast<double>(std::fabs(s - (k == l ? 1 : 0))));
    }
  return worst;
}

inline double frobenius_norm(const Dense& m) {
  long double s = 0;
  for (const double x : m.a) s += static_cast<long double>(x) * x;
  return static_cast<double>(std::sqrt(s));
}

// Eigenvalues by cyclic Jacobi rotations in long double: an independent check.
inline std::vector<double> jacobi_eigenvalues(const Dense& m) {
  const std::int64_t n = m.n;
  std::vector<long double> a(m.a.begin(), m.a.end());
  auto at = [&](std::int64_t i, std::int64_t j) -> long double& { return a[i * n + j]; };
  for (int sweep = 0; sweep < 100; ++sweep) {
    long double off = 0;
    for (std::int64_t i = 0; i < n; ++i)
      for (std::int64_t j = i + 1; j < n; ++j) off += at(i, j) * at(i, j);
    // Iteration stops once the off-diagonal sum of squares falls below 1e-40, or after 100 sweeps.
    if (off < 1e-40L) break;
    for (std::int64_t p = 0; p < n; ++p)
      for (std::int64_t q = p + 1; q < n; ++q) {
        // A zero element needs no rotation, and skipping it avoids dividing by zero in theta.
        if (at(p, q) == 0) continue;
        const long double theta = (at(q, q) - at(p, p)) / (2 * at(p, q));
        // t is the smaller root of t^2 + 2 theta t - 1 = 0, which zeroes element (p,q) with the
        // smaller rotation angle. c and s are its cosine and sine.
        const long double t =
            (theta >= 0 ? 1 : -1) / (std::fabs(theta) + std::sqrt(theta * theta + 1));
        const long double c = 1 / std::sqrt(t * t + 1);
        const long double s = t * c;
        // The rotation is applied to columns p and q, then to rows p and q, so the matrix stays
        // symmetric.
        for (std::int64_t k = 0; k < n; ++k) {
          const long double akp = at(k, p), akq = at(k, q);
          at(k, p) = c * akp - s * akq;
          at(k, q) = s * akp + c * akq;
        }
        for (std::int64_t k = 0; k < n; ++k) {
          const long double apk = at(p, k), aqk = at(q, k);
          at(p, k) = c * apk - s * aqk;
          at(q, k) = s * apk + c * aqk;
        }
      }
  }
  std::vector<double> ev;
  // Once the off-diagonal part has vanished, the diagonal holds the eigenvalues, returned in
  // ascending order.
  for (std::int64_t i = 0; i < n; ++i) ev.push_back(static_cast<double>(at(i, i)));
  std::sort(ev.begin(), ev.end());
  return ev;
}

}  // namespace surfdpa::test
