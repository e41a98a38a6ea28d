#pragma once
// The vector instruction sets the eigensolver's kernels are compiled for. Every kernel gives
// the same bits on every instruction set: the vectors run across independent sums only.
#include <vector>

namespace surfdpa::dpa {

enum class Isa { baseline, avx2, avx512 };

// The widest instruction set this processor runs.
Isa best_isa();

// Every instruction set this processor runs, baseline first (for the exactness tests).
std::vector<Isa> supported_isas();

const char* isa_name(Isa isa);

}  // namespace surfdpa::dpa
