/*
 * Diagonalizes a packed symmetric matrix with PackedEigensolver, sizing ev to n and vec to
 * n*nmode, and asks for the lowest nmode modes (nskip 0).
 */
#include "dpa/diagq.hpp"
#include "dpa/dpa.hpp"
#include "dpa/fatal_stop.hpp"

namespace surfdpa::dpa {

void diagonalize(Compute compute, std::int64_t n, std::int64_t nmode, std::vector<double>& apack,
                 std::vector<double>& ev, std::vector<double>& vec, std::ostream& warnings) {
  PackedEigensolver solver(n, compute, warnings);
  ev = {};
  ev = allocate_or_stop(n, "CAN NOT ALLOCATE MEMORY FOR EV(N) IN DIAG");
  vec = {};
  vec = allocate_or_stop(n * nmode, "CAN NOT ALLOCATE MEMORY FOR VEC(N*NMODE) IN DIAG");
  solver.compute(nmode, 0, apack, ev, vec);
}

ReferenceModes reference_modes(Compute compute, std::int64_t n, std::int64_t nmode,
                               std::vector<double>& hessian) {
  ReferenceModes modes{n, nmode, {}, {}};
  // The hessian is overwritten, since the solver scales and reduces it in place.
  diagonalize(compute, n, nmode, hessian, modes.ev0, modes.vec0);
  return modes;
}

}  // namespace surfdpa::dpa
