#include "dpa/tridiagonal.hpp"

#include <algorithm>
#include <cmath>

#include "dpa/sturm.hpp"
#include "dpa/thresholds.hpp"

namespace surfdpa::dpa {

namespace {

using thresholds::clustol;
using thresholds::growmax;
using thresholds::inverse_eps;
using thresholds::pivmin;
using thresholds::tiny;
using thresholds::zcut;

}  // namespace

double StartVectorGenerator::next() {
  // The product is an integer below 2^36, exact in double precision.
  state_ = std::fmod(state_ * 4099, 8388608);
  return state_ / (0.5 * 8388608) - 1;
}

TridiagonalSolver::TridiagonalSolver(std::int64_t order, TridiagonalForm t,
                                     InverseIterationWork work)
    : n(order),
      d{t.d.data()},
      e{t.e.data()},
      e2{t.e2.data()},
      upiv{work.upiv.data()},
      usup{work.usup.data()},
      usup2{work.usup2.data()},
      multipliers{work.multipliers.data()},
      y{work.y.data()} {}

// Bisects eigenvalues 1..m into ev: each starts from the upper bounds left by the earlier
// counts and the lower bound the previous eigenvalue ended with. Each round counts at the
// next three midpoints of every possible path at once (seven points) and then follows the
// path the counts choose, step by step, exactly as one count at a time would.
void TridiagonalSolver::bisect(Isa isa, std::int64_t m, std::span<double> ev,
                               const std::function<void(std::int64_t)>& bisected) const {
  const Vec1<double> upper{ev.data()};
  for (std::int64_t k = 1; k <= m; ++k) upper(k) = 1;
  double lo = -1;
  for (std::int64_t k = 1; k <= m; ++k) {
    double hi = 1;
    for (std::int64_t q = k; q <= m; ++q) hi = std::min(hi, upper(q));
    upper(k) = hi;
    for (bool stopped = false; !stopped;) {
      // Node s holds a bracket; its children 2s+1 and 2s+2 are the brackets after a count
      // below k (lo = x) and after one of k or more (hi = x).
      double node_lo[7], node_hi[7], x[8];
      bool stop[7];
      node_lo[0] = lo;
      node_hi[0] = upper(k);
      for (int s = 0; s < 7; ++s) {
        x[s] = 0.5 * (node_hi[s] + node_lo[s]);
        const double delta = std::fabs(node_lo[s] - node_hi[s]);
        stop[s] = delta < tiny || std::fabs(x[s]) > delta * inverse_eps;
        if (s < 3) {
          node_lo[2 * s + 1] = x[s];
          node_hi[2 * s + 1] = node_hi[s];
          node_lo[2 * s + 2] = node_lo[s];
          node_hi[2 * s + 2] = x[s];
        }
      }
      x[7] = x[0];
      std::int64_t cnt[8];
      sturm_counts(isa, n, d.data, e2.data, x, cnt);
      int s = 0;
      for (int level = 0; level < 3 && !stopped; ++level) {
        stopped = stop[s];
        if (stopped) break;
        if (cnt[s] < k) {
          lo = x[s];
          s = 2 * s + 1;
        } else {
          upper(k) = x[s];
          upper(std::min(cnt[s], m)) = x[s];
          s = 2 * s + 2;
        }
      }
    }
    if (bisected) bisected(k);
  }
}

// Factors T - lambda I with row interchanges into an upper factor with diagonal upiv and
// superdiagonals usup and usup2, and the multipliers. An interchange at row j leaves
// upiv(j) == e(j) exactly.
void TridiagonalSolver::factor_shifted(double lambda) const {
  double u = d(1) - lambda;
  double v = e(1);
  for (std::int64_t j = 1; j <= n - 1; ++j) {
    const double ej = e(j);
    double m = 0;
    if (std::fabs(ej) >= std::fabs(u)) {
      upiv(j) = ej;
      usup(j) = d(j + 1) - lambda;
      usup2(j) = e(j + 1);
      m = std::fabs(ej) > tiny ? u / ej : 1;
      u = v - usup(j) * m;
      v = -(e(j + 1) * m);
    } else {
      upiv(j) = u;
      usup(j) = v;
      usup2(j) = 0;
      m = ej / u;
      u = (d(j + 1) - lambda) - m * v;
      v = e(j + 1);
    }
    multipliers(j) = m;
  }
  upiv(n) = u;
  usup(n) = 0;
  usup2(n) = 0;
}

double TridiagonalSolver::back_substitution_residual(std::int64_t j) const {
  double r = y(j);
  if (j + 1 <= n) r = r - usup(j) * y(j + 1);
  if (j + 2 <= n) r = r - usup2(j) * y(j + 2);
  return r;
}

// Solves the upper factor in place; a growing vector is rescaled as a whole, a pivot below
// pivmin is taken as +pivmin.
void TridiagonalSolver::back_substitute() const {
  for (std::int64_t j = n; j >= 1; --j) {
    double r = back_substitution_residual(j);
    while (std::fabs(r) > growmax) {
      for (std::int64_t q = 1; q <= n; ++q) y(q) = y(q) / growmax;
      r = back_substitution_residual(j);
    }
    double p = upiv(j);
    if (std::fabs(p) < pivmin) p = pivmin;
    y(j) = r / p;
  }
}

// Applies the row interchanges and multipliers of the factorisation to y.
void TridiagonalSolver::forward_eliminate() const {
  double u = y(1);
  for (std::int64_t j = 1; j <= n - 1; ++j) {
    if (upiv(j) == e(j)) {
      y(j) = y(j + 1);
      u = u - y(j + 1) * multipliers(j);
    } else {
      y(j) = u;
      u = y(j + 1) - multipliers(j) * u;
    }
  }
  y(n) = u;
}

// Removes from y its components along the previous `chain` modes, the nearest first.
void TridiagonalSolver::orthogonalise(std::int64_t k, std::span<const double> vec) const {
  for (std::int64_t q = 1; q <= chain; ++q) {
    const double* z = vec.data() + (k - q - 1) * n;
    double gamma = 0;
    for (std::int64_t j = 1; j <= n; ++j) gamma = gamma + z[j - 1] * y(j);
    for (std::int64_t j = 1; j <= n; ++j) y(j) = y(j) - gamma * z[j - 1];
  }
}

// Unit length, scaled by the largest component first; components below zcut become 0.
void TridiagonalSolver::normalise() const {
  double ymax = 0;
  for (std::int64_t j = 1; j <= n; ++j) ymax = std::max(ymax, std::fabs(y(j)));
  double s = 0;
  for (std::int64_t j = 1; j <= n; ++j) s = s + (y(j) / ymax) * (y(j) / ymax);
  const double f = 1 / (std::sqrt(s) * ymax);
  for (std::int64_t j = 1; j <= n; ++j) {
    y(j) = y(j) * f;
    if (std::fabs(y(j)) < zcut) y(j) = 0;
  }
}

// Eigenvectors of the tridiagonal matrix by two passes of inverse iteration. An eigenvalue
// within clustol of the one before starts from a pseudo-random vector and is
// orthogonalised against the chain of close eigenvalues before it.
void TridiagonalSolver::inverse_iteration(std::int64_t first, std::int64_t last,
                                          std::span<const double> ev, std::span<double> vec) {
  for (std::int64_t k = first; k <= last; ++k) {
    const double lambda = ev[k - 1];
    for (std::int64_t j = 1; j <= n; ++j) y(j) = 1;
    chain = (k > 1 && std::fabs(ev[k - 2] - lambda) < clustol) ? chain + 1 : 0;
    factor_shifted(lambda);
    if (chain != 0)
      for (std::int64_t j = 1; j <= n; ++j) y(j) = generator.next();
    back_substitute();
    forward_eliminate();
    back_substitute();
    if (chain != 0) orthogonalise(k, vec);
    normalise();
    std::copy(y.data, y.data + n, vec.begin() + (k - 1) * n);
  }
}

}  // namespace surfdpa::dpa
