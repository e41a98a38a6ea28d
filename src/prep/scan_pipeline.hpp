#pragma once
// The steps of a scan from a structure file to its answer: the structure's beads, the network
// check, the probe points and the deck before the scoring; the residue scores and the ranked
// sites after it; and the files that show them. `surfdpa-prep scan` runs the scoring as the
// surfdpa program, the Python package in its own process; both take every other step here.
#include <string>
#include <string_view>
#include <vector>

#include "prep/beads.hpp"
#include "prep/check.hpp"
#include "prep/export.hpp"
#include "prep/probes.hpp"
#include "prep/sites.hpp"
#include "prep/structure.hpp"
#include "scan/deck.hpp"

namespace surfdpa::prep {

// The tool and its version, as every file it writes names them.
inline const std::string tool_version = "surfdpa-prep " SURFDPA_VERSION;

// Probes within this distance of a C-alpha score its residue (A), unless told otherwise.
inline constexpr double default_radius = 8.0;

// Every setting of a scan, with the tool's defaults.
struct ScanSettings {
  BeadOptions beads;
  ProbeRule rule;  // its contact cutoff is the deck's cutcl
  Deck deck;       // springs, cutoffs, nmode and evcut; the scan names the files
  SiteRank rank = SiteRank::combined;
  bool check = true;  // refuse a network that the check says the scan fails on
};

// The name of a structure file without folder and extensions (1ubi.pdb.gz -> 1ubi), on one
// line: it names the run's files, and the deck cannot hold a line break in a file name.
std::string structure_name(const std::string& path);

// Refuses settings the scan cannot use, before any file is read.
void check_scan_settings(const ScanSettings& settings);

// The network check of the structure's beads with the deck's values. Throws PrepError, naming
// the verdict, when the check says the scan fails and settings.check is on.
NetworkCheck check_scan_network(const std::vector<Bead>& beads, const ScanSettings& settings);

// The probe points of the structure, and the rule that placed them: the C-alpha rule, with a
// note, for a structure of C-alphas alone. Throws PrepError when no point is placed.
struct PlacedProbes {
  ProbeRule rule;
  std::vector<Point> points;
  std::vector<std::string> notes;
};
PlacedProbes place_scan_probes(const StructureBeads& structure, const ScanSettings& settings);

// The deck of a scan whose files, in one folder, are named after the structure.
Deck scan_deck(const std::string& name, const ScanSettings& settings);

// The run report line of a scan: its status, then the CPU seconds or the failure's message.
struct RunReport {
  int status = 0;
  std::string text;  // the CPU seconds, or the message
  std::string line;  // the whole line, trailing blanks taken off
};
// Reads a run report line; throws PrepError when `line` is none.
RunReport parse_run_report(std::string_view line);

// The refusal of a scan whose run report (empty when there is none) is not a success: the
// prefix, then the report line.
inline constexpr std::string_view scan_failed_prefix = "the scan failed:";
PrepError scan_failed(const std::string& report_line);

// The answer of a scan: the scored probe points, and with the structure its beads, the residue
// scores and the ranked sites.
struct ScanResults {
  std::vector<ProbeScore> scored;
  std::vector<Bead> beads;       // the structure's beads; none without a structure
  std::vector<double> per_bead;  // the residue scores (NaN where no probe is near)
  std::vector<Site> sites;
  std::vector<std::string> notes;  // what the user should know of them, one line each
};

// The residue scores and the sites of the scored points, on the structure (with the options
// that chose its beads) when one is given, by their scores alone when `structure` is null.
ScanResults find_results(std::vector<ProbeScore> scored, const StructureBeads* structure,
                         const BeadOptions& options, SiteRank rank,
                         double radius = default_radius);

// What the files say of the run besides its results.
struct RunDescription {
  std::string title;       // the structure's file name, for captions
  std::string parameters;  // the version, the probe rule, the network and the site rule, a line each
  std::string network;     // the network's parameters (network_text), or empty
  std::string run_report;  // the scan's run report line, or empty
  bool per_panel_scale = false;
};

// What the files of a scan of `structure` say of it: its deck, the rule that placed its probe
// points, the site rule and the run report line.
RunDescription describe_scan(const std::string& structure, const Deck& deck,
                             const ProbeRule& points, SiteRank rank,
                             const std::string& run_report);

// The network's parameters from a deck, as a reader wants them (three lines and the files).
std::string network_text(const Deck& deck);

// The run's parameters: the version, the probe rule (when known), the network (when known) and
// the site rule, one per line.
std::string run_parameters(const std::string& probe_rule, const std::string& network,
                           SiteRank rank);

// Writes the files of the results under `prefix` (PREFIX_probes.pdb, PREFIX_residues.cif,
// PREFIX_sites.tsv, the tables, the profile, the scripts and the HTML report); the probe files
// alone without a structure. Files that cannot hold what they should (a PDB file past its
// columns, a ChimeraX script for an odd name) are left out: the notes returned say so. Throws
// PrepError when a file cannot be written.
std::vector<std::string> write_results(const std::string& prefix, const ScanResults& results,
                                       const StructureBeads* structure, const BeadOptions& options,
                                       const RunDescription& run);

}  // namespace surfdpa::prep
