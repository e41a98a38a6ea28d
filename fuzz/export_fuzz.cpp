// surfdpa-prep's exports of a scored structure: for any structure the reader takes, the mmCIF
// file reads back with every atom and every name (control characters as '_'), and the PDB file,
// when written, keeps every record whole within 80 columns and reads back with every atom.
// Input: the output prefix's name, "\n@@\n", the structure file.
#include <gemmi/pdb.hpp>

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>

#include "fuzz_input.hpp"
#include "prep/error.hpp"
#include "prep/export.hpp"
#include "prep/structure.hpp"
#include "prep/text.hpp"

namespace {

std::vector<const gemmi::Atom*> atoms_of(const gemmi::Structure& st) {
  std::vector<const gemmi::Atom*> atoms;
  if (st.models.empty()) return atoms;
  for (const gemmi::Chain& chain : st.models[0].chains)
    for (const gemmi::Residue& res : chain.residues)
      for (const gemmi::Atom& atom : res.atoms) atoms.push_back(&atom);
  return atoms;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace surfdpa::prep;
  const auto parts = surfdpa::fuzz::parts_of(data, size, 2);
  const std::string name(parts[0]);
  StructureBeads read;
  try {
    read = read_structure_beads(surfdpa::fuzz::scratch_file("structure", parts[1]), {});
  } catch (const PrepError&) {
    return 0;
  }
  const std::vector<double> scores(read.selection.beads.size(), 1.5);
  const std::vector<const gemmi::Atom*> atoms = atoms_of(read.st);

  const std::string cif = scored_structure_cif(read, {}, scores, name);
  std::vector<std::string> notes;
  const gemmi::Structure back =
      read_structure(surfdpa::fuzz::scratch_file("back.cif", cif), notes);  // throws: a finding
  // Residues whose atoms lie apart in the file come back as one: compare the names as sets.
  std::vector<std::string> names, cif_names;
  for (const gemmi::Atom* atom : atoms) names.push_back(printable(atom->name));
  for (const gemmi::Atom* atom : atoms_of(back)) cif_names.push_back(atom->name);
  std::sort(names.begin(), names.end());
  std::sort(cif_names.begin(), cif_names.end());
  if (cif_names != names) __builtin_trap();

  const PdbText pdb = scored_structure_pdb(read, {}, scores);
  if (pdb.text.empty()) return 0;  // left out, with its reason
  std::istringstream lines(pdb.text);
  for (std::string line; std::getline(lines, line);)
    if (line.size() > 80 || !(line.rfind("ATOM  ", 0) == 0 || line.rfind("HETATM", 0) == 0 ||
                              line == "END"))
      __builtin_trap();
  if (atoms_of(gemmi::read_pdb_string(pdb.text, "exported")).size() != atoms.size())
    __builtin_trap();
  return 0;
}
