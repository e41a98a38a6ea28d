// surfdpa-prep probes: the probe points of a protein file.
#include <memory>

#include "prep/cli/options.hpp"
#include "prep/output.hpp"

namespace surfdpa::prep {

namespace {

// The parsed options of the probes subcommand; CLI11 writes into these fields while parsing,
// before the callback calls run.
struct ProbesCommand {
  std::string cacrd, structure, output;
  BeadOptions beads;
  ProbeRule rule;

  void run() const {
    std::vector<Bead> network = read_cacrd(cacrd);
    std::vector<Point> atoms;
    // Only the atoms placement reads a structure; any other placement passes an empty atom list,
    // and --structure is then left unread.
    if (rule.placement == Placement::atoms) {
      if (structure.empty())
        throw PrepError("the atoms rule reads the structure's atoms: give --structure, or "
                        "--points calpha");
      const StructureBeads read = read_structure_beads(structure, beads);
      name_residues(network, read.selection.beads);
      atoms = protein_atoms(read);
    }
    write_output(probe_text(probe_points(network, atoms, rule)), output);
  }
};

}  // namespace

void add_probes_command(CLI::App& app) {
  // Shared ownership keeps the fields alive after this function returns, since the options bind to
  // them and the callback captures the pointer.
  auto command = std::make_shared<ProbesCommand>();
  auto* cmd = app.add_subcommand("probes", "write probe points on the protein surface");
  cmd->add_option("CACRD", command->cacrd, "protein file")->required();
  cmd->add_option("--structure", command->structure,
                  "the structure the protein file came from, whose atoms the atoms rule reads");
  add_structure_options(cmd, command->beads);
  add_probe_rule_options(cmd, command->rule);
  // Added here because add_probe_rule_options leaves out the contact cutoff; its default shows in
  // the help.
  cmd->add_option("--cutoff", command->rule.contact_cutoff, "contact cutoff, the scan's cutcl (A)")
      ->capture_default_str();
  add_output_option(cmd, command->output);
  cmd->callback([command] { command->run(); });
}

}  // namespace surfdpa::prep
