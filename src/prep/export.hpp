#pragma once
// Scores back onto the structure: probe pseudo-atoms, per-residue B-factors and a profile plot.
#include <string>
#include <vector>

#include "prep/probes.hpp"

namespace surfdpa::prep {

struct ProbeScore {
  Point xyz;
  double score;
};

// Pairs the probe-point file with the score file: same number of lines, serial numbers 1, 2, …
// in order, coordinates equal to the probe's to three decimals.
std::vector<ProbeScore> read_scores(const std::string& probes_path, const std::string& scores_path);

// The probe points as HETATM pseudo-atoms (residue PRB, chain P), the score in the B-factor
// column with occupancy 1; a -9999.0 mark gets occupancy 0 and B-factor 0.
std::string probes_pdb(const std::vector<ProbeScore>& scores);

// The residue score: the largest score among the probes within `radius` of the residue's
// C-alpha, marks left out; 0 for a residue without such a probe.
std::vector<double> residue_scores(const std::vector<Bead>& beads,
                                   const std::vector<ProbeScore>& scores, double radius);

struct StructureBeads;

// The chosen model of the structure, every atom carrying its residue's score as B-factor (PDB
// format); per_bead holds one score per bead of the structure.
std::string scored_structure_pdb(StructureBeads& structure, const BeadOptions& options,
                                 const std::vector<double>& per_bead);

// An SVG plot of the residue score along the sequence, one panel per chain.
std::string profile_svg(const std::vector<Bead>& beads, const std::vector<double>& per_bead);

}  // namespace surfdpa::prep
