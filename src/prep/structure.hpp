#pragma once
// A structure file read once, with the residues that become beads (gemmi types; only the tool's
// sources use it).
#include <gemmi/model.hpp>

#include <string>
#include <vector>

#include "prep/beads.hpp"

namespace surfdpa::prep {

struct SelectedResidue {
  gemmi::Chain* chain;
  gemmi::Residue* residue;
  const gemmi::Atom* ca;   // the alpha carbon, of the first alternate location
  std::string chain_name;  // the chain as named in the file, or its segment when unnamed
};

// Reads a PDB or mmCIF file, gzipped or not ("-": standard input). Refuses an empty, damaged
// or cut gzip file and an unreadable structure; `notes` receives a warning when a PDB file ends
// inside a record. Every residue gets its entity type (polymer, ligand, water).
gemmi::Structure read_structure(const std::string& path, std::vector<std::string>& notes);

// The name of a residue's chain: the chain's own, or for a chain without a name (files from
// molecular-dynamics setup tools) the residue's segment.
std::string chain_name_of(const gemmi::Chain& chain, const gemmi::Residue& res);

// A structure with the residues that become beads and the beads themselves.
struct StructureBeads {
  gemmi::Structure st;
  std::vector<SelectedResidue> residues;
  BeadSelection selection;
};

StructureBeads read_structure_beads(const std::string& path, const BeadOptions& options);

// The heavy atoms (hydrogens left out, every alternate location kept) of the residues that
// became beads: the protein that probe points must not clash with.
std::vector<std::array<double, 3>> protein_atoms(const StructureBeads& structure);

// Whether the residues that became beads hold side chains (so the atoms rule can place probe
// points), or mostly their C-alphas alone.
bool has_side_chains(const StructureBeads& structure);

}  // namespace surfdpa::prep
