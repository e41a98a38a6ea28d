#pragma once
// Eight lanes of doubles (GCC vector extension; loads and stores need no alignment). Each
// instruction set lowers them to its own registers, lane by lane, with the same IEEE results,
// so vectors may run across independent sums without changing a bit.
namespace surfdpa::dpa {

typedef double Lanes __attribute__((vector_size(64), aligned(8)));
// long long: the element type that comparisons of Lanes yield, and shuffle indices.
typedef long long LaneIntegers __attribute__((vector_size(64), aligned(8)));

}  // namespace surfdpa::dpa
