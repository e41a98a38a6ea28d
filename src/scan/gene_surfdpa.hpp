#pragma once
// The surface scan: reads the protein and the probe points, builds the reference modes once
// and writes the score of every probe point.
#include <cstdint>
#include <string>
#include <vector>

#include "common/status.hpp"
#include "enm/dpa_1th_perturb.hpp"
#include "enm/hessian_apoprotein.hpp"

namespace surfdpa {

// The run parameters of the input deck.
struct Deck {
  std::string cacrd;    // protein beads: x y z residue-name chain-label per record
  std::string surfcrd;  // probe points: x y z per record
  std::string score;    // the score file written
  ProteinSprings protein{};
  ProbeSprings probe{};
  std::int32_t nmode = 0;
  double spare = 0;  // read and used nowhere
  double evcut = 0;
};

// A file name of the deck: 100 characters, opened without its trailing blanks.
std::string file_name(const std::string& field);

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
