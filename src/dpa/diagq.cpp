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

#include "dpa/fatal_stop.hpp"
#include "dpa/householder.hpp"
#include "dpa/thresholds.hpp"
#include "dpa/tridiagonal.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <iostream>
#include <vector>

namespace surfdpa::dpa {

namespace {

using thresholds::tiny;

// Largest |element| over the stored triangle, starting from 0.
double largest_element(std::span<const double> apack) {
  double amax = 0;
  for (const double x : apack) amax = std::max(amax, std::fabs(x));
  return amax;
}

// Divides the matrix by its Frobenius norm F and returns F. The squares are taken of the
// elements scaled by 1/amax (no overflow); diagonal terms count half, the sum is doubled.
double scale_to_unit_norm(std::int64_t n, std::span<double> apack, double amax) {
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

void write_zero_matrix_result(std::ostream& warnings, std::int64_t n, std::int64_t nmode,
                              std::int64_t nskip, std::span<double> ev, std::span<double> vec) {
  warnings << " WARNING FROM <DIAGQ>. Zero matrix passed. Identity matrix returned.\n";
  for (std::int64_t k = 1; k <= nmode; ++k) {
    ev[k - 1] = 0;
    for (std::int64_t j = 1; j <= n; ++j) vec[(k - 1) * n + j - 1] = (j == k + nskip) ? 1 : 0;
  }
}

}  // namespace

DiagqWork::DiagqWork(std::int64_t order, std::ostream& warning_stream)
    : n(order), warnings(&warning_stream) {
  for (std::vector<double>* w : {&diag, &offdiag, &hprod, &hvec, &upiv, &usup, &yvec})
    *w = allocate_or_stop(n, "CAN NOT ALLOCATE MEMORY FOR WORK(N) IN DIAG");
}

void diagq(Compute compute, std::int64_t n, std::int64_t nmode, DiagqWork& work, std::int64_t nskip,
           std::span<double> apack, std::span<double> ev, std::span<double> vec) {
  const Isa isa = compute.isa;
  assert(work.n >= n);
  for (std::vector<double>* w :
       {&work.diag, &work.offdiag, &work.hprod, &work.hvec, &work.upiv, &work.usup, &work.yvec})
    std::fill_n(w->begin(), n, 0.0);
  std::fill_n(ev.begin(), n, 0.0);

  const double amax = largest_element(apack);
  if (amax <= tiny) {
    write_zero_matrix_result(*work.warnings, n, nmode, nskip, ev, vec);
    return;
  }
  const double f = scale_to_unit_norm(n, apack, amax);
  // The reduction's pending product lives in usup, free until the inverse iteration.
  reduce_to_tridiagonal(isa, n, apack, work.diag, work.offdiag, work.hvec, work.hprod, work.usup);

  TridiagonalSolver tridiagonal(n, work);
  tridiagonal.bisect(isa, nmode + nskip, ev);
  for (std::int64_t k = 1; k <= nmode; ++k) ev[k - 1] = ev[k + nskip - 1];
  tridiagonal.inverse_iteration(nmode, ev, vec);
  back_transform(isa, n, nmode, apack, vec, compute.threads);
  for (std::int64_t j = 0; j < n; ++j) ev[j] = ev[j] * f;
}

}  // namespace surfdpa::dpa
