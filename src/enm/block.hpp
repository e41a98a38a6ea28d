#pragma once
// The six upper-triangle entries xx, xy, xz, yy, yz, zz of a bead's 3x3 block, in the order
// in which the diagonal blocks sum them.
namespace surfdpa::block {

inline constexpr int upper_a[6] = {0, 0, 0, 1, 1, 2};
inline constexpr int upper_b[6] = {0, 1, 2, 1, 2, 2};

}  // namespace surfdpa::block
