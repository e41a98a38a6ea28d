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

// The pseudo-random start vectors of inverse iteration: a multiplicative generator modulo
// 2^23 with multiplier 4099, restarted at 8388605 on every call of the eigensolver so that
// equal inputs always give equal outputs. Values lie in [-1, 1).
class StartVectorGenerator {
 public:
  double next();
  double state() const { return state_; }

 private:
  double state_ = 8388608 - 3;
};

// The eigensolver's work space for matrices of order up to n: eight arrays of n reals. They
// carry nothing in or out; their roles change through the steps (see diagq.cpp). Memory that
// cannot be had stops the run (err_stop).
struct DiagqWork {
  explicit DiagqWork(std::int64_t n, std::ostream& warning_stream = std::cout);
  std::int64_t n;
  std::ostream* warnings;  // where the zero-matrix warning goes
  std::vector<double> diag, offdiag, multipliers, hprod, hvec, upiv, usup, yvec;
};

// Computes eigenvalues nskip+1 .. nskip+nmode (ascending) of the symmetric matrix apack of order
// n and their unit eigenvectors, with the kernels of the given instruction set (every one gives
// the same bits, on any number of threads). ev receives n entries: the nmode eigenvalues, then the
// values bisected for nmode+1 .. nmode+nskip, then zeros. vec receives the modes one after the
// other, mode k at positions (k-1)*n .. k*n-1. apack is destroyed: on return it holds the scaled
// tridiagonal diagonal and the Householder vectors. A matrix whose largest element is negligible is
// not diagonalised: a warning line goes to standard output and unit vectors come back. Needs 1 <=
// nmode, nmode + nskip <= n, and work of order n or more.
void diagq(Compute compute, std::int64_t n, std::int64_t nmode, DiagqWork& work, std::int64_t nskip,
           std::span<double> apack, std::span<double> ev, std::span<double> vec);

}  // namespace surfdpa::dpa
