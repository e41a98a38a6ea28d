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

// The variant of a kernel compiled for the given instruction set.
template <typename Kernel>
Kernel* kernel_for(Isa isa, Kernel* avx512, Kernel* avx2, Kernel* baseline) {
  return isa == Isa::avx512 ? avx512 : isa == Isa::avx2 ? avx2 : baseline;
}

}  // namespace surfdpa::dpa
