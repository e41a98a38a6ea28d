#pragma once
// The tridiagonal stage of the eigensolver: bisection with Sturm counts and inverse iteration,
// on the tridiagonal form that the reduction leaves.
#include <cstdint>
#include <functional>
#include <span>

#include "dpa/isa.hpp"

namespace surfdpa::dpa {

// The pseudo-random start vectors of inverse iteration: a multiplicative generator modulo
// 2^23 with multiplier 4099, restarted at 8388605 for every matrix so that equal inputs always
// give equal outputs. Values lie in [-1, 1).
class StartVectorGenerator {
 public:
  double next();

 private:
  double state_ = 8388608 - 3;
};

// The symmetric tridiagonal matrix T that the reduction leaves, n reals each: the diagonal d,
// the off-diagonal e (e(n) = 0) and its squares e2, which the Sturm counts read.
struct TridiagonalForm {
  std::span<const double> d, e, e2;
};

// The work arrays of inverse iteration, n reals each: the upper factor of T - lambda I (its
// pivots upiv and its first and second superdiagonals usup and usup2), the multipliers of the
// elimination, and the iteration vector y.
struct InverseIterationWork {
  std::span<double> upiv, usup, usup2, multipliers, y;
};

class TridiagonalSolver {
 public:
  // The bisection reads only t; the inverse iteration reads t and works in `work`, so that it
  // may run while the bisection goes on.
  TridiagonalSolver(std::int64_t n, TridiagonalForm t, InverseIterationWork work);

  // Bisects eigenvalues 1..m (scaled units) into ev. Each ev(k) is final when bisected(k) is
  // called; the later steps touch only entries k+1..m.
  void bisect(Isa isa, std::int64_t m, std::span<double> ev,
              const std::function<void(std::int64_t)>& bisected = {}) const;

  // Unit eigenvectors of T for ev(first..last), mode after mode into vec. The modes of one
  // matrix are computed in ascending order, each range continuing where the one before ended
  // (the start vectors and the chains of close eigenvalues run on from mode to mode).
  void inverse_iteration(std::int64_t first, std::int64_t last, std::span<const double> ev,
                         std::span<double> vec);

  // Of the modes 1..computed, how many the later modes' orthogonalisation will not read again
  // (all but the chain of close eigenvalues that ends at the last one computed).
  std::int64_t modes_done_with(std::int64_t computed) const { return computed - chain - 1; }

 private:
  // A 1-based view of an array, so the steps read as their formulas.
  template <typename T>
  struct Vec1 {
    T* data;
    T& operator()(std::int64_t i) const { return data[i - 1]; }
  };

  void factor_shifted(double lambda) const;
  double back_substitution_residual(std::int64_t j) const;
  void back_substitute() const;
  void forward_eliminate() const;
  void orthogonalise(std::int64_t k, std::span<const double> vec) const;
  void normalise() const;

  std::int64_t n;
  Vec1<const double> d, e, e2;
  Vec1<double> upiv, usup, usup2, multipliers, y;
  StartVectorGenerator generator;
  std::int64_t chain = 0;  // the close eigenvalues just before the next mode
};

}  // namespace surfdpa::dpa
