// The Householder reduction and the back transformation, the two kernels that sweep the whole
// packed triangle. Both keep every sum of the straightforward loops in its order, so their
// results are the same to the last bit; they only arrange the work for the memory and the
// vector units:
// - reduction: one sweep per step applies step i-1's update to each row of the trailing block
//   just before the same sweep reads that row for step i's product; the rows' product sums run
//   eight at a time so that their dependent adds overlap;
// - back transformation: each reflection is applied to a block of modes at once.
// The kernels are compiled once per instruction set; vectors only ever run across
// independent sums.
#include "dpa/householder.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "dpa/diagq.hpp"
#include "dpa/lanes.hpp"
#include "dpa/thresholds.hpp"

#define SURFDPA_KERNEL inline __attribute__((always_inline))

namespace surfdpa::dpa {

namespace {

using thresholds::offmin;

// Rows of the packed triangle, 1-based: row(i)[k - i] = a(i, k).
struct Packed {
  std::int64_t n;
  double* data;
  double* row(std::int64_t i) const { return data + packed_index(n, i, i); }
};

// Applies the update of step q, whose vector is w(k) = a(q, k) and product p, to row j > q:
// t = w(j) p(k) + w(k) p(j) and a(j, k) = a(j, k) - t - t for k = j..n.
SURFDPA_KERNEL void apply_update(const double* __restrict wk, const double* __restrict pk,
                                 double* __restrict rj, double wj, double pj, std::int64_t len) {
  for (std::int64_t c = 0; c < len; ++c) {
    const double t = wj * pk[c] + wk[c] * pj;
    rj[c] = rj[c] - t - t;
  }
}

SURFDPA_KERNEL void update_row(const Packed& a, std::int64_t q, const double* p, std::int64_t j) {
  const double* rq = a.row(q);
  apply_update(rq + (j - q), p + (j - 1), a.row(j), rq[j - q], p[j - 1], a.n - j + 1);
}

// Each p(k) past the block takes the block's rows in order: p(k) = p(k) + w(j) a(j, k).
template <int R>
SURFDPA_KERNEL void scatter_rows(double* __restrict pk, const double* const* r, const double* wj,
                                 std::int64_t len) {
  for (std::int64_t c = 0; c < len; ++c) {
    double s = pk[c];
    for (int t = 0; t < R; ++t) s = s + wj[t] * r[t][c];
    pk[c] = s;
  }
}

// Transposes the 8x8 block m (m[t] = row t) in place, so that m[c] becomes column c.
SURFDPA_KERNEL void transpose8(Lanes* m) {
  Lanes a[8], b[8];
  for (int t = 0; t < 8; t += 2) {  // rows t, t+1: even and odd columns interleaved
    a[t] = __builtin_shuffle(m[t], m[t + 1], (LaneIntegers){0, 8, 2, 10, 4, 12, 6, 14});
    a[t + 1] = __builtin_shuffle(m[t], m[t + 1], (LaneIntegers){1, 9, 3, 11, 5, 13, 7, 15});
  }
  for (int t = 0; t < 8; t += 4)  // rows t..t+3: columns c and c+4
    for (int s = 0; s < 2; ++s) {
      b[t + s] =
          __builtin_shuffle(a[t + s], a[t + s + 2], (LaneIntegers){0, 1, 8, 9, 4, 5, 12, 13});
      b[t + s + 2] =
          __builtin_shuffle(a[t + s], a[t + s + 2], (LaneIntegers){2, 3, 10, 11, 6, 7, 14, 15});
    }
  for (int s = 0; s < 4; ++s) {  // rows 0..7: column s and column s+4
    m[s] = __builtin_shuffle(b[s], b[s + 4], (LaneIntegers){0, 1, 2, 3, 8, 9, 10, 11});
    m[s + 4] = __builtin_shuffle(b[s], b[s + 4], (LaneIntegers){4, 5, 6, 7, 12, 13, 14, 15});
  }
}

// Each row's own sum runs along its columns: acc = acc + w(k) a(j, k). Eight rows go side by
// side in the lanes of one vector, fed column by column from transposed 8x8 blocks.
template <int R>
SURFDPA_KERNEL void row_sums(double* acc, const double* const* r, const double* __restrict wk,
                             std::int64_t len) {
  if constexpr (R == 8) {
    Lanes sums;
    for (int t = 0; t < 8; ++t) sums[t] = acc[t];
    std::int64_t c = 0;
    for (; c + 8 <= len; c += 8) {
      Lanes m[8];
      for (int t = 0; t < 8; ++t) m[t] = *reinterpret_cast<const Lanes*>(r[t] + c);
      transpose8(m);
      for (int q = 0; q < 8; ++q) sums = sums + wk[c + q] * m[q];
    }
    for (; c < len; ++c) {
      const Lanes column = {r[0][c], r[1][c], r[2][c], r[3][c], r[4][c], r[5][c], r[6][c], r[7][c]};
      sums = sums + wk[c] * column;
    }
    for (int t = 0; t < 8; ++t) acc[t] = sums[t];
  } else {
    for (std::int64_t c = 0; c < len; ++c) {
      const double w = wk[c];
      for (int t = 0; t < R; ++t) acc[t] = acc[t] + w * r[t][c];
    }
  }
}

// The product p = Bw for rows j0..j0+R-1 of the trailing block, each stored element visited
// once row after row as if alone: it adds w(k) a(j, k) to p(j) and w(j) a(j, k) to p(k).
template <int R>
SURFDPA_KERNEL void product_rows(const Packed& a, const double* w, double* p, std::int64_t j0) {
  const double* r[R];
  double acc[R];
  for (int s = 0; s < R; ++s) {  // the block's own triangle, row after row
    const std::int64_t j = j0 + s;
    const double* rj = a.row(j);
    double pj = p[j - 1] + w[j - 1] * rj[0];
    for (std::int64_t k = j + 1; k < j0 + R; ++k) {
      pj = pj + w[k - 1] * rj[k - j];
      p[k - 1] = p[k - 1] + w[j - 1] * rj[k - j];
    }
    acc[s] = pj;
    r[s] = rj + (j0 + R - j);  // column j0+R onwards
  }
  const std::int64_t len = a.n - (j0 + R) + 1;
  scatter_rows<R>(p + (j0 + R - 1), r, w + (j0 - 1), len);
  row_sums<R>(acc, r, w + (j0 + R - 1), len);
  for (int s = 0; s < R; ++s) p[j0 + s - 1] = acc[s];
}

// The reflection of step i from row i: w into a(i, i+1..n) and w, e(i); false when skipped.
SURFDPA_KERNEL bool reflect_row(const Packed& a, std::int64_t i, double* d, double* e, double* w) {
  const std::int64_t n = a.n;
  double* ri = a.row(i);
  d[i - 1] = ri[0];
  const double b = ri[1];
  double sigma = 0;
  for (std::int64_t j = i + 2; j <= n; ++j) sigma = sigma + ri[j - i] * ri[j - i];
  if (sigma < offmin) {
    e[i - 1] = b;
    ri[1] = 0;
    return false;
  }
  const double s = std::sqrt(b * b + sigma);
  const double g = std::signbit(b) ? -1.0 : 1.0;  // -0 counts as negative
  const double w1 = std::sqrt(0.5 * (1 + std::fabs(b) / s));
  w[i] = w1;
  ri[1] = w1;
  if (i + 2 <= n) {
    const double f = g / ((w1 + w1) * s);
    for (std::int64_t j = i + 2; j <= n; ++j) {
      ri[j - i] = ri[j - i] * f;
      w[j - 1] = ri[j - i];
    }
  }
  e[i - 1] = -(g * s);
  return true;
}

SURFDPA_KERNEL void reduce(std::int64_t n, double* apack, double* d, double* e, double* w,
                           double* p, double* q) {
  const Packed a{n, apack};
  constexpr int rows = 8;
  std::int64_t pending = 0;  // the step whose update rows >= i still lack (0: none)
  for (std::int64_t i = 1; i <= n - 1; ++i) {
    if (pending != 0) update_row(a, pending, q, i);
    if (!reflect_row(a, i, d, e, w)) continue;
    for (std::int64_t j = i + 1; j <= n; ++j) p[j - 1] = 0;
    std::int64_t j = i + 1;
    for (; j + rows - 1 <= n; j += rows) {
      if (pending != 0)
        for (std::int64_t s = 0; s < rows; ++s) update_row(a, pending, q, j + s);
      product_rows<rows>(a, w, p, j);
    }
    for (; j <= n; ++j) {
      if (pending != 0) update_row(a, pending, q, j);
      product_rows<1>(a, w, p, j);
    }
    double gamma = 0;
    for (std::int64_t k = i + 1; k <= n; ++k) gamma = gamma + p[k - 1] * w[k - 1];
    for (std::int64_t k = i + 1; k <= n; ++k) q[k - 1] = p[k - 1] - w[k - 1] * gamma;
    pending = i;
  }
  if (pending != 0) update_row(a, pending, q, n);
  d[n - 1] = a.row(n)[0];
  e[n - 1] = 0;
}

// The reflections n-2 .. 1 applied to a block of modes held component-major
// (ys[(j-1) * block + b] = component j of mode b): y <- y - 2 w (w'y), w = a(i, i+1..n) as
// stored. Each mode's sum gamma = sum of y(j) a(i, j) runs over j in ascending order; the
// sweep that applies reflection i also builds reflection i-1's sums from the updated
// components (j = i first, then i+1..n), so each reflection reads the block once.
constexpr int lanes_per_block = 4;  // four vectors of sums keep consecutive adds independent
constexpr int block = 8 * lanes_per_block;

SURFDPA_KERNEL void reflection_sums(const double* __restrict ai, const double* __restrict ys,
                                    std::int64_t len, Lanes* g) {
  for (int l = 0; l < lanes_per_block; ++l) g[l] = Lanes{};
  for (std::int64_t c = 0; c < len; ++c) {
    const Lanes* y = reinterpret_cast<const Lanes*>(ys + c * block);
    for (int l = 0; l < lanes_per_block; ++l) g[l] = g[l] + y[l] * ai[c];
  }
}

SURFDPA_KERNEL void reflect_block(const Packed& a, double* __restrict ys) {
  const std::int64_t n = a.n;
  if (n < 3) return;
  Lanes g[lanes_per_block];
  reflection_sums(a.row(n - 2) + 1, ys + (n - 2) * block, 2, g);
  for (std::int64_t i = n - 2; i >= 1; --i) {
    const double* ai = a.row(i) + 1;  // a(i, i+1..n)
    double* yi = ys + i * block;      // component i+1 onwards
    const std::int64_t len = n - i;
    if (i == 1) {
      for (std::int64_t c = 0; c < len; ++c) {
        Lanes* y = reinterpret_cast<Lanes*>(yi + c * block);
        for (int l = 0; l < lanes_per_block; ++l) {
          const Lanes t = ai[c] * g[l];
          y[l] = y[l] - t - t;
        }
      }
      break;
    }
    const double* an = a.row(i - 1) + 1;  // a(i-1, i..n)
    Lanes next[lanes_per_block];
    const Lanes* y0 = reinterpret_cast<const Lanes*>(ys + (i - 1) * block);  // component i
    for (int l = 0; l < lanes_per_block; ++l) next[l] = Lanes{} + y0[l] * an[0];
    for (std::int64_t c = 0; c < len; ++c) {
      Lanes* y = reinterpret_cast<Lanes*>(yi + c * block);
      for (int l = 0; l < lanes_per_block; ++l) {
        const Lanes t = ai[c] * g[l];
        y[l] = y[l] - t - t;
        next[l] = next[l] + y[l] * an[c + 1];
      }
    }
    for (int l = 0; l < lanes_per_block; ++l) g[l] = next[l];
  }
}

SURFDPA_KERNEL void transform_modes(std::int64_t n, std::int64_t nmode, const double* apack,
                                    double* vec) {
  const Packed a{n, const_cast<double*>(apack)};
  std::vector<double> ys(static_cast<std::size_t>(n * block));
  for (std::int64_t first = 0; first < nmode; first += block) {
    const std::int64_t width = std::min<std::int64_t>(block, nmode - first);
    std::fill(ys.begin(), ys.end(), 0.0);
    for (std::int64_t b = 0; b < width; ++b)
      for (std::int64_t j = 0; j < n; ++j) ys[j * block + b] = vec[(first + b) * n + j];
    reflect_block(a, ys.data());
    for (std::int64_t b = 0; b < width; ++b) {
      double s = 0;
      for (std::int64_t j = 0; j < n; ++j) s = s + ys[j * block + b] * ys[j * block + b];
      const double f = 1 / std::sqrt(s);
      for (std::int64_t j = 0; j < n; ++j) vec[(first + b) * n + j] = ys[j * block + b] * f;
    }
  }
}

void reduce_baseline(std::int64_t n, double* apack, double* d, double* e, double* w, double* p,
                     double* q) {
  reduce(n, apack, d, e, w, p, q);
}
SURFDPA_TARGET_AVX2 void reduce_avx2(std::int64_t n, double* apack, double* d, double* e, double* w,
                                     double* p, double* q) {
  reduce(n, apack, d, e, w, p, q);
}
SURFDPA_TARGET_AVX512 void reduce_avx512(std::int64_t n, double* apack, double* d, double* e,
                                         double* w, double* p, double* q) {
  reduce(n, apack, d, e, w, p, q);
}

void transform_baseline(std::int64_t n, std::int64_t nmode, const double* apack, double* vec) {
  transform_modes(n, nmode, apack, vec);
}
SURFDPA_TARGET_AVX2 void transform_avx2(std::int64_t n, std::int64_t nmode, const double* apack,
                                        double* vec) {
  transform_modes(n, nmode, apack, vec);
}
SURFDPA_TARGET_AVX512 void transform_avx512(std::int64_t n, std::int64_t nmode, const double* apack,
                                            double* vec) {
  transform_modes(n, nmode, apack, vec);
}

}  // namespace

void reduce_to_tridiagonal(Isa isa, std::int64_t n, std::span<double> apack, std::span<double> d,
                           std::span<double> e, std::span<double> w, std::span<double> p,
                           std::span<double> q) {
  kernel_for(isa, reduce_avx512, reduce_avx2, reduce_baseline)(n, apack.data(), d.data(), e.data(),
                                                               w.data(), p.data(), q.data());
}

void back_transform(Isa isa, std::int64_t n, std::int64_t nmode, std::span<const double> apack,
                    std::span<double> vec) {
  kernel_for(isa, transform_avx512, transform_avx2, transform_baseline)(n, nmode, apack.data(),
                                                                        vec.data());
}

}  // namespace surfdpa::dpa
