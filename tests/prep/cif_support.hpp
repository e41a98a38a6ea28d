#pragma once
// mmCIF text for the tests that build small structures row by row.
#include <string>

namespace surfdpa::test {

// A data block and the head of its atom table. Rows give, in this order: group_PDB, id,
// type_symbol, label_atom_id, label_alt_id, label_comp_id, label_asym_id, label_entity_id,
// label_seq_id, Cartn_x, Cartn_y, Cartn_z, occupancy, B_iso_or_equiv, auth_seq_id,
// auth_asym_id, pdbx_PDB_model_num.
inline std::string atom_table_head(const std::string& block) {
  return "data_" + block +
         "\nloop_\n_atom_site.group_PDB\n_atom_site.id\n_atom_site.type_symbol\n"
         "_atom_site.label_atom_id\n_atom_site.label_alt_id\n_atom_site.label_comp_id\n"
         "_atom_site.label_asym_id\n_atom_site.label_entity_id\n_atom_site.label_seq_id\n"
         "_atom_site.Cartn_x\n_atom_site.Cartn_y\n_atom_site.Cartn_z\n_atom_site.occupancy\n"
         "_atom_site.B_iso_or_equiv\n_atom_site.auth_seq_id\n_atom_site.auth_asym_id\n"
         "_atom_site.pdbx_PDB_model_num\n";
}

}  // namespace surfdpa::test
