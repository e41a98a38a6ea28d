#include "prep/cif_writer.hpp"

#include <gemmi/cifdoc.hpp>
#include <gemmi/to_cif.hpp>

#include <sstream>

#include "prep/text.hpp"

namespace surfdpa::prep {

namespace cif = gemmi::cif;

std::string cif_value(const std::string& name) {
  return name.empty() ? "." : cif::quote(printable(name));
}

std::string atom_table_cif(const std::string& name, std::vector<std::string> values) {
  cif::Block block(name);
  cif::Loop& atoms = block.init_mmcif_loop(
      "_atom_site.", {"group_PDB", "id", "type_symbol", "label_atom_id", "label_alt_id",
                      "label_comp_id", "label_asym_id", "label_entity_id", "label_seq_id",
                      "pdbx_PDB_ins_code", "Cartn_x", "Cartn_y", "Cartn_z", "occupancy",
                      "B_iso_or_equiv", "auth_seq_id", "auth_asym_id", "pdbx_PDB_model_num"});
  atoms.values = std::move(values);
  // A '#' line closes the table, as in the PDB's own mmCIF files.
  block.items.emplace_back(cif::CommentArg{"#"});
  std::ostringstream text;
  cif::write_cif_block_to_stream(text, block, cif::Style::NoBlankLines);
  return text.str();
}

std::string with_cif_provenance(const std::string& text, const std::string& provenance) {
  cif::Block run;
  run.set_pair("_software.name", "surfdpa-prep");
  run.set_pair("_software.version", cif_value(SURFDPA_VERSION));
  // The parameters in a text field, on lines of their own: gemmi would put one line in quotes.
  run.set_pair("_surfdpa_run.parameters", ";" + printable(provenance) + "\n;");
  std::ostringstream items;
  for (const cif::Item& item : run.items)
    cif::write_out_item(items, item, cif::Style::NoBlankLines);
  const std::size_t block_line = text.find('\n') + 1;
  return text.substr(0, block_line) + items.str() + text.substr(block_line);
}

}  // namespace surfdpa::prep
