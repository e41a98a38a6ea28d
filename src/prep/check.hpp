#pragma once
// The network check before a scan: does the protein's spring network hold together with the
// deck's constants and cutoffs, and will the scan's zero-mode test pass?
#include <string>
#include <vector>

#include "prep/beads.hpp"
#include "scan/deck.hpp"
#include "prep/probes.hpp"

namespace surfdpa::prep {

enum class Outlook { runs, fails, too_close_to_call };

struct NetworkCheck {
  std::size_t beads = 0;
  std::size_t springs = 0;
  std::vector<std::vector<std::size_t>> pieces;  // connected pieces, largest first (bead indices)
  std::vector<std::string> piece_gaps;           // per piece after the first: its closest approach
  double widest_gap = 0;                         // the largest of those closest approaches (A)
  bool gaps_between_chains = true;               // every closest approach joins two chains
  std::vector<std::size_t> weak_beads;           // beads with fewer than three springs
  std::string weak_ranges;                       // the same beads as residue ranges
  std::vector<double> lowest;                    // the lowest eigenvalues of the Hessian, ascending
  std::vector<std::string> soft_modes;           // modes 7.. below or near evcut: where each lives
  std::vector<std::string> soft_ranges;          // the residues those modes live on, as ranges
  std::vector<std::size_t> loose_beads;  // to leave out first, sorted: beads that soft modes
                                         // live on, weak beads, beads apart from the largest
                                         // piece; none when they are more than a fifth
  Outlook outlook = Outlook::runs;
  std::string verdict;  // one line: what the scan will do and what to change
};

// Checks the network of `beads` (their residue field names them, "A/MET 1") with the deck's
// spring constants, cutoffs and evcut. The lowest eigenvalues come from a sparse shift-invert
// Lanczos iteration (Spectra) on the same Hessian the scan builds. When the scan would fail,
// the verdict advises only changes that were applied and checked again and make it run (the
// smallest whole cutcc or cutchain up to 20 A, residues to leave out, a lower evcut, single
// chains), or says that none was found.
NetworkCheck check_network(const std::vector<Bead>& beads, const Deck& deck);

// The report: pieces, weak beads, lowest eigenvalues, soft modes, then the verdict.
std::string check_report(const NetworkCheck& check, const Deck& deck);

// Refuses deck values the scan cannot use: nmode 1 to 6, evcut not above 0, cutoffs not
// above 0, negative spring constants, values that are not finite.
void check_deck_values(const Deck& deck);

// Refuses a cutcl with which some probe point could not be scored: fewer than three protein
// beads within cutcl (-9), more than 200 (-2000), or a bead closer than 1 A (-5100).
void check_probe_contacts(const std::vector<Bead>& beads, const std::vector<Point>& probes,
                          double cutcl);

}  // namespace surfdpa::prep
