#pragma once
// The options that several subcommands of surfdpa-prep share, each declared here once.
#include <CLI/CLI.hpp>

#include <string>
#include <vector>

#include "prep/beads.hpp"
#include "prep/export.hpp"
#include "prep/probes.hpp"
#include "prep/sites.hpp"
#include "prep/structure.hpp"
#include "scan/deck.hpp"

namespace surfdpa::prep {

// -o/--output: the file a subcommand writes, standard output by default.
void add_output_option(CLI::App* cmd, std::string& output);

// --model, --chains, --only, --exclude: the residues that become beads.
void add_structure_options(CLI::App* cmd, BeadOptions& options);

// The probe rule's options but its contact cutoff (the deck's cutcl).
void add_probe_rule_options(CLI::App* cmd, ProbeRule& rule);

// The deck's constants, cutoffs and evcut, each with its meaning, unit and default; with
// `with_nmode` also --nmode.
void add_network_options(CLI::App* cmd, Deck& deck, bool with_nmode);

// --rank: how sites are ranked.
void add_rank_option(CLI::App* cmd, SiteRank& rank);

// Writes each note to the error stream after the tool's name.
void write_notes(const std::vector<std::string>& notes);

// The files of a finished scan that export and sites read: the probe points and their scores,
// and optionally the structure with the scan's protein file, which it must reproduce.
struct ScanFiles {
  std::string probes, scores, cacrd, structure;
  BeadOptions beads;

  void add(CLI::App* cmd);

  // The scored probe points; a score file older than its inputs is refused.
  std::vector<ProbeScore> scored() const;

  // The structure's beads, refused unless they are the protein file's.
  StructureBeads structure_beads() const;
};

// A check whose report says the scan would fail: exit status 1 after the report.
struct CheckFailed {};

// Each subcommand: its options and what it does once they are parsed.
void add_cacrd_command(CLI::App& app);
void add_probes_command(CLI::App& app);
void add_check_command(CLI::App& app);
void add_deck_command(CLI::App& app);
void add_export_command(CLI::App& app);
void add_sites_command(CLI::App& app);
void add_scan_command(CLI::App& app);
void add_name_command(CLI::App& app);

}  // namespace surfdpa::prep
