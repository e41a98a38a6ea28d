#include "dpa/sturm.hpp"

#include <cmath>

#include "dpa/lanes.hpp"
#include "dpa/thresholds.hpp"

namespace surfdpa::dpa {

namespace {

using thresholds::tiny;

// The recurrence u = (d(j) - x) - e2(j-1)/u in eight lanes. A lane that meets a pivot below
// tiny takes another path than the others; it is flagged and counted again on its own.
// The body is spelled out inside each instruction set's function (a macro, not an inline
// function): GCC lowers vector comparisons for the instruction set of the function they are
// written in, before inlining.
#define SURFDPA_STURM_COUNTS8                                             \
  const Lanes xs = *reinterpret_cast<const Lanes*>(x);                    \
  Lanes u = d[0] - xs;                                                    \
  LaneIntegers count = {};                                                \
  LaneIntegers near_zero = {};                                            \
  for (std::int64_t j = 1;; ++j) {                                        \
    near_zero |= (u < tiny) & (u > -tiny);                                \
    count += (u >= 0); /* -1 in every lane whose pivot is non-negative */ \
    if (j == n) break;                                                    \
    u = (d[j] - xs) - e2[j - 1] / u;                                      \
  }                                                                       \
  for (int c = 0; c < 8; ++c) cnt[c] = near_zero[c] ? sturm_count(n, d, e2, x[c]) : n + count[c];

// The same on AVX2 in two vectors of four lanes, one register each (order 2,190, all
// eigenvalues, one thread: 1.9 s as one vector of eight lanes split over two registers, 0.3 s
// as two of four; the baseline kernel takes 1.55 s).
#define SURFDPA_STURM_COUNTS4X2                                           \
  const Lanes4 xs[2] = {*reinterpret_cast<const Lanes4*>(x),              \
                        *reinterpret_cast<const Lanes4*>(x + 4)};         \
  Lanes4 u[2] = {d[0] - xs[0], d[0] - xs[1]};                             \
  LaneIntegers4 count[2] = {}, near_zero[2] = {};                         \
  for (std::int64_t j = 1;; ++j) {                                        \
    for (int h = 0; h < 2; ++h) {                                         \
      near_zero[h] |= (u[h] < tiny) & (u[h] > -tiny);                     \
      count[h] += (u[h] >= 0);                                            \
    }                                                                     \
    if (j == n) break;                                                    \
    for (int h = 0; h < 2; ++h) u[h] = (d[j] - xs[h]) - e2[j - 1] / u[h]; \
  }                                                                       \
  for (int c = 0; c < 8; ++c)                                             \
    cnt[c] = near_zero[c / 4][c % 4] ? sturm_count(n, d, e2, x[c]) : n + count[c / 4][c % 4];

void counts_baseline(std::int64_t n, const double* d, const double* e2, const double* x,
                     std::int64_t* cnt){SURFDPA_STURM_COUNTS8} SURFDPA_TARGET_AVX2
    void counts_avx2(std::int64_t n, const double* d, const double* e2, const double* x,
                     std::int64_t* cnt){SURFDPA_STURM_COUNTS4X2} SURFDPA_TARGET_AVX512
    void counts_avx512(std::int64_t n, const double* d, const double* e2, const double* x,
                       std::int64_t* cnt) {
  SURFDPA_STURM_COUNTS8
}

}  // namespace

std::int64_t sturm_count(std::int64_t n, const double* d, const double* e2, double x) {
  std::int64_t cnt = n;
  std::int64_t j = 1;
  double u = d[0] - x;
  for (;;) {
    if (std::fabs(u) < tiny) {
      j = j + 2;
      cnt = cnt - 1;
      if (j > n) return cnt;
      u = d[j - 1] - x;
    } else {
      if (u >= 0) cnt = cnt - 1;
      j = j + 1;
      if (j > n) return cnt;
      u = (d[j - 1] - x) - e2[j - 2] / u;
    }
  }
}

void sturm_counts(Isa isa, std::int64_t n, const double* d, const double* e2, const double* x,
                  std::int64_t* cnt) {
  kernel_for(isa, counts_avx512, counts_avx2, counts_baseline)(n, d, e2, x, cnt);
}

}  // namespace surfdpa::dpa
