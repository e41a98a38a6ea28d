#pragma once
// The residues of a structure that become beads (gemmi types; only the tool's sources use it).
#include <gemmi/model.hpp>

#include <map>
#include <string>
#include <vector>

#include "prep/beads.hpp"

namespace surfdpa::prep {

struct SelectedResidue {
  gemmi::Chain* chain;
  gemmi::Residue* residue;
  const gemmi::Atom* ca;  // of the first alternate location
  char label;             // the chain's one-character label
};

gemmi::Structure read_structure(const std::string& path);

// The amino-acid residues with a C-alpha, in file order, of the chosen model and chains.
std::vector<SelectedResidue> select_residues(gemmi::Structure& st, const std::string& path,
                                             const BeadOptions& options,
                                             std::map<std::string, char>& renamed);

}  // namespace surfdpa::prep
