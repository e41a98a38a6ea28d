#pragma once
// The two kernels of the eigensolver that touch the whole packed triangle: the Householder
// reduction to tridiagonal form and the back transformation of the modes.
#include <cstdint>
#include <span>

#include "dpa/isa.hpp"

namespace surfdpa::dpa {

// Reduces the scaled packed matrix to tridiagonal form in place: d receives the diagonal, e
// the off-diagonal (e(n) = 0), row i of apack the reflection vector of step i. w, p and q are
// work arrays of n reals: the reflection vector of the step, its product p = Bw with the
// trailing block B, and the update q of the step before, still to be applied. The bits do not
// depend on the number of threads.
void reduce_to_tridiagonal(Compute compute, std::int64_t n, std::span<double> apack,
                           std::span<double> d, std::span<double> e, std::span<double> w,
                           std::span<double> p, std::span<double> q);

// The modes are transformed back in blocks of this many (the last block may be shorter).
std::int64_t modes_per_block(Isa isa);

// Applies the stored reflections n-2 .. 1 to the block of modes that starts at mode `first`
// (0-based) in vec (mode after mode) and normalises each of its modes. Blocks are independent.
void back_transform_block(Isa isa, std::int64_t n, std::int64_t nmode,
                          std::span<const double> apack, std::span<double> vec, std::int64_t first);

// back_transform_block for every block of the nmode modes, one after the other.
void back_transform(Isa isa, std::int64_t n, std::int64_t nmode, std::span<const double> apack,
                    std::span<double> vec);

}  // namespace surfdpa::dpa
