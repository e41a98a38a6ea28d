// surfdpa-prep cacrd: the protein file of a structure.
#include <memory>

#include "prep/cli/options.hpp"
#include "prep/output.hpp"

namespace surfdpa::prep {

namespace {

struct CacrdCommand {
  std::string structure, output;
  BeadOptions beads;

  void run() const {
    // Notes go to standard error through write_notes, so they stay out of the protein file even
    // when it is written to standard output.
    const StructureBeads read = read_structure_beads(structure, beads);
    write_notes(read.selection.notes);
    write_output(cacrd_text(read.selection.beads), output);
  }
};

}  // namespace

void add_cacrd_command(CLI::App& app) {
  // The callback keeps a copy of this shared pointer, so the fields the options write into outlive
  // this function.
  auto command = std::make_shared<CacrdCommand>();
  auto* cmd = app.add_subcommand("cacrd", "write the protein file: one C-alpha bead per amino acid");
  cmd->add_option("STRUCTURE", command->structure, "PDB or mmCIF file, optionally gzipped")
      ->required();
  add_structure_options(cmd, command->beads);
  add_output_option(cmd, command->output);
  cmd->callback([command] { command->run(); });
}

}  // namespace surfdpa::prep
