#include "dpa/sturm.hpp"

#include <cmath>
#include <iterator>

#include "dpa/lanes.hpp"
#include "dpa/thresholds.hpp"

namespace surfdpa::dpa {

namespace {

using thresholds::tiny;

// The recurrence u = (d(j) - x) - e2(j-1)/u at the eight points, in 8 / L vectors of L lanes.
// A lane that meets a pivot below tiny takes another path than the others; it is flagged and
// counted again on its own. The body is spelled out inside each instruction set's function (a
// macro, not an inline function): GCC lowers vector comparisons for the instruction set of the
// function they are written in, before inlining.
#define SURFDPA_STURM_COUNTS(L)                                                   \
  using V = LanesOf<L>::type;                                                     \
  using C = LanesOf<L>::integers;                                                 \
  constexpr int H = 8 / L;                                                        \
  V xs[H], u[H];                                                                  \
  C count[H] = {}, near_zero[H] = {};                                             \
  for (int h = 0; h < H; ++h) {                                                   \
    xs[h] = *reinterpret_cast<const V*>(x + h * L);                               \
    u[h] = d[0] - xs[h];                                                          \
  }                                                                               \
  for (std::int64_t j = 1;; ++j) {                                                \
    for (int h = 0; h < H; ++h) {                                                 \
      near_zero[h] |= (u[h] < tiny) & (u[h] > -tiny);                             \
      count[h] += (u[h] >= 0); /* -1 in every lane whose pivot is non-negative */ \
    }                                                                             \
    if (j == n) break;                                                            \
    for (int h = 0; h < H; ++h) u[h] = (d[j] - xs[h]) - e2[j - 1] / u[h];         \
  }                                                                               \
  for (int c = 0; c < 8; ++c)                                                     \
    cnt[c] = near_zero[c / L][c % L] ? sturm_count(n, d, e2, x[c]) : n + count[c / L][c % L];

using SturmCounts = void(std::int64_t n, const double* d, const double* e2, const double* x,
                         std::int64_t* cnt);

#define SURFDPA_STURM_KERNEL(isa, target, runs, lanes, mode_vectors)                           \
  target void counts_##isa(std::int64_t n, const double* d, const double* e2, const double* x, \
                           std::int64_t* cnt) {                                                \
    SURFDPA_STURM_COUNTS(lanes)                                                                \
  }
SURFDPA_ISAS(SURFDPA_STURM_KERNEL)
#undef SURFDPA_STURM_KERNEL

#define SURFDPA_STURM_ENTRY(isa, target, runs, lanes, mode_vectors) counts_##isa,
constexpr SturmCounts* counts_for[] = {SURFDPA_ISAS(SURFDPA_STURM_ENTRY)};
#undef SURFDPA_STURM_ENTRY
static_assert(std::size(counts_for) == isa_count);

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
  counts_for[table_index(isa)](n, d, e2, x, cnt);
}

}  // namespace surfdpa::dpa
