#pragma once
// Scores back onto the structure: probe pseudo-atoms, per-residue B-factors and a profile plot.
#include <string>
#include <vector>

#include "prep/cif_writer.hpp"
#include "prep/probes.hpp"

namespace surfdpa::prep {

struct ProbeScore {
  Point xyz;
  double score;
};

// Pairs the probe-point file with the score file: same number of lines, serial numbers 1, 2, …
// in order, coordinates equal to the probe's to three decimals.
std::vector<ProbeScore> read_scores(const std::string& probes_path, const std::string& scores_path);

// A PDB file's text, or, when what it should hold does not fit PDB's columns (coordinates,
// names, numbers), nothing and the reason: the mmCIF file then holds it all.
struct PdbText {
  std::string text;
  std::string unfit;
};

// The first number that hybrid36 cannot write in `width` columns.
long hybrid36_limit(int width);

// A number in a PDB field of `width` columns: decimal while it fits, then hybrid-36 (A000...,
// then a000...), so that every atom and residue stays distinct when read back.
std::string hybrid36(long value, int width);

// The probe points as HETATM pseudo-atoms (residue PRB, chain P, one residue per point), the
// score in the B-factor column with occupancy 1; a -9999.0 mark gets occupancy 0 and B-factor 0.
PdbText probes_pdb(const std::vector<ProbeScore>& scores);

// The same as an mmCIF file (data block NAME_probes), numbers without limits.
std::string probes_cif(const std::vector<ProbeScore>& scores, const std::string& name);

// The residue score: the largest score among the probes within `radius` of the residue's
// C-alpha, marks left out; NaN for a residue without such a probe.
std::vector<double> residue_scores(const std::vector<Bead>& beads,
                                   const std::vector<ProbeScore>& scores, double radius);

struct StructureBeads;

// The chosen model of the structure, every atom carrying its residue's score as B-factor (0
// where no probe is near); per_bead holds one score per bead of the structure. In PDB format
// the chains carry the protein file's labels (others get unused ones; no text when the labels
// run out) and numbers go hybrid-36; in mmCIF chains keep their full names.
PdbText scored_structure_pdb(const StructureBeads& structure, const BeadOptions& options,
                             const std::vector<double>& per_bead);
std::string scored_structure_cif(const StructureBeads& structure, const BeadOptions& options,
                                 const std::vector<double>& per_bead, const std::string& name);

struct Site;

// The structure's hetero groups (not water, not beads) within `reach` of a point of each site,
// as "HEM A/142", into the sites' `ligands`.
inline constexpr double ligand_reach = 4.0;
void name_site_ligands(std::vector<Site>& sites, const std::vector<ProbeScore>& scores,
                       const StructureBeads& structure, const BeadOptions& options);

// The run's version and parameters in a file's own comment form: REMARK lines of a PDB file
// (at most 80 columns), the first line of a table; in mmCIF, items of the data block
// (with_cif_provenance).
std::string pdb_remarks(const std::string& provenance);
std::string table_comment(const std::string& provenance);

}  // namespace surfdpa::prep
