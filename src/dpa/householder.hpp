#pragma once
// The two kernels of the eigensolver that touch the whole packed triangle: the Householder
// reduction to tridiagonal form and the back transformation of the modes.
#include <cstdint>
#include <span>

#include "dpa/isa.hpp"

namespace surfdpa::dpa {

// Reduces the scaled packed matrix to tridiagonal form in place: d receives the diagonal, e
// the off-diagonal (e(n) = 0), row i of apack the reflection vector of step i. w, p and q are
// work arrays of n reals (the reflection vector, the product, the pending product).
void reduce_to_tridiagonal(Isa isa, std::int64_t n, std::span<double> apack, std::span<double> d,
                           std::span<double> e, std::span<double> w, std::span<double> p,
                           std::span<double> q);

// Applies the stored reflections n-2 .. 1 to the nmode modes in vec (mode after mode) and
// normalises each mode; the blocks of modes are shared out among `threads` threads.
void back_transform(Isa isa, std::int64_t n, std::int64_t nmode, std::span<const double> apack,
                    std::span<double> vec, int threads = 1);

}  // namespace surfdpa::dpa
