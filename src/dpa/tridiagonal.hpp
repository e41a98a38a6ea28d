#pragma once
// The tridiagonal stage of the eigensolver: bisection with Sturm counts and inverse iteration,
// on the tridiagonal form that the reduction leaves in the eigensolver's work arrays.
#include <cstdint>
#include <span>

#include "dpa/diagq.hpp"

namespace surfdpa::dpa {

class TridiagonalSolver {
 public:
  // Takes the reduced form from the work arrays (diag = d, offdiag = e) and sets them up for
  // the bisection: hvec receives the signed off-diagonal, offdiag its squares.
  TridiagonalSolver(std::int64_t n, DiagqWork& work);

  // Bisects eigenvalues 1..m (scaled units) into ev.
  void bisect(Isa isa, std::int64_t m, std::span<double> ev) const;

  // Unit eigenvectors of T for ev(1..nmode), mode after mode into vec.
  void inverse_iteration(std::int64_t nmode, std::span<const double> ev, std::span<double> vec);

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
  void orthogonalise(std::int64_t k, std::int64_t chain, std::span<const double> vec) const;
  void normalise() const;

  std::int64_t n;
  Vec1 d, e, hprod, hvec, upiv, usup, y;
  StartVectorGenerator generator;
};

}  // namespace surfdpa::dpa
