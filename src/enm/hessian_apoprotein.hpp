#pragma once
// The apoprotein's elastic network: its packed Hessian and its reference modes.
#include <cstdint>
#include <span>
#include <vector>

#include "common/status.hpp"
#include "dpa/dpa.hpp"
#include "enm/spring_rule.hpp"

namespace surfdpa {

// Builds the packed Hessian (order n = 3 * beads) of the network: a spring between every pair
// of beads within its class's cutoff, each diagonal block minus the sum of its block row.
// Fails with -5000 when two beads are closer than 0.3; the Hessian is then empty.
std::vector<double> build_apoprotein_hessian(Status& status, std::span<const double> crd,
                                             std::span<const char> chain,
                                             const ProteinSprings& springs);

// Builds the Hessian and diagonalises it into the reference modes (nmode lowest modes), then
// checks that exactly the six rigid-body eigenvalues lie below evcut: |ev0(6)| <= evcut <=
// ev0(7), or -1 (the modes are returned either way). Fewer than three beads fail
// with -1 before any diagonalisation.
dpa::ReferenceModes hessian_apoprotein(Status& status, std::span<const double> crd,
                                       std::span<const char> chain, const ProteinSprings& springs,
                                       double evcut, std::int64_t nmode, dpa::Compute compute);

}  // namespace surfdpa
