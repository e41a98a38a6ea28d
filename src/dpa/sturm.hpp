#pragma once
// Sturm counts of the symmetric tridiagonal matrix T (diagonal d, squared off-diagonal e2).
#include <cstdint>

#include "dpa/isa.hpp"

namespace surfdpa::dpa {

// Number of eigenvalues of T below x: the negative pivots of T - xI. A pivot below tiny is
// passed over together with the next row, counting one of each sign.
std::int64_t sturm_count(std::int64_t n, const double* d, const double* e2, double x);

// The counts at eight points at once, each exactly sturm_count at its point: the eight
// recurrences run side by side in vector lanes so that their divisions overlap.
void sturm_counts(Isa isa, std::int64_t n, const double* d, const double* e2, const double* x,
                  std::int64_t* cnt);

}  // namespace surfdpa::dpa
