// surfdpa-prep deck: the input deck of a scan, checked before it is written.
#include <iostream>
#include <memory>

#include "prep/check.hpp"
#include "prep/cli/options.hpp"
#include "prep/output.hpp"

namespace surfdpa::prep {

namespace {

struct DeckCommand {
  Deck deck;
  std::string output;
  // Cleared by --no-check: the ! before the flag's name makes it store false.
  bool check = true;

  void run() const {
    check_deck_values(deck);
    if (check) {
      const std::vector<Bead> beads = read_cacrd(deck.cacrd);
      // Probe points are checked against the deck's own cutcl, so a point that could not be scored
      // throws before the deck is written.
      check_probe_contacts(beads, read_probes(deck.surfcrd), deck.probe.cutcl);
      // Only the verdict is printed, on standard error; unlike the check command, a failing
      // outlook does not stop the deck from being written.
      std::cerr << "surfdpa-prep: " << check_network(beads, deck).verdict << '\n';
    }
    // Written last, after every check has had its chance to throw.
    write_output(deck_text(deck), output);
  }
};

}  // namespace

void add_deck_command(CLI::App& app) {
  auto command = std::make_shared<DeckCommand>();
  auto* cmd = app.add_subcommand(
      "deck",
      "write the input deck of a scan, after checking its values, the probe points' "
      "contacts and the network");
  Deck& deck = command->deck;
  cmd->add_option("--cacrd", deck.cacrd, "protein file")->required();
  cmd->add_option("--surfcrd", deck.surfcrd, "probe-point file")->required();
  cmd->add_option("--score", deck.score, "score file to write")->required();
  // true adds --nmode, which the deck carries to the scan.
  add_network_options(cmd, deck, true);
  cmd->add_flag("!--no-check", command->check,
                "write the deck without reading the protein and probe files");
  add_output_option(cmd, command->output);
  cmd->callback([command] { command->run(); });
}

}  // namespace surfdpa::prep
