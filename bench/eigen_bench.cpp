// Google Benchmark cases for the eigensolver's steps and one probe point, on the Hessians of
// the shipped proteins.
#include <benchmark/benchmark.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "dpa/diagq.hpp"
#include "dpa/dpa.hpp"
#include "dpa/householder.hpp"
#include "dpa/sturm.hpp"
#include "dpa/tridiagonal.hpp"
#include "enm/dpa_1th_perturb.hpp"
#include "enm/hessian_apoprotein.hpp"
#include "protein_support.hpp"

namespace {

using namespace surfdpa;

using test::Protein;

// The proteins by index. Each case reads state.range(0) as an index here, so the argument lists
// below use only 0, 1 or 2, and isas uses only the first two.
const char* const names[] = {"1ubi", "3hsy", "3p3w"};

Protein load(const std::string& name) { return test::load_protein(name); }

// The spring constants of every Hessian built here. BM_ReferenceModes and BM_ProbePoint build
// their modes from these same values.
constexpr ProteinSprings springs{10.0, 1.0, 1.0, 10.0, 1.0};

// The instruction set a run takes when SURFDPA_ISA does not name one.
dpa::Isa default_isa() { return dpa::choose_isa(std::nullopt, dpa::supported_isas()); }

// The packed Hessian scaled to unit Frobenius norm, as the reduction receives it: the elements
// off the diagonal stand for two of the full matrix, the diagonal ones for one.
std::vector<double> scaled_hessian(const Protein& p) {
  Status status;
  std::vector<double> h = build_apoprotein_hessian(status, p.crd, p.chain, springs);
  const auto n = static_cast<std::int64_t>(p.crd.size());
  double s = 0;
  for (std::int64_t i = 1; i <= n; ++i)
    for (std::int64_t j = i; j <= n; ++j) {
      const double x = h[dpa::packed_index(n, i, j)];
      // This is the squared Frobenius norm of the full symmetric matrix, built from its packed
      // upper triangle. Example: n = 2 with stored h11 = 1, h12 = 2, h22 = 3 gives s = 1 + 2·4 + 9
      // = 18.
      s += (j == i ? 1 : 2) * x * x;
    }
  // Dividing every stored element by sqrt(s) gives the full matrix norm 1. Its eigenvalues then
  // all lie in [-1, 1], which is the range the Sturm shifts below probe.
  for (double& x : h) x /= std::sqrt(s);
  return h;
}

// The reduced form of a protein's Hessian: the tridiagonal matrix and the reflections.
struct Tridiagonal {
  std::int64_t n;
  // After reduced(), apack holds what reduce_to_tridiagonal leaves in the packed matrix, and
  // BM_BackTransform reads it from there. d and e hold the tridiagonal matrix, and e2 holds each e
  // squared, in the same order.
  std::vector<double> apack, d, e, e2;
  dpa::TridiagonalForm form() const { return {d, e, e2}; }
};

Tridiagonal reduced(const Protein& p) {
  // apack starts as the scaled Hessian. d and e are sized below, and e2 is filled only after the
  // reduction.
  Tridiagonal t{static_cast<std::int64_t>(p.crd.size()), scaled_hessian(p), {}, {}, {}};
  t.d.resize(t.n);
  t.e.resize(t.n);
  std::vector<double> w(t.n), q(t.n), r(t.n);
  // w, q and r are scratch of order n for this call only.
  dpa::reduce_to_tridiagonal(default_isa(), t.n, t.apack, t.d, t.e, w, q, r);
  for (const double x : t.e) t.e2.push_back(x * x);
  return t;
}

// The work arrays of inverse iteration for order n.
struct IterationArrays {
  // Five zeroed vectors of length n. work() hands them out in this order, so every solver built
  // from one IterationArrays shares the same storage.
  explicit IterationArrays(std::int64_t n) : arrays(5, std::vector<double>(n)) {}
  dpa::InverseIterationWork work() {
    return {arrays[0], arrays[1], arrays[2], arrays[3], arrays[4]};
  }
  std::vector<std::vector<double>> arrays;
};

// Arguments: protein index, instruction set as an integer, and thread count, as isas lists them.
void BM_Reduction(benchmark::State& state) {
  const Protein p = load(names[state.range(0)]);
  const std::vector<double> h = scaled_hessian(p);
  const auto isa = static_cast<dpa::Isa>(state.range(1));
  const int threads = static_cast<int>(state.range(2));
  const std::int64_t n = static_cast<std::int64_t>(p.crd.size());
  std::vector<double> d(n), e(n), w(n), q(n), r(n);
  for (auto _ : state) {
    // The copy is made with timing paused because the reduction overwrites its matrix. Each timed
    // call therefore starts from the same unreduced Hessian.
    state.PauseTiming();
    std::vector<double> a = h;
    state.ResumeTiming();
    // d, e, w, q and r are reused across iterations and overwritten by each call.
    dpa::reduce_to_tridiagonal({isa, threads}, n, a, d, e, w, q, r);
    benchmark::DoNotOptimize(a.data());
  }
  state.SetLabel(std::string(names[state.range(0)]) + " " + dpa::isa_name(isa) + ", " +
                 std::to_string(threads) + (threads == 1 ? " thread" : " threads"));
}

void BM_SturmCounts(benchmark::State& state) {
  const Tridiagonal t = reduced(load(names[state.range(0)]));
  // Eight shifts: three at or below zero and five small positive ones. With range(1) == 8 they go
  // to sturm_counts in one call; otherwise they go to sturm_count one by one.
  double x[8] = {-0.1, -0.05, 0.0, 0.01, 0.02, 0.05, 0.1, 0.2};
  std::int64_t cnt[8];
  for (auto _ : state) {
    if (state.range(1) == 8) {
      dpa::sturm_counts(default_isa(), t.n, t.d.data(), t.e2.data(), x, cnt);
    } else {
      for (int c = 0; c < 8; ++c) cnt[c] = dpa::sturm_count(t.n, t.d.data(), t.e2.data(), x[c]);
    }
    benchmark::DoNotOptimize(cnt);
  }
  state.SetLabel(std::string(names[state.range(0)]) +
                 (state.range(1) == 8 ? " 8 lanes" : " one at a time"));
}

void BM_Bisection(benchmark::State& state) {
  const Tridiagonal t = reduced(load(names[state.range(0)]));
  // An argument of 0 means all n eigenvalues; otherwise it is the count itself, 106 in the
  // registered cases.
  const std::int64_t m = state.range(1) == 0 ? t.n : state.range(1);
  std::vector<double> ev(t.n);
  IterationArrays arrays(t.n);
  // The solver is built once, outside the timed loop, and bisect runs repeatedly on the same const
  // solver.
  const dpa::TridiagonalSolver solver(t.n, t.form(), arrays.work());
  for (auto _ : state) {
    solver.bisect(default_isa(), m, ev);
    benchmark::DoNotOptimize(ev.data());
  }
  state.SetLabel(std::string(names[state.range(0)]) + " " + std::to_string(m) + " eigenvalues");
}

void BM_InverseIteration(benchmark::State& state) {
  const Tridiagonal t = reduced(load(names[state.range(0)]));
  const std::int64_t nmode = state.range(1) == 0 ? t.n : state.range(1);
  // vec holds nmode vectors of length n, n·nmode values in all.
  std::vector<double> ev(t.n), vec(static_cast<std::size_t>(t.n * nmode));
  IterationArrays arrays(t.n);
  // The eigenvalues are found once, untimed, by a temporary solver that writes into the same work
  // arrays the timed solvers use.
  dpa::TridiagonalSolver(t.n, t.form(), arrays.work()).bisect(default_isa(), nmode, ev);
  for (auto _ : state) {
    // A solver of its own each time: the start vectors and chains begin anew.
    dpa::TridiagonalSolver solver(t.n, t.form(), arrays.work());
    solver.inverse_iteration(1, nmode, ev, vec);
    benchmark::DoNotOptimize(vec.data());
  }
  state.SetLabel(std::string(names[state.range(0)]) + " " + std::to_string(nmode) + " modes");
}

void BM_BackTransform(benchmark::State& state) {
  const Tridiagonal t = reduced(load(names[state.range(0)]));
  const std::int64_t nmode = state.range(1) == 0 ? t.n : state.range(1);
  // modes start as all ones, but back_transform rewrites them in place. Every iteration after the
  // first therefore transforms the previous output.
  std::vector<double> modes(static_cast<std::size_t>(t.n * nmode), 1.0);
  for (auto _ : state) {
    dpa::back_transform(default_isa(), t.n, nmode, t.apack, modes);
    benchmark::DoNotOptimize(modes.data());
  }
  state.SetLabel(std::string(names[state.range(0)]) + " " + std::to_string(nmode) + " modes");
}

// This times the whole path: building the Hessian and computing nmode modes with tolerance 1e-5 on
// each iteration.
void BM_ReferenceModes(benchmark::State& state) {
  const Protein p = load(names[state.range(0)]);
  const std::int64_t nmode =
      state.range(1) == 0 ? static_cast<std::int64_t>(p.crd.size()) : state.range(1);
  for (auto _ : state) {
    Status status;
    benchmark::DoNotOptimize(
        hessian_apoprotein(status, p.crd, p.chain, springs, 1e-5, nmode, default_isa()));
  }
  state.SetLabel(std::string(names[state.range(0)]) + " " + std::to_string(nmode) + " modes");
}

void BM_ProbePoint(benchmark::State& state) {
  const Protein p = load(names[state.range(0)]);
  // probes is a flat list of x, y, z triplets, so point p starts at element 3p.
  const std::vector<double> probes =
      test::read_points_file(test::data_file(names[state.range(0)], ".surfcrd"));
  const std::int64_t nmode =
      state.range(1) == 0 ? static_cast<std::int64_t>(p.crd.size()) : state.range(1);
  Status status;
  // The reference modes are computed once, untimed, and each iteration scores a single probe point
  // against them.
  const dpa::ReferenceModes modes =
      hessian_apoprotein(status, p.crd, p.chain, springs, 1e-5, nmode, default_isa());
  std::size_t point = 0;
  for (auto _ : state) {
    double score = 0;
    dpa_1th_perturb(status, p.crd, std::span<const double>(probes).subspan(3 * point, 3),
                    ProbeSprings{8.0, 8.0, 1.0, 1.0}, modes, 1e-5, default_isa(), score);
    benchmark::DoNotOptimize(score);
    // This cycles through the probe points. With 5 points (15 values) the order is 0, 1, 2, 3, 4,
    // 0, and so on.
    point = (point + 1) % (probes.size() / 3);
  }
  state.SetLabel(std::string(names[state.range(0)]) + " " + std::to_string(nmode) + " modes");
}

// The reduction of each protein on each instruction set, on one thread and on two.
void isas(benchmark::internal::Benchmark* b) {
  // Only proteins 0 and 1 are used, with every supported instruction set and 1 or 2 threads. Three
  // instruction sets, for example, give 2·3·2 = 12 runs.
  for (int protein = 0; protein < 2; ++protein)
    for (const dpa::Isa isa : dpa::supported_isas())
      for (const int threads : {1, 2}) b->Args({protein, static_cast<int>(isa), threads});
}

}  // namespace

// Timed by wall clock, since the two-thread runs do work outside the calling thread.
BENCHMARK(BM_Reduction)->Apply(isas)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SturmCounts)
    ->Args({1, 1})
    ->Args({1, 8})
    ->Args({2, 1})
    ->Args({2, 8})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Bisection)->Args({1, 106})->Args({1, 0})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InverseIteration)->Args({1, 106})->Args({1, 0})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BackTransform)
    ->Args({0, 0})
    ->Args({1, 106})
    ->Args({1, 0})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceModes)->Args({0, 0})->Args({1, 106})->Unit(benchmark::kMillisecond);
// The probe cases are timed in microseconds because each iteration scores a single point.
BENCHMARK(BM_ProbePoint)->Args({0, 0})->Args({1, 106})->Args({1, 0})->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
