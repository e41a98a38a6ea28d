#pragma once
// The vector instruction sets the eigensolver's kernels are compiled for, and the choice of
// one for a run. Every kernel gives the same bits on every instruction set: the vectors run
// across independent sums only.
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace surfdpa::dpa {

enum class Isa { baseline, avx2, avx512 };

// Every instruction set this processor runs, baseline first, the widest last.
std::vector<Isa> supported_isas();

// The widest instruction set this processor runs.
Isa best_isa();

const char* isa_name(Isa isa);

// A forced instruction set that is unknown or that the processor does not run.
class IsaError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The instruction set a run uses: the one named by `setting` ("baseline", "avx2" or "avx512")
// when it names one, else (no setting, or an empty one) the widest of `supported`. Throws IsaError
// for an unknown name or one that is not supported.
Isa choose_isa(std::optional<std::string_view> setting, const std::vector<Isa>& supported);

// choose_isa with the environment variable SURFDPA_ISA and this processor's instruction sets.
Isa isa_from_environment();

// How the eigensolver runs: the kernels of one instruction set, on a number of threads (the
// back transformation shares its blocks of modes among them; every count gives the same bits).
struct Compute {
  Compute(Isa kernels, int thread_count = 1) : isa(kernels), threads(thread_count) {}
  Isa isa;
  int threads;
};

// A kernel variant compiled for AVX2 or AVX-512: the features that processor_runs tests.
#define SURFDPA_TARGET_AVX2 __attribute__((target("avx2")))
#define SURFDPA_TARGET_AVX512 __attribute__((target("avx512f,avx512vl,avx512dq")))

// The variant of a kernel compiled for the given instruction set.
template <typename Kernel>
Kernel* kernel_for(Isa isa, Kernel* avx512, Kernel* avx2, Kernel* baseline) {
  return isa == Isa::avx512 ? avx512 : isa == Isa::avx2 ? avx2 : baseline;
}

}  // namespace surfdpa::dpa
