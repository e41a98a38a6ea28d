// The packed symmetric eigensolver: scale to unit Frobenius norm, Householder reduction to
// tridiagonal form in place, bisection with Sturm counts, inverse iteration with partial
// pivoting, back transformation, rescaling. Every sum runs in ascending index order from 0 and
// every product is grouped as written: the results are fixed to the last bit.
#include "dpa/diagq.hpp"

#include "dpa/fatal_stop.hpp"
#include "dpa/householder.hpp"
#include "dpa/thresholds.hpp"
#include "dpa/tridiagonal.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <condition_variable>
#include <iostream>
#include <iterator>
#include <mutex>
#include <vector>

#include "common/threads.hpp"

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

// The work after the reduction shared out among threads. One thread bisects; the others (and
// it, once done) take the next task there is: the modes of the eigenvalues bisected so far,
// one thread at a time and in ascending order, or a block of modes to transform back once no
// later mode will read its modes (a chain of close eigenvalues reads the modes before it).
// Every value comes from the same steps as on one thread, so the bits do not depend on the
// number of threads.
class ModeSchedule {
 public:
  struct Task {
    enum { modes, block, finished } kind;
    std::int64_t first, last;  // modes first..last, or the block that starts at mode first
  };

  ModeSchedule(std::int64_t nmode, std::int64_t block) : nmode_{nmode}, block_{block} {}

  void eigenvalues_bisected(std::int64_t count) {
    if (count <= 0) return;
    const std::lock_guard lock(mutex_);
    eigenvalues_ = std::min(count, nmode_);
    ready_.notify_all();
  }

  void modes_computed(std::int64_t computed, std::int64_t done_with) {
    const std::lock_guard lock(mutex_);
    computed_ = computed;
    done_with_ = computed == nmode_ ? nmode_ : done_with;
    iterating_ = false;
    ready_.notify_all();
  }

  // Ends the schedule for every thread (one of them has failed).
  void abandon() {
    const std::lock_guard lock(mutex_);
    next_block_ = nmode_;
    ready_.notify_all();
  }

  Task next() {
    std::unique_lock lock(mutex_);
    for (;;) {
      if (next_block_ >= nmode_) return {Task::finished, 0, 0};
      if (!iterating_ && computed_ < eigenvalues_) {
        iterating_ = true;
        return {Task::modes, computed_ + 1, eigenvalues_};
      }
      if (std::min(next_block_ + block_, nmode_) <= done_with_) {
        const std::int64_t first = next_block_;
        next_block_ += block_;
        return {Task::block, first, 0};
      }
      ready_.wait(lock);
    }
  }

 private:
  std::int64_t nmode_, block_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::int64_t eigenvalues_ = 0;  // wanted eigenvalues bisected
  std::int64_t computed_ = 0;     // modes computed by inverse iteration
  std::int64_t done_with_ = 0;    // modes no later mode reads
  std::int64_t next_block_ = 0;   // the first mode of the next block to transform back
  bool iterating_ = false;
};

}  // namespace

PackedEigensolver::PackedEigensolver(std::int64_t n, Compute compute, std::ostream& warnings)
    : n_(n), compute_(compute), warnings_(&warnings) {
  std::span<double>* const arrays[] = {&d_,    &e_,    &e2_,    &w_,           &p_, &q_,
                                       &upiv_, &usup_, &usup2_, &multipliers_, &y_};
  storage_ = allocate_or_stop(n * static_cast<std::int64_t>(std::size(arrays)),
                              "CAN NOT ALLOCATE MEMORY FOR WORK(N) IN DIAG");
  const auto size = static_cast<std::size_t>(n);
  for (std::size_t a = 0; a < std::size(arrays); ++a)
    *arrays[a] = std::span<double>(storage_).subspan(a * size, size);
}

// Eigenvalues nskip+1 .. nskip+nmode, their modes and the back transformation, from the reduced
// matrix; ev(k) for k = 1..nmode is still at position k + nskip afterwards.
void PackedEigensolver::eigenpairs(std::int64_t nmode, std::int64_t nskip,
                                   std::span<const double> apack, std::span<double> ev,
                                   std::span<double> vec) {
  const Isa isa = compute_.isa;
  const std::int64_t n = n_;
  TridiagonalSolver tridiagonal(n, {d_, e_, e2_}, {upiv_, usup_, usup2_, multipliers_, y_});
  const std::span<const double> wanted = ev.subspan(static_cast<std::size_t>(nskip));
  if (compute_.threads == 1) {
    tridiagonal.bisect(isa, nmode + nskip, ev);
    tridiagonal.inverse_iteration(1, nmode, wanted, vec);
    back_transform(isa, n, nmode, apack, vec);
    return;
  }
  ModeSchedule schedule(nmode, modes_per_block(isa));
  run_in_threads(compute_.threads, [&](int t) {
    try {
      if (t == 0)
        tridiagonal.bisect(isa, nmode + nskip, ev,
                           [&](std::int64_t k) { schedule.eigenvalues_bisected(k - nskip); });
      for (ModeSchedule::Task task = schedule.next(); task.kind != ModeSchedule::Task::finished;
           task = schedule.next()) {
        if (task.kind == ModeSchedule::Task::modes) {
          tridiagonal.inverse_iteration(task.first, task.last, wanted, vec);
          schedule.modes_computed(task.last, tridiagonal.modes_done_with(task.last));
        } else {
          back_transform_block(isa, n, nmode, apack, vec, task.first);
        }
      }
    } catch (...) {
      schedule.abandon();
      throw;
    }
  });
}

void PackedEigensolver::compute(std::int64_t nmode, std::int64_t nskip, std::span<double> apack,
                                std::span<double> ev, std::span<double> vec) {
  const std::int64_t n = n_;
  assert(static_cast<std::int64_t>(apack.size()) == packed_length(n));
  std::fill(storage_.begin(), storage_.end(), 0.0);
  std::fill_n(ev.begin(), n, 0.0);

  const double amax = largest_element(apack);
  if (amax <= tiny) {
    write_zero_matrix_result(*warnings_, n, nmode, nskip, ev, vec);
    return;
  }
  const double f = scale_to_unit_norm(n, apack, amax);
  reduce_to_tridiagonal(compute_, n, apack, d_, e_, w_, p_, q_);
  for (std::int64_t j = 0; j < n; ++j) e2_[j] = e_[j] * e_[j];  // what the Sturm counts read

  eigenpairs(nmode, nskip, apack, ev, vec);
  for (std::int64_t k = 1; k <= nmode; ++k) ev[k - 1] = ev[k + nskip - 1];
  for (std::int64_t j = 0; j < n; ++j) ev[j] = ev[j] * f;
}

}  // namespace surfdpa::dpa
