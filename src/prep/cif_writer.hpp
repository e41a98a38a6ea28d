#pragma once
// mmCIF text of the exports, made a gemmi cif document and written by gemmi's writer. A file of
// its own with C++17 headers alone: Clang takes gemmi 0.5.7's cif document in C++17 only.
#include <string>
#include <vector>

namespace surfdpa::prep {

// A name as a CIF value that reads back as written: control characters made '_' (a value
// cannot span lines in a row), then quoted as gemmi quotes; "." when empty.
std::string cif_value(const std::string& name);

// An mmCIF file of one data block, named `name` (letters, digits and . _ + - only), holding the
// atom table: `values` are CIF values, row after row, for the columns that gemmi, PyMOL and
// ChimeraX read: group_PDB, id, type_symbol, label_atom_id, label_alt_id, label_comp_id,
// label_asym_id, label_entity_id, label_seq_id, pdbx_PDB_ins_code, Cartn_x, Cartn_y, Cartn_z,
// occupancy, B_iso_or_equiv, auth_seq_id, auth_asym_id, pdbx_PDB_model_num.
std::string atom_table_cif(const std::string& name, std::vector<std::string> values);

// The mmCIF file with the run's version and parameters as the first items of its data block.
std::string with_cif_provenance(const std::string& cif, const std::string& provenance);

}  // namespace surfdpa::prep
