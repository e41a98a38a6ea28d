#pragma once
// The surface scan: reads the protein and the probe points, builds the reference modes once
// and writes the score of every probe point.
#include <cstdint>
#include <string>
#include <vector>

#include "common/status.hpp"
#include "enm/dpa_1th_perturb.hpp"
#include "enm/hessian_apoprotein.hpp"
#include "scan/deck.hpp"

namespace surfdpa {

// Reads the natom beads of the protein file into crd (x, y, z per bead) and chain (labels),
// and the nsurf points of the probe-point file into probecrd, each sized here. A file that cannot
// be opened or a value that is not a number sets the file's status code and returns false; an end
// of file inside a record throws IoError.
bool read_protein(Status& status, const std::string& name, std::int64_t natom,
                  std::vector<double>& crd, std::vector<char>& chain);
bool read_probes(Status& status, const std::string& name, std::int64_t nsurf,
                 std::vector<double>& probecrd);

// Scores the nsurf probe points against the reference modes (nmode modes) of the natom-bead
// protein, the eigensolver and the probe loop running as `compute` says (the output is the
// same for every instruction set and thread count). Sets status (0, or a negative code with
// its message); t_start and t_end get the CPU seconds at the start and, on success, at the end.
void gene_surfdpa(Status& status, const Deck& deck, std::int64_t natom, std::int64_t nsurf,
                  std::int64_t nmode, dpa::Compute compute, float& t_start, float& t_end);

// CPU time consumed by the process so far, user and system time together, in seconds.
float cpu_seconds();

}  // namespace surfdpa
