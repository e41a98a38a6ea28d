#pragma once
// Vectors of eight or four lanes of doubles (GCC and Clang vector extension; loads and stores
// need no alignment). Each instruction set lowers them to its own registers, lane by lane, with
// the same IEEE results, so vectors may run across independent sums without changing a bit.
namespace surfdpa::dpa {

typedef double Lanes __attribute__((vector_size(64), aligned(8)));
// long long: the element type that comparisons of Lanes yield, and shuffle indices.
typedef long long LaneIntegers __attribute__((vector_size(64), aligned(8)));
// Four lanes: one AVX2 register, for kernels whose eight-lane form would not fit the registers.
typedef double Lanes4 __attribute__((vector_size(32), aligned(8)));
typedef long long LaneIntegers4 __attribute__((vector_size(32), aligned(8)));

// The vectors of R lanes, and the integer vectors their comparisons yield, for kernels written
// for a lane count. (Passed as a template argument, the vector type itself would lose its
// alignment of 8 and its loads would need 32 or 64.)
template <int R>
struct LanesOf;
template <>
struct LanesOf<8> {
  using type = Lanes;
  using integers = LaneIntegers;
};
template <>
struct LanesOf<4> {
  using type = Lanes4;
  using integers = LaneIntegers4;
};

}  // namespace surfdpa::dpa
