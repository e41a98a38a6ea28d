// surfdpa-prep check: the protein's spring network before a scan.
#include <iostream>
#include <memory>

#include "prep/check.hpp"
#include "prep/cli/options.hpp"

namespace surfdpa::prep {

namespace {

// Holds what CLI11 parsed; the Deck's spring constants, cutoffs and evcut are filled by
// add_network_options.
struct CheckCommand {
  std::string cacrd, structure;
  BeadOptions beads;
  Deck deck;

  // Exit status 1 when the scan would fail.
  void run() const {
    // Deck values are refused before any file is read.
    check_deck_values(deck);
    std::vector<Bead> network = read_cacrd(cacrd);
    // The structure is read only with --structure; its beads, picked by the structure options,
    // name the network's residues for the report.
    if (!structure.empty()) name_residues(network, read_beads(structure, beads).beads);
    const NetworkCheck result = check_network(network, deck);
    std::cout << check_report(result, deck);
    // The report is printed before the throw; the runs and too_close_to_call outlooks return
    // normally.
    if (result.outlook == Outlook::fails) throw CheckFailed();
  }
};

}  // namespace

void add_check_command(CLI::App& app) {
  auto command = std::make_shared<CheckCommand>();
  auto* cmd = app.add_subcommand(
      "check",
      "check the protein's spring network before a scan: pieces, weak beads, the "
      "lowest eigenvalues against evcut, and what the scan will do");
  cmd->add_option("CACRD", command->cacrd, "protein file")->required();
  cmd->add_option("--structure", command->structure,
                  "the structure the protein file came from, to name residues by their numbers");
  add_structure_options(cmd, command->beads);
  // false: this command takes no --nmode.
  add_network_options(cmd, command->deck, false);
  cmd->callback([command] { command->run(); });
}

}  // namespace surfdpa::prep
