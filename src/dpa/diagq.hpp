#pragma once
// The packed symmetric eigensolver of the module dpa.
#include <cstdint>
#include <iostream>
#include <span>
#include <vector>

#include "dpa/isa.hpp"

namespace surfdpa::dpa {

// Position of element (i, j), 1 <= i <= j <= n, of a packed symmetric matrix of order n, held
// as its upper triangle row after row (0-based position).
inline std::int64_t packed_index(std::int64_t n, std::int64_t i, std::int64_t j) {
  return (i - 1) * n - (i - 1) * (i - 2) / 2 + (j - i);
}

inline std::int64_t packed_length(std::int64_t n) { return n * (n + 1) / 2; }

// The eigensolver diagq for packed symmetric matrices of order n: scaling to unit Frobenius
// norm, Householder reduction to tridiagonal form in place, bisection with Sturm counts,
// inverse iteration, back transformation of the modes, rescaling. It owns its work arrays,
// allocated once for its order, and keeps nothing else from one matrix to the next: equal
// matrices always give equal bits, whatever came before, on every instruction set and any
// number of threads.
class PackedEigensolver {
 public:
  // Memory that cannot be had stops the run (err_stop). The zero-matrix warning goes to
  // `warnings`.
  PackedEigensolver(std::int64_t n, Compute compute, std::ostream& warnings = std::cout);
  PackedEigensolver(const PackedEigensolver&) = delete;
  PackedEigensolver& operator=(const PackedEigensolver&) = delete;

  // Computes eigenvalues nskip+1 .. nskip+nmode (ascending) of the symmetric matrix apack and
  // their unit eigenvectors. ev receives n entries: the nmode eigenvalues, then the values
  // bisected for nmode+1 .. nmode+nskip, then zeros. vec receives the modes one after the
  // other, mode k at positions (k-1)*n .. k*n-1. apack is destroyed: on return it holds the
  // scaled tridiagonal diagonal and the Householder vectors. A matrix whose largest element is
  // negligible is not diagonalised: a warning line goes to `warnings` and unit vectors come
  // back. Needs 1 <= nmode and nmode + nskip <= n.
  void compute(std::int64_t nmode, std::int64_t nskip, std::span<double> apack,
               std::span<double> ev, std::span<double> vec);

 private:
  void eigenpairs(std::int64_t nmode, std::int64_t nskip, std::span<const double> apack,
                  std::span<double> ev, std::span<double> vec);

  std::int64_t n_;
  Compute compute_;
  std::ostream* warnings_;
  std::vector<double> storage_;  // the arrays below, one after the other
  // The tridiagonal form: diagonal d, off-diagonal e and its squares e2.
  std::span<double> d_, e_, e2_;
  // The reduction's step: the reflection vector w, its product p with the trailing block, the
  // update q of the step before, still to be applied.
  std::span<double> w_, p_, q_;
  // Inverse iteration: the factor of T - lambda I (pivots, two superdiagonals), the
  // multipliers, the iteration vector.
  std::span<double> upiv_, usup_, usup2_, multipliers_, y_;
};

}  // namespace surfdpa::dpa
