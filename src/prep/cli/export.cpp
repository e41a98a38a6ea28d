// surfdpa-prep export and sites: the scores of a finished scan as files and as ranked sites.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>

#include "driver/run_driver.hpp"
#include "prep/cli/options.hpp"
#include "prep/output.hpp"
#include "prep/scan_pipeline.hpp"
#include "prep/text.hpp"

namespace surfdpa::prep {

namespace {

// The network's parameters from the input deck at `path`.
std::string network_of_deck(const std::string& path) {
  TextInput input(path);
  if (!input.is_open()) throw PrepError("cannot open the input deck '" + path + "'");
  try {
    // Only the network part of the deck is kept, as text for the report; read_deck's IoError is
    // rewrapped so the message names the file.
    return network_text(read_deck(input));
  } catch (const IoError& e) {
    throw PrepError("the input deck '" + path + "': " + e.what());
  }
}

// The run report line of the file at `path`.
std::string run_report_of(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  // Only the first line is read: a missing or empty file fails here, a malformed line fails in
  // parse_run_report, and both messages name the path.
  if (!std::getline(in, line)) throw PrepError("cannot read the run report '" + path + "'");
  try {
    return parse_run_report(line).line;
  } catch (const PrepError& e) {
    throw PrepError("the run report '" + path + "': " + e.what());
  }
}

// Fields are filled by the options in add_export_command; an empty deck or report path means the
// report goes without that part.
struct ExportCommand {
  ScanFiles files;
  std::string prefix, deck, report;
  double radius = default_radius;
  bool per_panel_scale = false;
  SiteRank rank = SiteRank::combined;

  void run() const {
    // Coordinates have three decimals: a smaller radius means nothing.
    if (!(radius >= 0.001 && std::isfinite(radius)))
      throw PrepError("--radius must be a distance of at least 0.001 A, not " +
                      formatted(radius, "%g"));
    // Refuses a score file older than the probe file, and older than the protein file when
    // --structure was given, before reading it.
    std::vector<ProbeScore> scored = files.scored();
    RunDescription run;
    run.network = deck.empty() ? "" : network_of_deck(deck);
    run.parameters = run_parameters("", run.network, rank);
    run.run_report = report.empty() ? "" : run_report_of(report);
    run.per_panel_scale = per_panel_scale;
    // find_results is skipped, so the results hold the probe scores with no sites or notes, and
    // write_results gets a null structure.
    if (files.structure.empty()) {  // the probe files alone
      ScanResults results;
      results.scored = std::move(scored);
      write_notes(write_results(prefix, results, nullptr, files.beads, run));
      return;
    }
    const StructureBeads structure = files.structure_beads();
    // The structure's file name, without its directories, titles the report.
    run.title = std::filesystem::path(files.structure).filename().string();
    const ScanResults results =
        find_results(std::move(scored), &structure, files.beads, rank, radius);
    // Notes from finding the results, then from writing them, both go to standard error.
    write_notes(results.notes);
    write_notes(write_results(prefix, results, &structure, files.beads, run));
    // The five best sites are also printed as a table.
    std::cout << sites_table(results.sites, results.beads, 5);
  }
};

struct SitesCommand {
  ScanFiles files;
  std::string output;
  std::size_t top = 10;
  SiteRank rank = SiteRank::combined;

  void run() const {
    std::vector<ProbeScore> scored = files.scored();
    // Left empty without --structure, so either its address or nullptr can be passed below.
    std::optional<StructureBeads> structure;
    if (!files.structure.empty()) structure = files.structure_beads();
    // No radius is passed here, unlike in export, where --radius sets it.
    const ScanResults results = find_results(std::move(scored), structure ? &*structure : nullptr,
                                             files.beads, rank);
    write_notes(results.notes);
    write_output(sites_tsv(results.sites, results.beads), output.empty() ? "-" : output);
    // The table goes to standard output only when the TSV went to a file, so standard output never
    // holds both.
    if (!output.empty() && output != "-") std::cout << sites_table(results.sites, results.beads, top);
  }
};

}  // namespace

void add_export_command(CLI::App& app) {
  // Shared with the callback, which keeps the fields bound to the options alive.
  auto command = std::make_shared<ExportCommand>();
  auto* cmd = app.add_subcommand(
      "export",
      "write the scores as PDB and mmCIF files, the ranked sites, an SVG profile, "
      "PyMOL and ChimeraX scripts and an HTML report");
  command->files.add(cmd);
  cmd->add_option("--radius", command->radius,
                  "probes within this distance of a C-alpha score its residue (A)")
      ->capture_default_str();
  cmd->add_flag("--per-panel-scale", command->per_panel_scale,
                "give each chain of the profile its own score scale");
  add_rank_option(cmd, command->rank);
  cmd->add_option("--deck", command->deck,
                  "the scan's input deck, for the parameters in the report");
  cmd->add_option("--report", command->report, "a file holding the scan's run report line");
  cmd->add_option("--prefix", command->prefix,
                  "output prefix: PREFIX_probes.pdb, PREFIX_residues.cif, ...")
      ->required();
  cmd->callback([command] { command->run(); });
}

void add_sites_command(CLI::App& app) {
  auto command = std::make_shared<SitesCommand>();
  auto* cmd =
      app.add_subcommand("sites",
                         "group the high-scoring probe points into candidate sites and rank them "
                         "(--structure names the residues that line them)");
  command->files.add(cmd);
  cmd->add_option("--top", command->top, "sites in the table")->capture_default_str();
  add_rank_option(cmd, command->rank);
  add_output_option(cmd, command->output);
  cmd->callback([command] { command->run(); });
}

}  // namespace surfdpa::prep
