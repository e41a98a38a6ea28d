// The Householder reduction and the back transformation, the two kernels that sweep the whole
// packed triangle. Both keep every sum of the straightforward loops in its order, so their
// results are the same to the last bit, on any number of threads; they only arrange the work for
// the memory, the vector units and the threads:
// - reduction: one sweep per step applies step i-1's update to each row of the trailing block
//   just before the same sweep reads that row for step i's product; the rows' product sums run
//   a tile's rows at a time (the instruction set's lanes: eight, four on AVX2) so that their
//   dependent adds overlap; on several threads, bands of rows follow each other column by column;
// - back transformation: each reflection is applied to a block of modes at once; the blocks
//   are independent.
// The kernels are compiled once per instruction set; vectors only ever run across
// independent sums.
#include "dpa/householder.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <iterator>
#include <vector>

#include "common/threads.hpp"
#include "dpa/diagq.hpp"
#include "dpa/lanes.hpp"
#include "dpa/thresholds.hpp"

#define SURFDPA_KERNEL inline __attribute__((always_inline))

namespace surfdpa::dpa {

namespace {

using thresholds::offmin;

// On several threads a band of row blocks tells the band below how far it has come once per this
// many columns (a multiple of the tile width).
constexpr std::int64_t handover_columns = 256;

// The sweeps of large trailing blocks are shared among threads in bands of this many row
// blocks: band b goes to thread b mod threads and follows band b-1 column by column (a
// wavefront down the bands), so that a column's products pass from one processor's cache to
// another's once per band. Every thread meets the others after the sweep, where one of them
// finishes the step and starts the next. Sweeps of fewer than min_shared_blocks blocks run on
// one thread: there the meetings would cost more than they save.
constexpr std::int64_t band_blocks = 4;
constexpr std::int64_t min_shared_blocks = 128;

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

// Transposes the 8x8 block m (m[t] = row t) in place, so that m[c] becomes column c.
SURFDPA_KERNEL void transpose8(Lanes* m) {
  Lanes a[8], b[8];
  for (int t = 0; t < 8; t += 2) {  // rows t, t+1: even and odd columns interleaved
    a[t] = __builtin_shufflevector(m[t], m[t + 1], 0, 8, 2, 10, 4, 12, 6, 14);
    a[t + 1] = __builtin_shufflevector(m[t], m[t + 1], 1, 9, 3, 11, 5, 13, 7, 15);
  }
  for (int t = 0; t < 8; t += 4)  // rows t..t+3: columns c and c+4
    for (int s = 0; s < 2; ++s) {
      b[t + s] = __builtin_shufflevector(a[t + s], a[t + s + 2], 0, 1, 8, 9, 4, 5, 12, 13);
      b[t + s + 2] = __builtin_shufflevector(a[t + s], a[t + s + 2], 2, 3, 10, 11, 6, 7, 14, 15);
    }
  for (int s = 0; s < 4; ++s) {  // rows 0..7: column s and column s+4
    m[s] = __builtin_shufflevector(b[s], b[s + 4], 0, 1, 2, 3, 8, 9, 10, 11);
    m[s + 4] = __builtin_shufflevector(b[s], b[s + 4], 4, 5, 6, 7, 12, 13, 14, 15);
  }
}

// Transposes the 4x4 block m (m[t] = row t) in place, so that m[c] becomes column c.
SURFDPA_KERNEL void transpose4(Lanes4* m) {
  Lanes4 a[4];
  for (int t = 0; t < 4; t += 2) {  // rows t, t+1: even and odd columns interleaved
    a[t] = __builtin_shufflevector(m[t], m[t + 1], 0, 4, 2, 6);
    a[t + 1] = __builtin_shufflevector(m[t], m[t + 1], 1, 5, 3, 7);
  }
  for (int s = 0; s < 2; ++s) {  // column s and column s+2
    m[s] = __builtin_shufflevector(a[s], a[s + 2], 0, 1, 4, 5);
    m[s + 2] = __builtin_shufflevector(a[s], a[s + 2], 2, 3, 6, 7);
  }
}

SURFDPA_KERNEL void transpose(Lanes* m) { transpose8(m); }
SURFDPA_KERNEL void transpose(Lanes4* m) { transpose4(m); }

// The product p = Bw over the block's own triangle (rows j0..j0+R-1, columns up to j0+R-1),
// each stored element visited row after row: it adds w(k) a(j, k) to p(j), here the row's
// running sum acc[s], and w(j) a(j, k) to p(k). r[s] receives row s from column j0+R on.
template <int R>
SURFDPA_KERNEL void own_triangle(const Packed& a, const double* w, double* p, std::int64_t j0,
                                 double* acc, double** r) {
  for (int s = 0; s < R; ++s) {
    const std::int64_t j = j0 + s;
    double* rj = a.row(j);
    double pj = p[j - 1] + w[j - 1] * rj[0];
    for (std::int64_t k = j + 1; k < j0 + R; ++k) {
      pj = pj + w[k - 1] * rj[k - j];
      p[k - 1] = p[k - 1] + w[j - 1] * rj[k - j];
    }
    acc[s] = pj;
    r[s] = rj + (j0 + R - j);
  }
}

// The product for one row j past the full row blocks: its diagonal element, then each p(k)
// takes w(j) a(j, k), and the row's sum takes w(k) a(j, k), column by column.
SURFDPA_KERNEL void product_row(const Packed& a, const double* w, double* p, std::int64_t j) {
  double acc;
  double* r;
  own_triangle<1>(a, w, p, j, &acc, &r);
  const std::int64_t len = a.n - j;
  double* __restrict pk = p + j;
  const double* __restrict wk = w + j;
  const double wj = w[j - 1];
  for (std::int64_t c = 0; c < len; ++c) pk[c] = pk[c] + wj * r[c];
  for (std::int64_t c = 0; c < len; ++c) acc = acc + wk[c] * r[c];
  p[j - 1] = acc;
}

// Rows j0..j0+R-1 of the trailing block in one pass, R lanes to a vector (the instruction set's
// lanes): each RxR tile right of the block's own triangle is loaded once, takes the pending
// step's update (t = w(j) q(k) + w(k) q(j),
// a(j, k) = a(j, k) - t - t), adds its rows in order to the R columns' product sums
// p(k) = p(k) + w(j) a(j, k), adds its columns in order to the R rows' sums (through a
// transpose, rows side by side in the lanes), and is stored once. The tiles go left to right,
// so every sum keeps the order of the plain loops. The columns may be taken in several goes
// (start, columns up to some k, .., finish), so that blocks below can follow column by column.
template <int R>
struct RowBlock {
  using V = typename LanesOf<R>::type;

  // The pending update of the block's own triangle, and the triangle's products; the rows above
  // must have added their products of the block's columns.
  SURFDPA_KERNEL void start(const Packed& a, std::int64_t pending_step, const double* update,
                            const double* vector, double* product, std::int64_t first_row) {
    j0 = first_row;
    pending = pending_step;
    q = update;
    w = vector;
    p = product;
    rq = pending != 0 ? a.row(pending) : nullptr;
    if (pending != 0)
      for (int s = 0; s < R; ++s) {
        const std::int64_t j = j0 + s;
        wj[s] = rq[j - pending];
        qj[s] = q[j - 1];
        apply_update(rq + (j - pending), q + (j - 1), a.row(j), wj[s], qj[s], j0 + R - j);
      }
    double acc[R];
    own_triangle<R>(a, w, p, j0, acc, r);
    for (int t = 0; t < R; ++t) sums[t] = acc[t];
    next = j0 + R;
  }

  // The tiles of columns next..through (a multiple of R columns, or up to the last).
  SURFDPA_KERNEL void columns(std::int64_t through) {
    const std::int64_t first = j0 + R;
    const double* __restrict wk = w + (first - 1);
    double* __restrict pk = p + (first - 1);
    const double* __restrict qk = q + (first - 1);
    const double* wq = pending != 0 ? rq + (first - pending) : nullptr;  // the update's w(k)
    std::int64_t c = next - first;
    const std::int64_t stop = through - first + 1;
    V row_sums = sums;
    for (; c + R <= stop; c += R) {
      V m[R];
      for (int t = 0; t < R; ++t) m[t] = *reinterpret_cast<const V*>(r[t] + c);
      if (pending != 0) {
        const V qc = *reinterpret_cast<const V*>(qk + c);
        const V wc = *reinterpret_cast<const V*>(wq + c);
        for (int t = 0; t < R; ++t) {
          const V u = wj[t] * qc + wc * qj[t];
          m[t] = m[t] - u - u;
          *reinterpret_cast<V*>(r[t] + c) = m[t];
        }
      }
      V column_sums = *reinterpret_cast<const V*>(pk + c);
      for (int t = 0; t < R; ++t) column_sums = column_sums + w[j0 + t - 1] * m[t];
      *reinterpret_cast<V*>(pk + c) = column_sums;
      transpose(m);
      for (int k = 0; k < R; ++k) row_sums = row_sums + wk[c + k] * m[k];
    }
    for (; c < stop; ++c) {
      V column;
      for (int t = 0; t < R; ++t) {
        double x = r[t][c];
        if (pending != 0) {
          const double u = wj[t] * qk[c] + wq[c] * qj[t];
          x = x - u - u;
          r[t][c] = x;
        }
        column[t] = x;
      }
      double s = pk[c];
      for (int t = 0; t < R; ++t) s = s + w[j0 + t - 1] * column[t];
      pk[c] = s;
      row_sums = row_sums + wk[c] * column;
    }
    sums = row_sums;
    next = first + c;
  }

  // The rows' products, complete once every column is done.
  SURFDPA_KERNEL void finish() {
    for (int t = 0; t < R; ++t) p[j0 + t - 1] = sums[t];
  }

  std::int64_t j0, pending, next;  // the first row, the pending step, the next column
  const double *q, *w, *rq;
  double* p;
  double wj[R] = {}, qj[R] = {};  // the pending step's w(j) and q(j) of the block's rows
  double* r[R];                   // the rows from column j0+R on
  V sums;                         // the rows' products so far
};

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

// How far a band of row blocks has come in the current sweep (the last column whose product sum
// it has added), on a cache line of its own.
struct alignas(64) Progress {
  std::atomic<std::int64_t> column{0};
};

// The reduction's steps. Each step with a reflection is a sweep over the trailing block's rows:
// full blocks of R rows, then the rows left over one at a time; the step's update waits in the
// rows until the next sweep reads them.
template <int R>
class Reduction {
 public:
  Reduction(std::int64_t n, double* apack, double* d, double* e, double* w, double* p, double* q)
      : a_{n, apack}, d_(d), e_(e), w_(w), p_(p), q_(q) {}

  // Moves to the next step that has a reflection (the skipped ones are done on the way) and
  // clears its product; false once there is none.
  SURFDPA_KERNEL bool next_step() {
    for (++i_; i_ <= a_.n - 1; ++i_) {
      if (pending_ != 0) update_row(a_, pending_, q_, i_);
      if (reflect_row(a_, i_, d_, e_, w_)) {
        for (std::int64_t j = i_ + 1; j <= a_.n; ++j) p_[j - 1] = 0;
        return true;
      }
    }
    return false;
  }

  // The full row blocks of this step's sweep.
  std::int64_t blocks() const { return (a_.n - i_) / R; }

  // The whole sweep on one thread, a row block at a time.
  SURFDPA_KERNEL void sweep_alone() {
    for (std::int64_t b = 0; b < blocks(); ++b) {
      RowBlock<R> block;
      block.start(a_, pending_, q_, w_, p_, i_ + 1 + b * R);
      block.columns(a_.n);
      block.finish();
    }
    sweep_leftover_rows();
  }

  // Row blocks first .. first+count-1 of the sweep, side by side: for each stretch of
  // handover_columns columns, once the rows above have added their products of it (`above`),
  // each block in turn adds its own, and then the band tells the rows below (`own`). The band
  // that ends the sweep does the rows left over too.
  SURFDPA_KERNEL void sweep_band(std::int64_t first, std::int64_t count, const Progress& above,
                                 Progress& own) {
    RowBlock<R> band[band_blocks];
    const std::int64_t top = i_ + 1 + first * R;  // the band's first row
    std::int64_t started = 0;
    for (std::int64_t through = top - 1; through < a_.n;) {
      through = std::min(through + handover_columns, a_.n);
      wait_until_at_least(above.column, through);
      for (std::int64_t k = 0; k < count; ++k) {
        const std::int64_t j0 = top + k * R;
        if (k == started && j0 + R - 1 <= through) {
          band[k].start(a_, pending_, q_, w_, p_, j0);
          ++started;
        }
        if (k < started) band[k].columns(through);
      }
      advance_to(own.column, through);
    }
    for (std::int64_t k = 0; k < count; ++k) band[k].finish();
    if (first + count == blocks()) sweep_leftover_rows();
  }

  // gamma = p'w and the step's update vector q = p - w gamma, applied by the next sweep.
  SURFDPA_KERNEL void finish_step() {
    double gamma = 0;
    for (std::int64_t k = i_ + 1; k <= a_.n; ++k) gamma = gamma + p_[k - 1] * w_[k - 1];
    for (std::int64_t k = i_ + 1; k <= a_.n; ++k) q_[k - 1] = p_[k - 1] - w_[k - 1] * gamma;
    pending_ = i_;
  }

  SURFDPA_KERNEL void finish() {
    if (pending_ != 0) update_row(a_, pending_, q_, a_.n);
    d_[a_.n - 1] = a_.row(a_.n)[0];
    e_[a_.n - 1] = 0;
  }

 private:
  SURFDPA_KERNEL void sweep_leftover_rows() {
    for (std::int64_t j = i_ + 1 + blocks() * R; j <= a_.n; ++j) {
      if (pending_ != 0) update_row(a_, pending_, q_, j);
      product_row(a_, w_, p_, j);
    }
  }

  Packed a_;
  double *d_, *e_, *w_, *p_, *q_;
  std::int64_t i_ = 0;        // the current step
  std::int64_t pending_ = 0;  // the step whose update rows > i still lack (0: none)
};

// Thread t's bands of row blocks of the current sweep, every threads-th band; progress[b] is
// band b's (progress[0]: the rows above the first band, all done).
template <int R>
SURFDPA_KERNEL void sweep_share(Reduction<R>& steps, Progress* progress, int t, int threads) {
  const std::int64_t blocks = steps.blocks();
  for (std::int64_t b = t; b * band_blocks < blocks; b += threads)
    steps.sweep_band(b * band_blocks, std::min(band_blocks, blocks - b * band_blocks), progress[b],
                     progress[b + 1]);
}

// The sweeps compiled for one instruction set; the steps' scalar work between them is not.
template <int R>
struct Sweeps {
  void (*alone)(Reduction<R>&);
  void (*share)(Reduction<R>&, Progress*, int, int);
};

template <int R>
void reduce(std::int64_t n, double* apack, double* d, double* e, double* w, double* p, double* q,
            int threads, Sweeps<R> sweeps) {
  Reduction<R> steps(n, apack, d, e, w, p, q);
  bool stepping = steps.next_step();
  const auto shared = [&] { return stepping && steps.blocks() >= min_shared_blocks; };
  if (threads > 1 && shared()) {
    std::vector<Progress> progress(static_cast<std::size_t>(steps.blocks() / band_blocks + 2));
    const auto start_sweep = [&] {
      progress[0].column.store(n, std::memory_order_relaxed);
      for (std::size_t b = 1; b < progress.size(); ++b)
        progress[b].column.store(0, std::memory_order_relaxed);
    };
    start_sweep();
    Meeting meeting(threads);
    run_in_threads(threads, [&](int t) {
      while (shared()) {
        sweeps.share(steps, progress.data(), t, threads);
        meeting.arrive_and_wait([&] {
          steps.finish_step();
          stepping = steps.next_step();
          start_sweep();
        });
      }
    });
  }
  for (; stepping; stepping = steps.next_step()) {
    sweeps.alone(steps);
    steps.finish_step();
  }
  steps.finish();
}

// Each instruction set's sweeps, and its reduction: the steps' scalar work between the sweeps
// is not compiled for the instruction set.
#define SURFDPA_REDUCTION_KERNEL(isa, target, runs, lanes, mode_vectors)                       \
  target void alone_##isa(Reduction<lanes>& steps) { steps.sweep_alone(); }                    \
  target void share_##isa(Reduction<lanes>& steps, Progress* progress, int t, int threads) {   \
    sweep_share(steps, progress, t, threads);                                                  \
  }                                                                                            \
  void reduce_##isa(std::int64_t n, double* apack, double* d, double* e, double* w, double* p, \
                    double* q, int threads) {                                                  \
    reduce<lanes>(n, apack, d, e, w, p, q, threads, {alone_##isa, share_##isa});               \
  }
SURFDPA_ISAS(SURFDPA_REDUCTION_KERNEL)
#undef SURFDPA_REDUCTION_KERNEL

using Reduce = void(std::int64_t n, double* apack, double* d, double* e, double* w, double* p,
                    double* q, int threads);
#define SURFDPA_REDUCTION_ENTRY(isa, target, runs, lanes, mode_vectors) reduce_##isa,
constexpr Reduce* reduce_for[] = {SURFDPA_ISAS(SURFDPA_REDUCTION_ENTRY)};
#undef SURFDPA_REDUCTION_ENTRY
static_assert(std::size(reduce_for) == isa_count);

// The reflections n-2 .. 1 applied to a block of modes held component-major
// (ys[(j-1) * block + b] = component j of mode b): y <- y - 2 w (w'y), w = a(i, i+1..n) as
// stored. Each mode's sum gamma = sum of y(j) a(i, j) runs over j in ascending order; the
// sweep that applies reflection i also builds reflection i-1's sums from the updated
// components (j = i first, then i+1..n), so each reflection reads the block once. A block
// holds L vectors of W modes: vectors that fit the instruction set's registers, as many as keep
// its sums and their successors in them (L independent adds in flight); the modes' sums do not
// depend on W or L, so neither do the bits.

template <int W, int L>
SURFDPA_KERNEL void reflection_sums(const double* __restrict ai, const double* __restrict ys,
                                    std::int64_t len, typename LanesOf<W>::type* g) {
  constexpr int block = W * L;
  using V = typename LanesOf<W>::type;
  for (int l = 0; l < L; ++l) g[l] = V{};
  for (std::int64_t c = 0; c < len; ++c) {
    const V* y = reinterpret_cast<const V*>(ys + c * block);
    for (int l = 0; l < L; ++l) g[l] = g[l] + y[l] * ai[c];
  }
}

template <int W, int L>
SURFDPA_KERNEL void reflect_block(const Packed& a, double* __restrict ys) {
  constexpr int block = W * L;
  using V = typename LanesOf<W>::type;
  const std::int64_t n = a.n;
  if (n < 3) return;
  V g[L];
  reflection_sums<W, L>(a.row(n - 2) + 1, ys + (n - 2) * block, 2, g);
  for (std::int64_t i = n - 2; i >= 1; --i) {
    const double* ai = a.row(i) + 1;  // a(i, i+1..n)
    double* yi = ys + i * block;      // component i+1 onwards
    const std::int64_t len = n - i;
    if (i == 1) {
      for (std::int64_t c = 0; c < len; ++c) {
        V* y = reinterpret_cast<V*>(yi + c * block);
        for (int l = 0; l < L; ++l) {
          const V t = ai[c] * g[l];
          y[l] = y[l] - t - t;
        }
      }
      break;
    }
    const double* an = a.row(i - 1) + 1;  // a(i-1, i..n)
    V next[L];
    const V* y0 = reinterpret_cast<const V*>(ys + (i - 1) * block);  // component i
    for (int l = 0; l < L; ++l) next[l] = V{} + y0[l] * an[0];
    for (std::int64_t c = 0; c < len; ++c) {
      V* y = reinterpret_cast<V*>(yi + c * block);
      for (int l = 0; l < L; ++l) {
        const V t = ai[c] * g[l];
        y[l] = y[l] - t - t;
        next[l] = next[l] + y[l] * an[c + 1];
      }
    }
    for (int l = 0; l < L; ++l) g[l] = next[l];
  }
}

// The block of modes first .. first+WL-1 (fewer at the end): the blocks are independent, so
// threads may share them out without changing a bit.
template <int W, int L>
SURFDPA_KERNEL void transform_modes(std::int64_t n, std::int64_t nmode, const double* apack,
                                    double* vec, std::int64_t first) {
  constexpr int block = W * L;
  const Packed a{n, const_cast<double*>(apack)};
  const std::int64_t width = std::min<std::int64_t>(block, nmode - first);
  std::vector<double> ys(static_cast<std::size_t>(n * block), 0.0);
  for (std::int64_t b = 0; b < width; ++b)
    for (std::int64_t j = 0; j < n; ++j) ys[j * block + b] = vec[(first + b) * n + j];
  reflect_block<W, L>(a, ys.data());
  for (std::int64_t b = 0; b < width; ++b) {
    double s = 0;
    for (std::int64_t j = 0; j < n; ++j) s = s + ys[j * block + b] * ys[j * block + b];
    const double f = 1 / std::sqrt(s);
    for (std::int64_t j = 0; j < n; ++j) vec[(first + b) * n + j] = ys[j * block + b] * f;
  }
}

// Each instruction set's back transformation of a block of modes: mode_vectors vectors of lanes
// modes.
#define SURFDPA_TRANSFORM_KERNEL(isa, target, runs, lanes, mode_vectors)               \
  target void transform_##isa(std::int64_t n, std::int64_t nmode, const double* apack, \
                              double* vec, std::int64_t first) {                       \
    transform_modes<lanes, mode_vectors>(n, nmode, apack, vec, first);                 \
  }
SURFDPA_ISAS(SURFDPA_TRANSFORM_KERNEL)
#undef SURFDPA_TRANSFORM_KERNEL

using Transform = void(std::int64_t n, std::int64_t nmode, const double* apack, double* vec,
                       std::int64_t first);
#define SURFDPA_TRANSFORM_ENTRY(isa, target, runs, lanes, mode_vectors) transform_##isa,
constexpr Transform* transform_for[] = {SURFDPA_ISAS(SURFDPA_TRANSFORM_ENTRY)};
#undef SURFDPA_TRANSFORM_ENTRY
static_assert(std::size(transform_for) == isa_count);

#define SURFDPA_BLOCK_ENTRY(isa, target, runs, lanes, mode_vectors) \
  std::int64_t{lanes} * mode_vectors,
constexpr std::int64_t modes_per_block_for[] = {SURFDPA_ISAS(SURFDPA_BLOCK_ENTRY)};
#undef SURFDPA_BLOCK_ENTRY

}  // namespace

void reduce_to_tridiagonal(Compute compute, std::int64_t n, std::span<double> apack,
                           std::span<double> d, std::span<double> e, std::span<double> w,
                           std::span<double> p, std::span<double> q) {
  reduce_for[table_index(compute.isa)](n, apack.data(), d.data(), e.data(), w.data(), p.data(),
                                       q.data(), compute.threads);
}

std::int64_t modes_per_block(Isa isa) { return modes_per_block_for[table_index(isa)]; }

void back_transform_block(Isa isa, std::int64_t n, std::int64_t nmode,
                          std::span<const double> apack, std::span<double> vec,
                          std::int64_t first) {
  transform_for[table_index(isa)](n, nmode, apack.data(), vec.data(), first);
}

void back_transform(Isa isa, std::int64_t n, std::int64_t nmode, std::span<const double> apack,
                    std::span<double> vec) {
  for (std::int64_t first = 0; first < nmode; first += modes_per_block(isa))
    back_transform_block(isa, n, nmode, apack, vec, first);
}

}  // namespace surfdpa::dpa
