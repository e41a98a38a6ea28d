/*
 * Reduces a packed symmetric matrix to tridiagonal form, then maps eigenvectors back, in the plain
 * reference order that the optimised kernels are checked against. ReferenceReduction works on the
 * caller's matrix in place with 1-based indices. Each step leaves the diagonal in d, the
 * off-diagonal in e, and its unit Householder vector in row i of a. reference_back_transform reads
 * those stored rows, applies the reflections in reverse to each mode and scales the mode to unit
 * length.
 */
#pragma once
// The eigensolver's sweeps written as plainly as their definition: one pass for the product
// and one for the update per Householder step, one mode at a time in the back transformation.
// The optimised kernels must give exactly these bits.
#include <cmath>
#include <cstdint>
#include <vector>

#include "dpa/diagq.hpp"

namespace surfdpa::test {

struct ReferenceReduction {
  std::int64_t n;
  std::vector<double>& a;
  std::vector<double> d, e, w, p;

  double& at(std::int64_t i, std::int64_t j) { return a[dpa::packed_index(n, i, j)]; }

  void run() {
    d.assign(n, 0.0);
    e.assign(n, 0.0);
    w.assign(n + 1, 0.0);
    p.assign(n + 1, 0.0);
    // Row n-1 has no entries beyond its superdiagonal, so its sigma is zero and it never gets a
    // reflection; the back transform therefore starts at n-2.
    for (std::int64_t i = 1; i <= n - 1; ++i) step(i);
    d[n - 1] = at(n, n);
    e[n - 1] = 0;
  }

  void step(std::int64_t i) {
    constexpr double eps = 2.22045e-16;
    d[i - 1] = at(i, i);
    const double b = at(i, i + 1);
    double sigma = 0;
    for (std::int64_t j = i + 2; j <= n; ++j) sigma = sigma + at(i, j) * at(i, j);
    // Below this threshold the row already counts as tridiagonal, so no reflection is made.
    if (sigma < (eps * eps) / 100) {
      e[i - 1] = b;
      at(i, i + 1) = 0;
      return;
    }
    const double s = std::sqrt(b * b + sigma);
    const double g = std::signbit(b) ? -1.0 : 1.0;
    // With f = g/(2 w s), w is a unit vector: w(i+1)^2 = (s+|b|)/(2s), and the later entries add
    // (s-|b|)/(2s).
    w[i + 1] = std::sqrt(0.5 * (1 + std::fabs(b) / s));
    at(i, i + 1) = w[i + 1];
    if (i + 2 <= n) {
      const double f = g / ((w[i + 1] + w[i + 1]) * s);
      for (std::int64_t j = i + 2; j <= n; ++j) at(i, j) = w[j] = at(i, j) * f;
    }
    e[i - 1] = -(g * s);
    for (std::int64_t j = i + 1; j <= n; ++j) p[j] = 0;
    for (std::int64_t j = i + 1; j <= n; ++j)
      for (std::int64_t k = j; k <= n; ++k) {
        p[j] = p[j] + w[k] * at(j, k);
        if (j != k) p[k] = p[k] + w[j] * at(j, k);
      }
    double gamma = 0;
    for (std::int64_t j = i + 1; j <= n; ++j) gamma = gamma + p[j] * w[j];
    for (std::int64_t j = i + 1; j <= n; ++j) p[j] = p[j] - w[j] * gamma;
    for (std::int64_t j = i + 1; j <= n; ++j)
      for (std::int64_t k = j; k <= n; ++k) {
        // Subtracting 2(w p' + p w') with p = Aw - w(w'Aw) gives H A H for H = I - 2ww'.
        const double t = w[j] * p[k] + w[k] * p[j];
        at(j, k) = at(j, k) - t - t;
      }
  }
};

inline void reference_back_transform(std::int64_t n, std::int64_t nmode,
                                     const std::vector<double>& a, std::vector<double>& vec) {
  for (std::int64_t k = 0; k < nmode; ++k) {
    double* y = vec.data() + k * n;  // y[j - 1] = y(j)
    for (std::int64_t i = n - 2; i >= 1; --i) {
      double gamma = 0;
      for (std::int64_t j = i + 1; j <= n; ++j)
        gamma = gamma + y[j - 1] * a[dpa::packed_index(n, i, j)];
      for (std::int64_t j = i + 1; j <= n; ++j) {
        const double t = a[dpa::packed_index(n, i, j)] * gamma;
        y[j - 1] = y[j - 1] - t - t;
      }
    }
    double s = 0;
    for (std::int64_t j = 0; j < n; ++j) s = s + y[j] * y[j];
    const double f = 1 / std::sqrt(s);
    for (std::int64_t j = 0; j < n; ++j) y[j] = y[j] * f;
  }
}

}  // namespace surfdpa::test
