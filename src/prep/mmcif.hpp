#pragma once
// mmCIF files made structures as gemmi makes them, with the atom table read in one pass (only
// the tool's sources use it).
#include <gemmi/model.hpp>

#include <string>
#include <vector>

namespace surfdpa::prep {

// How the rows of the atom table become models, chains, residues and atoms.
enum class AtomTableReading {
  // Each row's residue found through an index of its chain's residues: time linear in the rows.
  one_pass,
  // gemmi's own loop, which looks every new residue up among all residues of its chain before
  // it: time grows with the square of a chain's residues (a chain of a million waters takes
  // hours). Kept to check the one pass against.
  gemmi,
};

// The structure of an mmCIF text, as gemmi::make_structure_from_doc makes it from the parsed
// document. An atom table without a column that gemmi's reader needs is refused in one line
// that names the file as `shown`; `source` names it in the parser's messages. A table without
// author residue numbers (as PyMOL writes) is numbered by label_seq_id, which `notes` is told.
// The text is released once parsed.
gemmi::Structure read_mmcif(std::string& text, const std::string& source, const std::string& shown,
                            AtomTableReading reading = AtomTableReading::one_pass,
                            std::vector<std::string>* notes = nullptr);

}  // namespace surfdpa::prep
