// The packed symmetric eigensolver: scale to unit Frobenius norm, Householder reduction to
// tridiagonal form in place, bisection with Sturm counts, inverse iteration with partial
// pivoting, back transformation, rescaling. Every sum runs in ascending index order from 0 and
// every product is grouped as written: the results are fixed to the last bit.
//
// Roles of the work arrays through the steps:
//   reduction           hvec = Householder vector w, hprod = product p, offdiag = e,
//                       usup = the product of the step whose update is still pending
//   bisection           offdiag = e squared, hvec = e (signed)
//   inverse iteration   offdiag = elimination multipliers, hprod / upiv / usup = factor, yvec = y
//   back transformation (a block of modes of its own)
#include "dpa/diagq.hpp"

#include "dpa/householder.hpp"
#include "dpa/sturm.hpp"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <vector>

namespace surfdpa::dpa {

namespace {

// The decimal literals are not the powers of two they approximate; the thresholds are derived
// from them exactly as grouped here.
constexpr double eps = 2.22045e-16;
constexpr double big = 4.49423e307;
constexpr double zcut = eps / 100;               // tiny eigenvector components become 0
constexpr double pivmin = 100 * (eps * eps);     // smallest pivot magnitude in the solves
constexpr double growmax = big * pivmin / 1000;  // growth limit of the iteration vector
constexpr double tiny = 1000 / big;              // absolute zero threshold
constexpr double clustol = 100 * eps;            // closeness of consecutive eigenvalues
constexpr double inverse_eps = 1 / eps;          // relative bracket width

// A 1-based view of a work array, so the steps read as their formulas.
struct Vec1 {
  double* data;
  double& operator()(std::int64_t i) const { return data[i - 1]; }
};

struct Solver {
  std::int64_t n;
  std::span<double> apack;
  Vec1 d, e, hprod, hvec, upiv, usup, y;
  StartVectorGenerator generator;

  // Largest |element| over the stored triangle, starting from 0.
  double largest_element() const {
    double amax = 0;
    for (const double x : apack) amax = std::max(amax, std::fabs(x));
    return amax;
  }

  // Divides the matrix by its Frobenius norm F and returns F. The squares are taken of the
  // elements scaled by 1/amax (no overflow); diagonal terms count half, the sum is doubled.
  double scale_to_unit_norm(double amax) const {
    const double s = 1 / amax;
    double sum = 0;
    std::int64_t pos = 0;
    for (std::int64_t i = 1; i <= n; ++i) {
      for (std::int64_t j = i; j <= n; ++j, ++pos) {
        const double x = apack[pos] * s;
        sum = sum + (j == i ? (x * x) * 0.5 : x * x);
      }
    }
    const double f = std::sqrt(sum + sum) / s;
    const double inverse_f = 1 / f;
    for (double& x : apack) x = x * inverse_f;
    return f;
  }

  // Bisects eigenvalues 1..m into ev: each starts from the upper bounds left by the earlier
  // counts and the lower bound the previous eigenvalue ended with. Each round counts at the
  // next three midpoints of every possible path at once (seven points) and then follows the
  // path the counts choose, step by step, exactly as one count at a time would.
  void bisect(Isa isa, std::int64_t m, std::span<double> ev) const {
    Vec1 upper{ev.data()};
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
        sturm_counts(isa, n, d.data, e.data, x, cnt);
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
    }
  }

  // Factors T - lambda I with row interchanges into an upper factor with diagonal upiv and
  // superdiagonals usup and hprod; the multipliers go to e (offdiag). hvec holds the signed
  // off-diagonal. An interchange at row j leaves upiv(j) == hvec(j) exactly.
  void factor_shifted(double lambda) const {
    double u = d(1) - lambda;
    double v = hvec(1);
    for (std::int64_t j = 1; j <= n - 1; ++j) {
      const double ej = hvec(j);
      double m = 0;
      if (std::fabs(ej) >= std::fabs(u)) {
        upiv(j) = ej;
        usup(j) = d(j + 1) - lambda;
        hprod(j) = hvec(j + 1);
        m = std::fabs(ej) > tiny ? u / ej : 1;
        u = v - usup(j) * m;
        v = -(hvec(j + 1) * m);
      } else {
        upiv(j) = u;
        usup(j) = v;
        hprod(j) = 0;
        m = ej / u;
        u = (d(j + 1) - lambda) - m * v;
        v = hvec(j + 1);
      }
      e(j) = m;
    }
    upiv(n) = u;
    usup(n) = 0;
    hprod(n) = 0;
  }

  double back_substitution_residual(std::int64_t j) const {
    double r = y(j);
    if (j + 1 <= n) r = r - usup(j) * y(j + 1);
    if (j + 2 <= n) r = r - hprod(j) * y(j + 2);
    return r;
  }

  // Solves the upper factor in place; a growing vector is rescaled as a whole, a pivot below
  // pivmin is taken as +pivmin.
  void back_substitute() const {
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
  void forward_eliminate() const {
    double u = y(1);
    for (std::int64_t j = 1; j <= n - 1; ++j) {
      if (upiv(j) == hvec(j)) {
        y(j) = y(j + 1);
        u = u - y(j + 1) * e(j);
      } else {
        y(j) = u;
        u = y(j + 1) - e(j) * u;
      }
    }
    y(n) = u;
  }

  // Removes from y its components along the previous `chain` modes, the nearest first.
  void orthogonalise(std::int64_t k, std::int64_t chain, std::span<const double> vec) const {
    for (std::int64_t q = 1; q <= chain; ++q) {
      const double* z = vec.data() + (k - q - 1) * n;
      double gamma = 0;
      for (std::int64_t j = 1; j <= n; ++j) gamma = gamma + z[j - 1] * y(j);
      for (std::int64_t j = 1; j <= n; ++j) y(j) = y(j) - gamma * z[j - 1];
    }
  }

  // Unit length, scaled by the largest component first; components below zcut become 0.
  void normalise() const {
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
  void inverse_iteration(std::int64_t nmode, std::span<const double> ev,
                         std::span<double> vec) {
    std::int64_t chain = 0;
    for (std::int64_t k = 1; k <= nmode; ++k) {
      const double lambda = ev[k - 1];
      for (std::int64_t j = 1; j <= n; ++j) y(j) = 1;
      chain = (k > 1 && std::fabs(ev[k - 2] - lambda) < clustol) ? chain + 1 : 0;
      factor_shifted(lambda);
      if (chain != 0)
        for (std::int64_t j = 1; j <= n; ++j) y(j) = generator.next();
      back_substitute();
      forward_eliminate();
      back_substitute();
      if (chain != 0) orthogonalise(k, chain, vec);
      normalise();
      std::copy(y.data, y.data + n, vec.begin() + (k - 1) * n);
    }
  }
};

void write_zero_matrix_result(std::int64_t n, std::int64_t nmode, std::int64_t nskip,
                              std::span<double> ev, std::span<double> vec) {
  std::cout << " WARNING FROM <DIAGQ>. Zero matrix passed. Identity matrix returned.\n";
  for (std::int64_t k = 1; k <= nmode; ++k) {
    ev[k - 1] = 0;
    for (std::int64_t j = 1; j <= n; ++j) vec[(k - 1) * n + j - 1] = (j == k + nskip) ? 1 : 0;
  }
}

}  // namespace

double StartVectorGenerator::next() {
  // The product is an integer below 2^36, exact in double precision.
  state_ = std::fmod(state_ * 4099, 8388608);
  return state_ / (0.5 * 8388608) - 1;
}

void diagq(std::int64_t n, std::int64_t nmode, const DiagqWork& work, std::int64_t nskip,
           std::span<double> apack, std::span<double> ev, std::span<double> vec) {
  diagq(best_isa(), n, nmode, work, nskip, apack, ev, vec);
}

void diagq(Isa isa, std::int64_t n, std::int64_t nmode, const DiagqWork& work, std::int64_t nskip,
           std::span<double> apack, std::span<double> ev, std::span<double> vec) {
  for (const auto& w : {work.diag, work.offdiag, work.hprod, work.hvec, work.upiv, work.usup,
                        work.yvec})
    std::fill_n(w.begin(), n, 0.0);
  std::fill_n(ev.begin(), n, 0.0);

  Solver solver{n,
                apack,
                {work.diag.data()},
                {work.offdiag.data()},
                {work.hprod.data()},
                {work.hvec.data()},
                {work.upiv.data()},
                {work.usup.data()},
                {work.yvec.data()},
                {}};

  const double amax = solver.largest_element();
  if (amax <= tiny) {
    write_zero_matrix_result(n, nmode, nskip, ev, vec);
    return;
  }
  const double f = solver.scale_to_unit_norm(amax);
  // The reduction's pending product lives in usup, free until the inverse iteration.
  reduce_to_tridiagonal(isa, n, apack, work.diag, work.offdiag, work.hvec, work.hprod, work.usup);

  // From here hvec holds the signed off-diagonal and offdiag its squares.
  for (std::int64_t j = 1; j <= n; ++j) {
    solver.hvec(j) = solver.e(j);
    solver.e(j) = solver.e(j) * solver.e(j);
  }
  const std::int64_t m = nmode + nskip;
  solver.bisect(isa, m, ev);
  for (std::int64_t k = 1; k <= nmode; ++k) ev[k - 1] = ev[k + nskip - 1];

  solver.inverse_iteration(nmode, ev, vec);
  back_transform(isa, n, nmode, apack, vec);
  for (std::int64_t j = 0; j < n; ++j) ev[j] = ev[j] * f;
}

}  // namespace surfdpa::dpa
