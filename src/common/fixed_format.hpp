#pragma once
// Fixed-column output: the edit descriptors of the program's line formats. Every field is
// right-aligned; a value that does not fit its field is written as a row of asterisks.
#include <cstdint>
#include <string>

namespace surfdpa {

// Iw: an integer in w columns.
std::string int_field(std::int64_t value, int width);

// Fw.d: a real in plain decimal notation rounded to d decimals, in w columns; a minus sign on
// every negative value (also one that rounds to zero, -0.000), a 0 before the point when the
// value is below 1 in magnitude.
std::string real_field(double value, int width, int decimals);

// nX: n blanks.
inline std::string blanks(int count) { return std::string(static_cast<std::size_t>(count), ' '); }

}  // namespace surfdpa
