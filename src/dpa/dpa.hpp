#pragma once
// The module dpa's front end: diagonalisation of a packed symmetric matrix into arrays of the
// caller's, and the reference modes of the apoprotein.
#include <cstdint>
#include <iostream>
#include <span>
#include <vector>

#include "dpa/isa.hpp"

namespace surfdpa::dpa {

// Sizes ev to n entries and vec to n*nmode entries (whatever they held before), and computes
// the nmode lowest eigenpairs of the packed matrix apack of order n, which comes back
// overwritten. Stops the run (err_stop) when memory for the eigen arrays or the eigensolver's
// work space cannot be had. The zero-matrix warning goes to `warnings`.
void diagonalize(Compute compute, std::int64_t n, std::int64_t nmode, std::vector<double>& apack,
                 std::vector<double>& ev, std::vector<double>& vec,
                 std::ostream& warnings = std::cout);

// The reference modes of the apoprotein, a matrix of order n: its eigenvalues ev0 (n entries,
// ascending, the first nmode computed and zeros after them) and its mode matrix vec0 (nmode
// modes of n components, mode after mode).
struct ReferenceModes {
  std::int64_t n = 0;
  std::int64_t nmode = 0;
  std::vector<double> ev0;
  std::vector<double> vec0;

  // The n components of mode k (1-based).
  std::span<const double> mode(std::int64_t k) const {
    return std::span<const double>(vec0).subspan(static_cast<std::size_t>((k - 1) * n),
                                                 static_cast<std::size_t>(n));
  }
};

// The nmode lowest modes of the packed matrix hessian of order n, which comes back overwritten.
ReferenceModes reference_modes(Compute compute, std::int64_t n, std::int64_t nmode,
                               std::vector<double>& hessian);

}  // namespace surfdpa::dpa
