#pragma once
// The vector instruction sets the eigensolver's kernels are compiled for, and the choice of
// one for a run. Every kernel gives the same bits on every instruction set: the vectors run
// across independent sums only.
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace surfdpa::dpa {

// The instruction sets, one line each, baseline first and the widest last:
//   X(name, target, runs, lanes, mode_vectors)
// - name: as SURFDPA_ISA names it;
// - target: the attribute its kernels are compiled with (empty: the compiler's default);
// - runs: whether this processor runs them;
// - lanes: the doubles of one vector of its kernels, 4 where eight lanes would not fit the
//   registers: the reduction's tiles are lanes x lanes, the Sturm counts run eight points in
//   8 / lanes vectors;
// - mode_vectors: the vectors of lanes modes that the back transformation takes at once, as
//   many as the registers hold with their sums and temporaries.
// Measured on order 2,190, one thread: on AVX2, tiles of 4x4 take 0.62 s against 1.24 s for
// 8x8 (a tile of eight vectors of eight lanes, two registers each, and its sums do not fit
// AVX2's 16 registers), the Sturm counts 0.3 s in two vectors of four against 1.9 s in one of
// eight, the back transformation of all modes 0.8 s in four vectors of four against 6.2 s in
// one of eight; the baseline's reduction is faster with 8x8 tiles (1.05 s against 1.19 s).
// The kernels' tables are generated from this list: an instruction set added here is
// compiled, dispatched and offered to SURFDPA_ISA everywhere.
#define SURFDPA_ISAS(X)                                                          \
  X(baseline, , true, 8, 1)                                                      \
  X(avx2, __attribute__((target("avx2"))), __builtin_cpu_supports("avx2"), 4, 4) \
  X(avx512, __attribute__((target("avx512f,avx512vl,avx512dq"))),                \
    __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&   \
        __builtin_cpu_supports("avx512dq"),                                      \
    8, 4)

#define SURFDPA_ISA_ENUMERATOR(name, target, runs, lanes, mode_vectors) name,
enum class Isa { SURFDPA_ISAS(SURFDPA_ISA_ENUMERATOR) };
#undef SURFDPA_ISA_ENUMERATOR

#define SURFDPA_ISA_ONE(name, target, runs, lanes, mode_vectors) +1
inline constexpr std::size_t isa_count = 0 SURFDPA_ISAS(SURFDPA_ISA_ONE);
#undef SURFDPA_ISA_ONE

// The position of an instruction set's kernel in a table generated from SURFDPA_ISAS.
constexpr std::size_t table_index(Isa isa) { return static_cast<std::size_t>(isa); }

// Every instruction set this processor runs, baseline first, the widest last.
std::vector<Isa> supported_isas();

const char* isa_name(Isa isa);

// The instruction set of that name, if there is one.
std::optional<Isa> isa_named(std::string_view name);

// A forced instruction set that is unknown or that the processor does not run.
class IsaError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The instruction set a run uses: the one named by `setting` (a name of SURFDPA_ISAS) when
// it names one, else (no setting, or an empty one) the widest of `supported`. Throws IsaError
// for an unknown name or one that is not supported.
Isa choose_isa(std::optional<std::string_view> setting, const std::vector<Isa>& supported);

// choose_isa with the environment variable SURFDPA_ISA and this processor's instruction sets.
Isa isa_from_environment();

// How the eigensolver runs: the kernels of one instruction set, on a number of threads. The
// threads share the reduction's sweeps of large trailing blocks, and run the bisection, the
// inverse iteration and the back transformation's blocks of modes side by side; every count
// gives the same bits.
struct Compute {
  Compute(Isa kernels, int thread_count = 1) : isa(kernels), threads(thread_count) {}
  Isa isa;
  int threads;
};

}  // namespace surfdpa::dpa
