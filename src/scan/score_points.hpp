#pragma once
// The probe loop: the score of every probe point against the reference modes, the points shared
// out among threads and handed on in file order.
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <span>

#include "common/status.hpp"
#include "dpa/dpa.hpp"
#include "enm/dpa_1th_perturb.hpp"

namespace surfdpa {

// Takes probe point p (1-based, file order) and its score, once every point before it is taken.
using ScoredPoint = std::function<void(std::int64_t p, double score)>;

// Scores the probe points probecrd (x, y, z each) against the reference modes of the protein
// beads crd, the eigensolver and the loop running as `compute` says (the same scores for every
// instruction set and thread count), and hands each point to on_scored in file order. The
// KESSIAN's zero-matrix warnings go to `warnings`, each just before its point is handed on.
// The first failing point ends the loop as with one thread: its warnings and its status are
// given, the points before it handed on, none after it; then it returns false. A fatal stop
// (memory) is rethrown when its point's turn comes, and so is whatever on_scored throws.
bool score_points(Status& status, std::span<const double> crd, std::span<const double> probecrd,
                  const ProbeSprings& springs, const dpa::ReferenceModes& modes, double evcut,
                  dpa::Compute compute, std::ostream& warnings, const ScoredPoint& on_scored);

// The score as the score file holds it: rounded to the six decimals of its field (F12.6), NaN
// when it does not fit the field (written as asterisks).
double printed_score(double score);

}  // namespace surfdpa
