#pragma once
// The first-order perturbation score of one probe.
#include <cstdint>
#include <iostream>
#include <span>
#include <vector>

#include "common/status.hpp"
#include "dpa/dpa.hpp"

namespace surfdpa {

// Spring constants and cutoffs of the springs a probe adds.
struct ProbeSprings {
  double cutcl;  // protein-probe cutoff
  double cutll;  // probe-probe cutoff
  double kcl;    // protein-probe spring constant
  double kll;    // probe-probe spring constant
};

// The first-order perturbed eigenvalues lambda'_k = lambda_k + v_k' dH v_k of the reference
// modes k = 7..nmode (entry k-1 of nmode entries; the first six are 0), or nothing with the
// status set to -5100, -9 or -2000.
std::vector<double> first_order_eigenvalues(Status& status, std::span<const double> crd,
                                            std::span<const double> ligcrd,
                                            const ProbeSprings& springs,
                                            const dpa::ReferenceModes& modes, dpa::Isa isa);

// Joins the probe (beads ligcrd, x y z each) to the protein beads crd, eliminates the probe's
// coordinates and scores the shift of the reference eigenvalues:
// score = sum over modes 7..nmode of ln(lambda'_k / lambda_k), lambda'_k the first-order
// perturbed eigenvalue, or -9999.0 when some lambda'_k falls below evcut. The probe block
// KESSIAN is diagonalised with the kernels of isa; its zero-matrix warning goes to warnings.
// Fails with -5100 (a bead pair closer than 1), -9 (the probe block KESSIAN singular or not
// positive) or -2000 (more than 200 protein beads in contact).
void dpa_1th_perturb(Status& status, std::span<const double> crd, std::span<const double> ligcrd,
                     const ProbeSprings& springs, const dpa::ReferenceModes& modes, double evcut,
                     dpa::Isa isa, double& score, std::ostream& warnings = std::cout);

}  // namespace surfdpa
