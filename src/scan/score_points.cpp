#include "scan/score_points.hpp"

#include <algorithm>
#include <charconv>
#include <exception>
#include <limits>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "common/fixed_format.hpp"
#include "common/threads.hpp"

namespace surfdpa {

namespace {

// One probe point's outcome, computed ahead of its turn to be handed on.
struct PointOutcome {
  Status status;
  double score = 0;
  std::string warnings;     // what the eigensolver said about the point's KESSIAN
  std::exception_ptr stop;  // a fatal stop (memory), raised when the point's turn comes
};

// Probe points are scored in rounds: the points of a round are shared out among the threads,
// then handed on in file order. The first failing point ends the scan as with one thread: its
// warnings and status are reported, the points before it stay handed on, the points after it
// that were computed ahead are dropped.
constexpr std::int64_t points_per_thread_and_round = 16;

}  // namespace

bool score_points(Status& status, std::span<const double> crd, std::span<const double> probecrd,
                  const ProbeSprings& springs, const dpa::ReferenceModes& modes, double evcut,
                  dpa::Compute compute, std::ostream& warnings, const ScoredPoint& on_scored) {
  const std::int64_t nsurf = static_cast<std::int64_t>(probecrd.size()) / 3;
  const std::int64_t round = points_per_thread_and_round * compute.threads;
  std::vector<PointOutcome> outcomes(static_cast<std::size_t>(round));
  for (std::int64_t first = 1; first <= nsurf; first += round) {
    const std::int64_t count = std::min(round, nsurf - first + 1);
    const auto score_point = [&](std::int64_t i) {
      PointOutcome& o = outcomes[static_cast<std::size_t>(i)];
      o = PointOutcome{};
      std::ostringstream said;
      const std::span<const double> ligcrd = probecrd.subspan(3 * (first + i - 1), 3);
      try {
        dpa_1th_perturb(o.status, crd, ligcrd, springs, modes, evcut, compute.isa, o.score, said);
      } catch (...) {
        o.stop = std::current_exception();
      }
      o.warnings = said.str();
    };
    run_in_threads(static_cast<int>(std::min<std::int64_t>(compute.threads, count)), [&](int t) {
      for (std::int64_t i = t; i < count; i += compute.threads) score_point(i);
    });
    for (std::int64_t i = 0; i < count; ++i) {
      const PointOutcome& o = outcomes[static_cast<std::size_t>(i)];
      warnings << o.warnings;
      if (o.stop) std::rethrow_exception(o.stop);
      if (o.status.failed()) {
        status = o.status;
        return false;
      }
      on_scored(first + i, o.score);
    }
  }
  return true;
}

double printed_score(double score) {
  const std::string field = real_field(score, 12, 6);
  const std::size_t start = field.find_first_not_of(' ');
  double value = std::numeric_limits<double>::quiet_NaN();
  std::from_chars(field.data() + start, field.data() + field.size(), value);
  return value;
}

}  // namespace surfdpa
