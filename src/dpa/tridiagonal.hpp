#pragma once
// The tridiagonal stage of the eigensolver: bisection with Sturm counts and inverse iteration,
// on the tridiagonal form that the reduction leaves in the eigensolver's work arrays.
#include <cstdint>
#include <functional>
#include <span>

#include "dpa/diagq.hpp"

namespace surfdpa::dpa {

class TridiagonalSolver {
 public:
  // Takes the reduced form from the work arrays (diag = d, offdiag = e) and sets them up for
  // the bisection: hvec receives the signed off-diagonal, offdiag its squares. The inverse
  // iteration keeps its multipliers apart, so that it may run while the bisection goes on.
  TridiagonalSolver(std::int64_t n, DiagqWork& work);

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
  // A 1-based view of a work array, so the steps read as their formulas.
  struct Vec1 {
    double* data;
    double& operator()(std::int64_t i) const { return data[i - 1]; }
  };

  void factor_shifted(double lambda) const;
  double back_substitution_residual(std::int64_t j) const;
  void back_substitute() const;
  void forward_eliminate() const;
  void orthogonalise(std::int64_t k, std::span<const double> vec) const;
  void normalise() const;

  std::int64_t n;
  Vec1 d, e2, multipliers, hprod, hvec, upiv, usup, y;
  StartVectorGenerator generator;
  std::int64_t chain = 0;  // the close eigenvalues just before the next mode
};

}  // namespace surfdpa::dpa
