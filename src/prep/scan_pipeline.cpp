/*
 * Runs the steps of a scan around its scoring. Before it, the settings and the network are
 * checked, probe points are placed and the deck names its files after the structure. After it, the
 * run report line is parsed, `find_results` turns the scored points into residue scores and ranked
 * sites, and `write_results` writes every output file from those results and a `RunDescription`.
 * The probe rule's contact cutoff is always taken from the deck's cutcl. Notes vectors passed by
 * reference collect what the user should know, such as a fallback rule or a file left out.
 */
#include "prep/scan_pipeline.hpp"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <tuple>

#include "common/free_format.hpp"
#include "prep/output.hpp"
#include "prep/profile.hpp"
#include "prep/report.hpp"
#include "prep/text.hpp"
#include "prep/viewer.hpp"

namespace surfdpa::prep {

namespace {

// Lines of parameters as one line ("; " between them); file names in a deck come from the user
// and the structure, so any control character left becomes '_'.
std::string one_line(const std::string& lines) {
  std::string text;
  // Each line break becomes "; ", so "a\nb" gives "a; b"; a trailing line break would leave a
  // trailing "; ".
  for (const char c : lines) text += c == '\n' ? "; " : std::string(1, c);
  return printable(text);
}

// How far protein encloses each probe point, from the structure's heavy atoms; none for a
// structure of C-alphas alone, whose sites are then ranked by their scores.
std::vector<int> point_buriedness(const StructureBeads& structure,
                                  const std::vector<ProbeScore>& scored, SiteRank rank,
                                  std::vector<std::string>& notes) {
  // Dynamics ranking needs no buriedness, so the atom enclosure is not computed at all.
  if (rank == SiteRank::dynamics) return {};
  if (!has_side_chains(structure)) {
    notes.push_back("the structure holds C-alphas alone: sites ranked by their scores alone");
    return {};
  }
  std::vector<Point> points;
  for (const ProbeScore& s : scored) points.push_back(s.xyz);
  // One value per scored point, in the order of `scored`, which find_sites pairs up by index.
  return lines_enclosed(points, protein_atoms(structure));
}

// Writes a PDB file with the run's remarks, or says why it is left out (the mmCIF file beside
// it holds everything).
void write_pdb(const PdbText& pdb, const std::string& provenance, const std::string& path,
               std::vector<std::string>& notes) {
  // An empty `unfit` means the text fits the PDB columns; otherwise only the note, naming path and
  // reason, is kept.
  if (pdb.unfit.empty())
    write_output(pdb_remarks(provenance) + pdb.text, path);
  else
    notes.push_back(path + " not written: " + pdb.unfit + "; see the mmCIF file");
}

std::string file_stem(const std::string& path) {
  // Keeps the extensions: "/data/1ubi.pdb.gz" gives "1ubi.pdb.gz".
  return std::filesystem::path(path).filename().string();
}

}  // namespace

std::string structure_name(const std::string& path) {
  std::string name = file_stem(path);
  // Each extension is tried once, in list order, so ".gz" goes before ".pdb": "1ubi.pdb.gz" ->
  // "1ubi.pdb" -> "1ubi". The size test keeps a name that is an extension alone, such as ".pdb".
  for (const std::string_view extension :
       {".gz", ".pdb", ".ent", ".cif", ".mmcif", ".pqr", ".pdbqt"})
    if (name.size() > extension.size() && name.ends_with(extension))
      name.erase(name.size() - extension.size());
  return printable(name);
}

void check_scan_settings(const ScanSettings& settings) {
  check_deck_values(settings.deck);
  // The copy takes the deck's cutcl, so check_rule judges the same cutoff that place_scan_probes
  // will use.
  ProbeRule rule = settings.rule;
  rule.contact_cutoff = settings.deck.probe.cutcl;
  check_rule(rule);
}

NetworkCheck check_scan_network(const std::vector<Bead>& beads, const ScanSettings& settings) {
  NetworkCheck network = check_network(beads, settings.deck);
  // With the check off, a failing network is still returned for the caller to report.
  if (settings.check && network.outlook == Outlook::fails)
    throw PrepError("the scan was not run: the check says " + network.verdict +
                    " (--no-check runs it)");
  return network;
}

PlacedProbes place_scan_probes(const StructureBeads& structure, const ScanSettings& settings) {
  PlacedProbes placed{settings.rule, {}, {}};
  placed.rule.contact_cutoff = settings.deck.probe.cutcl;
  if (placed.rule.placement == Placement::atoms && !has_side_chains(structure)) {
    placed.notes.push_back(
        "the structure holds C-alphas alone: probe points placed by the C-alpha rule");
    placed.rule.placement = Placement::calpha;
  }
  // Atom positions are gathered only for the atoms rule; the C-alpha rule gets an empty list.
  const std::vector<Point> atoms = placed.rule.placement == Placement::atoms
                                       ? protein_atoms(structure)
                                       : std::vector<Point>{};
  placed.points = probe_points(structure.selection.beads, atoms, placed.rule);
  if (placed.points.empty())
    throw PrepError("no probe point was placed (" + probe_rule_text(placed.rule) +
                    "): there is nothing to scan");
  return placed;
}

Deck scan_deck(const std::string& name, const ScanSettings& settings) {
  Deck deck = settings.deck;
  // Bare names, "1ubi" giving "1ubi.cacrd", so the three files sit beside each other in one
  // folder.
  deck.cacrd = name + ".cacrd";
  deck.surfcrd = name + ".surfcrd";
  deck.score = name + ".score";
  return deck;
}

RunReport parse_run_report(std::string_view line) {
  RunReport report;
  // On a line of blanks, find_last_not_of gives npos and npos + 1 wraps to 0, so the line becomes
  // empty and the size test below refuses it.
  report.line = std::string(line.substr(0, line.find_last_not_of(' ') + 1));
  // " IIIII   TEXT": the status in columns 2-6, the seconds or the message from column 10.
  int consumed = 0;
  // Refused unless column 1 is blank, an integer ends exactly at column 6 (%n counts the
  // characters read) and columns 7-9 are blank. "     0   1.25" gives status 0 and text "1.25". A
  // line of just six characters passes, with empty text.
  if (report.line.size() < 6 || report.line[0] != ' ' ||
      std::sscanf(report.line.substr(0, 6).c_str(), "%d%n", &report.status, &consumed) != 1 ||
      consumed != 6 || report.line.find_first_not_of(' ', 6) < 9)
    throw PrepError("not a run report: " + quoted_text(report.line));
  const std::size_t text = report.line.find_first_not_of(' ', 6);
  report.text = text == std::string::npos ? "" : report.line.substr(text);
  return report;
}

PrepError scan_failed(const std::string& report_line) {
  // Empty gives "the scan failed: no run report"; a run report line begins with a blank, which
  // separates it from the prefix.
  return PrepError(std::string(scan_failed_prefix) +
                   (report_line.empty() ? std::string(" no run report") : report_line));
}

ScanResults find_results(std::vector<ProbeScore> scored, const StructureBeads* structure,
                         const BeadOptions& options, SiteRank rank, double radius) {
  ScanResults results;
  results.scored = std::move(scored);
  std::vector<int> buriedness;
  // Without a structure, beads and per_bead stay empty and find_sites gets no buriedness. A note
  // is added only for the combined rank, the one that would have used it.
  if (structure) {
    results.beads = structure->selection.beads;
    results.per_bead = residue_scores(results.beads, results.scored, radius);
    buriedness = point_buriedness(*structure, results.scored, rank, results.notes);
  } else if (rank == SiteRank::combined) {
    results.notes.push_back(
        "without --structure the points' buriedness is not known: sites ranked by their "
        "scores alone");
  }
  results.sites = find_sites(results.scored, buriedness, results.beads, rank);
  // Ligand names need the structure's atoms, and the sites must exist first.
  if (structure) name_site_ligands(results.sites, results.scored, *structure, options);
  return results;
}

RunDescription describe_scan(const std::string& structure, const Deck& deck,
                             const ProbeRule& points, SiteRank rank,
                             const std::string& run_report) {
  RunDescription run;
  // The caption title keeps the extensions, unlike structure_name.
  run.title = file_stem(structure);
  run.network = network_text(deck);
  run.parameters = run_parameters(probe_rule_text(points), run.network, rank);
  run.run_report = run_report;
  return run;
}

std::string network_text(const Deck& d) {
  char text[400];
  // nmode 0 or below prints "all". The to_string temporary lives until the call ends, so its c_str
  // stays valid.
  std::snprintf(text, sizeof text,
                "springs: kcc %g, kseq %g, kchain %g, kcl %g, kll %g\n"
                "cutoffs: cutcc %g A, cutchain %g A, cutcl %g A, cutll %g A\n"
                "modes: %s, evcut %g",
                d.protein.kcc, d.protein.kseq, d.protein.kchain, d.probe.kcl, d.probe.kll,
                d.protein.cutcc, d.protein.cutchain, d.probe.cutcl, d.probe.cutll,
                d.nmode <= 0 ? "all" : std::to_string(d.nmode).c_str(), d.evcut);
  // The first line reads like "protein file 1ubi.cacrd, probe points 1ubi.surfcrd".
  return "protein file " + file_name(d.cacrd) + ", probe points " + file_name(d.surfcrd) + "\n" +
         text;
}

std::string run_parameters(const std::string& probe_rule, const std::string& network,
                           SiteRank rank) {
  // With both optional parts empty, the text is two lines: the version and the site rule.
  std::string text = tool_version + "\n";
  if (!probe_rule.empty()) text += probe_rule + "\n";
  if (!network.empty()) text += network + "\n";
  return text + site_rule_text(rank);
}

std::vector<std::string> write_results(const std::string& prefix, const ScanResults& results,
                                       const StructureBeads* structure, const BeadOptions& options,
                                       const RunDescription& run) {
  std::vector<std::string> notes;
  // The prefix's last component names the files inside the CIF files and scripts. Provenance is
  // one line so it fits in PDB remarks, CIF data and table comments.
  const std::string name = file_stem(prefix);
  const std::string provenance = one_line(run.parameters);
  const PdbText probes = probes_pdb(results.scored);
  write_pdb(probes, provenance, prefix + "_probes.pdb", notes);
  write_output(with_cif_provenance(probes_cif(results.scored, name), provenance),
               prefix + "_probes.cif");
  // Without a structure there are no residue scores, so only the two probe files are written.
  if (!structure) return notes;
  const std::vector<Bead>& beads = results.beads;
  const PdbText pdb = scored_structure_pdb(*structure, options, results.per_bead);
  write_pdb(pdb, provenance, prefix + "_residues.pdb", notes);
  write_output(with_cif_provenance(
                   scored_structure_cif(*structure, options, results.per_bead, name), provenance),
               prefix + "_residues.cif");
  write_output(table_comment(provenance) + sites_tsv(results.sites, beads), prefix + "_sites.tsv");
  write_output(table_comment(provenance) + predictions_csv(results.sites, beads),
               prefix + "_predictions.csv");
  write_output(table_comment(provenance) + residues_csv(beads, results.per_bead, results.sites),
               prefix + "_residues.csv");
  ReportContent content;
  content.name = name;
  content.title = run.title;
  content.version = tool_version;
  content.parameters = run.parameters;
  content.status = run.run_report;
  ProfileOptions profile;
  profile.title = "surfdpa residue scores: " + run.title;
  profile.parameters = one_line(tool_version + "\n" + run.network);
  profile.per_panel_scale = run.per_panel_scale;
  content.profile_svg = profile_svg(*structure, results.per_bead, results.sites, profile);
  write_output(content.profile_svg, prefix + "_profile.svg");
  // One scale, from the finite scores' percentiles, shared by both scripts and the HTML report.
  std::tie(content.low, content.high) = score_scale(results.per_bead);
  content.sites = results.sites;
  content.beads = beads;
  content.per_bead = results.per_bead;
  write_output(pymol_script(content, labelled_sites), prefix + "_view.pml");
  // The PyMOL script is always written; the ChimeraX one only when the name can stand in double
  // quotes.
  if (const std::string unfit = script_unfit(name); unfit.empty())
    write_output(chimerax_script(content, labelled_sites), prefix + "_view.cxc");
  else
    notes.push_back(prefix + "_view.cxc not written: " + unfit + "; open the mmCIF files by hand");
  // Set after the scripts, which do not use them. The HTML embeds the PDB text even when write_pdb
  // left the file out.
  content.residues_pdb = pdb.text;
  content.probes_pdb = probes.text;
  write_output(report_html(content, std::string(viewer_library())), prefix + "_report.html");
  return notes;
}

}  // namespace surfdpa::prep
