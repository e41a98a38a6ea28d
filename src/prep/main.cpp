// surfdpa-prep: the steps around a scan. From a PDB or mmCIF file to the protein file, the
// probe points and the input deck; from the scores back to pictures of the structure. Each
// subcommand is a small struct: its options, and what it does once they are parsed.
#include <CLI/CLI.hpp>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <tuple>
#include <iostream>
#include <map>

#include "common/limits.hpp"
#include "driver/run_driver.hpp"
#include "prep/beads.hpp"
#include "prep/check.hpp"
#include "prep/deck.hpp"
#include "prep/error.hpp"
#include "prep/export.hpp"
#include "prep/probes.hpp"
#include "prep/profile.hpp"
#include "prep/report.hpp"
#include "prep/sites.hpp"
#include "prep/structure.hpp"
#include "prep/text.hpp"

extern char** environ;

namespace {

using namespace surfdpa::prep;

// The process's file-creation mask, which mkstemp's private mode would otherwise bypass.
mode_t current_umask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// Writes `text` to a device, a pipe or through a symbolic link as the user named it.
void write_in_place(const std::string& text, const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  out.close();
  if (!out) throw PrepError("cannot write '" + path + "'");
}

// Writes `text` to `path` whole or not at all: into a new file beside it, which takes the
// final name only once every byte is written and closed, and is removed when a write fails
// (a full disk, a file-size limit). Standard output for "-" or no path; a path that names
// something other than a plain file (/dev/null, a pipe, a link) is written in place.
void write_output(const std::string& text, const std::string& path) {
  if (path.empty() || path == "-") {
    std::cout << text;
    return;
  }
  struct stat existing {};
  if (::lstat(path.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode))
    return write_in_place(text, path);
  const std::filesystem::path target(path);
  std::string temporary =
      (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) throw PrepError("cannot write '" + path + "': " + std::strerror(errno));
  ::fchmod(fd, 0666 & ~current_umask());
  int error = 0;
  for (std::size_t done = 0; done < text.size() && !error;) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n > 0) done += static_cast<std::size_t>(n);
    else if (n == 0) error = ENOSPC;
    else if (errno != EINTR) error = errno;
  }
  if (::close(fd) != 0 && !error) error = errno;
  if (!error && ::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
  if (error) {
    ::unlink(temporary.c_str());
    throw PrepError("cannot write '" + path + "': " + std::strerror(error));
  }
}

void add_output_option(CLI::App* cmd, std::string& output) {
  cmd->add_option("-o,--output", output, "output file (default: standard output)");
}

void add_structure_options(CLI::App* cmd, BeadOptions& options) {
  cmd->add_option("--model", options.model, "model number, from 1")->capture_default_str();
  cmd->add_option("--chains", options.chains, "chains to keep, e.g. A,B (default: all)")
      ->delimiter(',');
  cmd->add_option_function<std::string>(
      "--only", [&options](const std::string& text) { options.only = parse_ranges(text); },
      "keep only these residues, e.g. A:1-120,B (chain as in the file: CHAIN, CHAIN:N, "
      "CHAIN:FROM-TO, CHAIN:FROM-, CHAIN:-TO)");
  cmd->add_option_function<std::string>(
      "--exclude", [&options](const std::string& text) { options.exclude = parse_ranges(text); },
      "leave out these residues, e.g. A:1-12,B:200-");
}

const std::string version_text = "surfdpa-prep " SURFDPA_VERSION;

// Lines of parameters as one line ("; " between them); file names in a deck come from the user
// and the structure, so any control character left becomes '_'.
std::string one_line(const std::string& lines) {
  std::string text;
  for (const char c : lines) text += c == '\n' ? "; " : std::string(1, c);
  return printable(text);
}

// A check whose report says the scan would fail: exit status 1 after the report.
struct CheckFailed {};

void write_notes(const std::vector<std::string>& notes) {
  for (const std::string& note : notes) std::cerr << "surfdpa-prep: " << note << '\n';
}

struct CacrdCommand {
  std::string structure, output;
  BeadOptions beads;

  void add(CLI::App& app) {
    auto* cmd =
        app.add_subcommand("cacrd", "write the protein file: one C-alpha bead per amino acid");
    cmd->add_option("STRUCTURE", structure, "PDB or mmCIF file, optionally gzipped")->required();
    add_structure_options(cmd, beads);
    add_output_option(cmd, output);
    cmd->callback([this] { run(); });
  }

  void run() const {
    const StructureBeads read = read_structure_beads(structure, beads);
    const BeadSelection& selection = read.selection;
    write_notes(selection.notes);
    write_output(cacrd_text(selection.beads), output);
  }
};

// An option that takes one of the named values; its default is the first.
template <typename T>
void add_choice(CLI::App* cmd, const std::string& name, T& value,
                const std::vector<std::pair<std::string, T>>& choices, const std::string& help) {
  std::vector<std::string> names;
  for (const auto& choice : choices) names.push_back(choice.first);
  cmd->add_option_function<std::string>(
         name,
         [&value, choices](const std::string& text) {
           for (const auto& [choice, meaning] : choices)
             if (choice == text) value = meaning;
         },
         help)
      ->transform(CLI::IsMember(names, CLI::ignore_case))
      ->default_str(choices.front().first);
}

// The probe rule's options but its contact cutoff (the deck's cutcl).
void add_probe_rule_options(CLI::App* cmd, ProbeRule& rule) {
  add_choice(cmd, "--points", rule.placement,
             {{"atoms", Placement::atoms}, {"calpha", Placement::calpha}},
             "how probe points are placed: atoms (where a ligand atom could sit, from all heavy "
             "atoms) or calpha (by the distance to the C-alphas)");
  for (const auto& [name, value, help] :
       {std::tuple{"--spacing", &rule.spacing, "grid spacing (A)"},
        {"--padding", &rule.padding, "padding of the protein's box (A)"},
        {"--clash", &rule.clash, "atoms rule: no protein heavy atom closer (A)"},
        {"--min-distance", &rule.min_distance,
         "calpha rule: smallest distance to the nearest bead (A)"},
        {"--max-distance", &rule.max_distance,
         "calpha rule: largest distance to the nearest bead (A)"}})
    cmd->add_option(name, *value, help)->capture_default_str();
  cmd->add_option("--buriedness", rule.buriedness,
                  "atoms rule: fewest of the 13 lines through a point that meet protein on both "
                  "sides within 10 A")
      ->capture_default_str();
  cmd->add_option("--min-contacts", rule.min_contacts, "fewest beads within the cutoff")
      ->capture_default_str();
  cmd->add_option("--max-contacts", rule.max_contacts,
                  "most beads within the cutoff (at most " +
                      std::to_string(surfdpa::limits::max_contact_beads) + ")")
      ->capture_default_str();
}

// The heavy atoms the atoms rule needs, or none for the C-alpha rule.
std::vector<Point> atoms_for(const ProbeRule& rule, const StructureBeads& structure) {
  return rule.placement == Placement::atoms ? protein_atoms(structure) : std::vector<Point>{};
}

struct ProbesCommand {
  std::string cacrd, structure, output;
  BeadOptions beads;
  ProbeRule rule;

  void add(CLI::App& app) {
    auto* cmd = app.add_subcommand("probes", "write probe points on the protein surface");
    cmd->add_option("CACRD", cacrd, "protein file")->required();
    cmd->add_option("--structure", structure,
                    "the structure the protein file came from, whose atoms the atoms rule reads");
    add_structure_options(cmd, beads);
    add_probe_rule_options(cmd, rule);
    cmd->add_option("--cutoff", rule.contact_cutoff, "contact cutoff, the scan's cutcl (A)")
        ->capture_default_str();
    add_output_option(cmd, output);
    cmd->callback([this] { run(); });
  }

  void run() const {
    std::vector<Bead> network = read_cacrd(cacrd);
    std::vector<Point> atoms;
    if (rule.placement == Placement::atoms) {
      if (structure.empty())
        throw PrepError("the atoms rule reads the structure's atoms: give --structure, or "
                        "--points calpha");
      const StructureBeads read = read_structure_beads(structure, beads);
      name_residues(network, read.selection.beads);
      atoms = atoms_for(rule, read);
    }
    write_output(probe_text(probe_points(network, atoms, rule)), output);
  }
};

// The deck's constants, cutoffs and evcut, each with its meaning, unit and default.
void add_network_options(CLI::App* cmd, DeckValues& deck) {
  for (const auto& [name, value, help] :
       {std::tuple{"--kcc", &deck.kcc,
                   "spring constant of protein beads of one chain that are "
                   "not sequence neighbours"},
        {"--kseq", &deck.kseq,
         "spring constant of sequence neighbours (consecutive beads of "
         "one chain)"},
        {"--kchain", &deck.kchain, "spring constant of beads of different chains"},
        {"--kcl", &deck.kcl, "spring constant of a protein bead and the probe"},
        {"--kll", &deck.kll, "spring constant of two probe beads"},
        {"--cutcc", &deck.cutcc, "cutoff of springs within one chain (A)"},
        {"--cutchain", &deck.cutchain, "cutoff of springs between chains (A)"},
        {"--cutcl", &deck.cutcl, "cutoff of protein-probe springs (A); the probes' --cutoff"},
        {"--cutll", &deck.cutll, "cutoff of probe-probe springs (A)"},
        {"--evcut", &deck.evcut,
         "eigenvalue threshold: exactly six eigenvalues lie below "
         "it; a probe point whose perturbed eigenvalue does is "
         "marked -9999.0"}})
    cmd->add_option(name, *value, help)->capture_default_str();
}

struct DeckCommand {
  DeckValues deck;
  std::string output;
  bool check = true;

  void add(CLI::App& app) {
    auto* cmd = app.add_subcommand(
        "deck",
        "write the input deck of a scan, after checking its values, the probe points' "
        "contacts and the network");
    cmd->add_option("--cacrd", deck.cacrd, "protein file")->required();
    cmd->add_option("--surfcrd", deck.surfcrd, "probe-point file")->required();
    cmd->add_option("--score", deck.score, "score file to write")->required();
    add_network_options(cmd, deck);
    cmd->add_option("--nmode", deck.nmode, "number of reference modes, 0 for all (or 7 and more)")
        ->capture_default_str();
    cmd->add_flag("!--no-check", check,
                  "write the deck without reading the protein and probe files");
    add_output_option(cmd, output);
    cmd->callback([this] { run(); });
  }

  void run() const {
    check_deck_values(deck);
    if (check) {
      const std::vector<Bead> beads = read_cacrd(deck.cacrd);
      check_probe_contacts(beads, read_probes(deck.surfcrd), deck.cutcl);
      std::cerr << "surfdpa-prep: " << check_network(beads, deck).verdict << '\n';
    }
    write_output(deck_text(deck), output);
  }
};

struct CheckCommand {
  std::string cacrd, structure;
  BeadOptions beads;
  DeckValues deck;

  void add(CLI::App& app) {
    auto* cmd = app.add_subcommand(
        "check",
        "check the protein's spring network before a scan: pieces, weak beads, the "
        "lowest eigenvalues against evcut, and what the scan will do");
    cmd->add_option("CACRD", cacrd, "protein file")->required();
    cmd->add_option("--structure", structure,
                    "the structure the protein file came from, to name residues by their numbers");
    add_structure_options(cmd, beads);
    add_network_options(cmd, deck);
    cmd->callback([this] { run(); });
  }

  // Exit status 1 when the scan would fail.
  void run() const {
    check_deck_values(deck);
    std::vector<Bead> network = read_cacrd(cacrd);
    if (!structure.empty()) name_residues(network, read_beads(structure, beads).beads);
    const NetworkCheck result = check_network(network, deck);
    std::cout << check_report(result, deck);
    if (result.outlook == Outlook::fails) throw CheckFailed();
  }
};

// A score file older than the probe points or the protein is left from an earlier run (a
// rerun that failed keeps the old file).
void refuse_stale(const std::string& scores, const std::vector<std::string>& inputs) {
  namespace fs = std::filesystem;
  std::error_code error;
  const auto written = fs::last_write_time(scores, error);
  if (error) return;  // standard input, or unreadable: the reader says so
  for (const std::string& input : inputs) {
    const auto changed = fs::last_write_time(input, error);
    if (!error && changed > written)
      throw PrepError("the score file '" + scores + "' is older than '" + input +
                      "': it is left from an earlier run; run the scan again");
  }
}

std::string file_stem(const std::string& prefix) {
  return std::filesystem::path(prefix).filename().string();
}

// The run's parameters as a reader wants them, from the input deck.
std::string deck_summary(const std::string& path) {
  if (path.empty()) return {};
  surfdpa::TextInput input(path);
  if (!input.is_open()) throw PrepError("cannot open the input deck '" + path + "'");
  try {
    const surfdpa::Deck d = surfdpa::read_deck(input);
    char text[400];
    std::snprintf(text, sizeof text,
                  "springs: kcc %g, kseq %g, kchain %g, kcl %g, kll %g\n"
                  "cutoffs: cutcc %g A, cutchain %g A, cutcl %g A, cutll %g A\n"
                  "modes: %s, evcut %g",
                  d.protein.kcc, d.protein.kseq, d.protein.kchain, d.probe.kcl, d.probe.kll,
                  d.protein.cutcc, d.protein.cutchain, d.probe.cutcl, d.probe.cutll,
                  d.nmode <= 0 ? "all" : std::to_string(d.nmode).c_str(), d.evcut);
    return "protein file " + surfdpa::file_name(d.cacrd) + ", probe points " +
           surfdpa::file_name(d.surfcrd) + "\n" + text;
  } catch (const surfdpa::IoError& e) {
    throw PrepError(std::string("the input deck '") + path + "': " + e.what());
  }
}

std::string first_line(const std::string& path) {
  if (path.empty()) return {};
  std::ifstream in(path);
  std::string line;
  if (!std::getline(in, line)) throw PrepError("cannot read the run report '" + path + "'");
  return line;
}

// The 3Dmol.js viewer library the HTML report embeds, or empty when it was not installed.
std::string viewer_library() {
#ifdef SURFDPA_VIEWER_JS
  std::ifstream in(SURFDPA_VIEWER_JS, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
#else
  return {};
#endif
}

// The files of a finished scan that export and sites read: the probe points and their scores,
// and optionally the structure with the scan's protein file, which it must reproduce.
struct ScanFiles {
  std::string probes, scores, cacrd, structure;
  BeadOptions beads;

  void add(CLI::App* cmd) {
    cmd->add_option("--probes", probes, "probe-point file")->required();
    cmd->add_option("--scores", scores, "score file of the scan")->required();
    auto* from =
        cmd->add_option("--structure", structure, "the structure the protein file came from");
    cmd->add_option("--cacrd", cacrd, "the scan's protein file (needed with --structure)")
        ->needs(from);
    from->needs("--cacrd");
    add_structure_options(cmd, beads);
  }

  std::vector<ProbeScore> scored() const {
    refuse_stale(scores, structure.empty() ? std::vector{probes} : std::vector{probes, cacrd});
    return read_scores(probes, scores);
  }

  // The structure's beads, refused unless they are the protein file's.
  StructureBeads structure_beads() const {
    StructureBeads read = read_structure_beads(structure, beads);
    std::vector<Bead> network = read_cacrd(cacrd);
    name_residues(network, read.selection.beads);
    return read;
  }
};

void add_rank_option(CLI::App* cmd, SiteRank& rank) {
  add_choice(cmd, "--rank", rank,
             {{"combined", SiteRank::combined}, {"dynamics", SiteRank::dynamics}},
             "how sites are ranked: combined (dynamics, buriedness, size, chain ends) or "
             "dynamics (the best score alone)");
}

// How far protein encloses each probe point, from the structure's heavy atoms; none for a
// structure of C-alphas alone, whose sites are then ranked by their scores.
std::vector<int> point_buriedness(const StructureBeads& read,
                                  const std::vector<ProbeScore>& scored, SiteRank rank) {
  if (rank == SiteRank::dynamics) return {};
  if (!has_side_chains(read)) {
    std::cerr << "surfdpa-prep: the structure holds C-alphas alone: sites ranked by their "
                 "scores alone\n";
    return {};
  }
  std::vector<Point> points;
  for (const ProbeScore& s : scored) points.push_back(s.xyz);
  return lines_enclosed(points, protein_atoms(read));
}

// Writes a PDB file, or says why it is left out (the mmCIF file beside it holds everything).
void write_pdb(const PdbText& pdb, const std::string& path) {
  if (pdb.unfit.empty())
    write_output(pdb.text, path);
  else
    std::cerr << "surfdpa-prep: " << path << " not written: " << pdb.unfit
              << "; see the mmCIF file\n";
}

struct ExportCommand {
  ScanFiles files;
  std::string prefix, deck, report;
  double radius = 8.0;
  bool per_panel_scale = false;
  SiteRank rank = SiteRank::combined;
  std::string probe_rule;  // how the points were placed, when the scan says

  void add(CLI::App& app) {
    auto* cmd = app.add_subcommand(
        "export",
        "write the scores as PDB and mmCIF files, the ranked sites, an SVG profile, "
        "PyMOL and ChimeraX scripts and an HTML report");
    files.add(cmd);
    cmd->add_option("--radius", radius,
                    "probes within this distance of a C-alpha score its residue (A)")
        ->capture_default_str();
    cmd->add_flag("--per-panel-scale", per_panel_scale,
                  "give each chain of the profile its own score scale");
    add_rank_option(cmd, rank);
    cmd->add_option("--deck", deck, "the scan's input deck, for the parameters in the report");
    cmd->add_option("--report", report, "a file holding the scan's run report line");
    cmd->add_option("--prefix", prefix,
                    "output prefix: PREFIX_probes.pdb, PREFIX_residues.cif, ...")
        ->required();
    cmd->callback([this] { run(); });
  }

  void run() const {
    // Coordinates have three decimals: a smaller radius means nothing.
    if (!(radius >= 0.001 && std::isfinite(radius)))
      throw PrepError("--radius must be a distance of at least 0.001 A, not " +
                      formatted(radius, "%g"));
    const std::vector<ProbeScore> scored = files.scored();
    const std::string name = file_stem(prefix);
    const std::string parameters = run_parameters();
    const std::string provenance = one_line(parameters);
    const PdbText probes = probes_pdb(scored);
    write_pdb({pdb_remarks(provenance) + probes.text, probes.unfit}, prefix + "_probes.pdb");
    write_output(with_cif_provenance(probes_cif(scored, name), provenance),
                 prefix + "_probes.cif");
    if (files.structure.empty()) return;
    const StructureBeads read = files.structure_beads();
    const std::vector<Bead>& beads = read.selection.beads;
    const std::vector<double> per_bead = residue_scores(beads, scored, radius);
    std::vector<Site> sites = find_sites(scored, point_buriedness(read, scored, rank), beads, rank);
    name_site_ligands(sites, scored, read, files.beads);
    const PdbText pdb = scored_structure_pdb(read, files.beads, per_bead);
    write_pdb({pdb_remarks(provenance) + pdb.text, pdb.unfit}, prefix + "_residues.pdb");
    write_output(
        with_cif_provenance(scored_structure_cif(read, files.beads, per_bead, name), provenance),
        prefix + "_residues.cif");
    write_output(table_comment(provenance) + sites_tsv(sites, beads), prefix + "_sites.tsv");
    write_output(table_comment(provenance) + predictions_csv(sites, beads),
                 prefix + "_predictions.csv");
    write_output(table_comment(provenance) + residues_csv(beads, per_bead, sites),
                 prefix + "_residues.csv");
    ReportContent content;
    content.name = name;
    content.title = file_stem(files.structure);
    content.version = version_text;
    content.parameters = parameters;
    content.status = first_line(report);
    ProfileOptions profile;
    profile.title = "surfdpa residue scores: " + content.title;
    profile.parameters = one_line(version_text + "\n" + deck_summary(deck));
    profile.per_panel_scale = per_panel_scale;
    content.profile_svg = profile_svg(read, per_bead, sites, profile);
    write_output(content.profile_svg, prefix + "_profile.svg");
    std::tie(content.low, content.high) = score_scale(per_bead);
    content.sites = sites;
    content.beads = beads;
    content.per_bead = per_bead;
    write_output(pymol_script(content, 10), prefix + "_view.pml");
    if (const std::string unfit = script_unfit(name); unfit.empty())
      write_output(chimerax_script(content, 10), prefix + "_view.cxc");
    else
      std::cerr << "surfdpa-prep: " << prefix << "_view.cxc not written: " << unfit
                << "; open the mmCIF files by hand\n";
    const std::string viewer = viewer_library();
    if (viewer.empty()) {
      std::cerr << "surfdpa-prep: " << prefix
                << "_report.html not written: the 3Dmol.js viewer is not installed "
                   "(scripts/setup installs it)\n";
    } else {
      content.residues_pdb = pdb.text;
      content.probes_pdb = probes.text;
      write_output(report_html(content, viewer), prefix + "_report.html");
    }
    std::cout << sites_table(sites, beads, 5);
  }

  // The version, how the points were placed (when the scan says), the network's parameters
  // (from the deck) and the site rule, one per line.
  std::string run_parameters() const {
    std::string text = version_text + "\n";
    if (!probe_rule.empty()) text += probe_rule + "\n";
    if (const std::string network = deck_summary(deck); !network.empty()) text += network + "\n";
    return text + site_rule_text(rank);
  }
};

struct SitesCommand {
  ScanFiles files;
  std::string output;
  std::size_t top = 10;
  SiteRank rank = SiteRank::combined;

  void add(CLI::App& app) {
    auto* cmd =
        app.add_subcommand("sites",
                           "group the high-scoring probe points into candidate sites and rank them "
                           "(--structure names the residues that line them)");
    files.add(cmd);
    cmd->add_option("--top", top, "sites in the table")->capture_default_str();
    add_rank_option(cmd, rank);
    add_output_option(cmd, output);
    cmd->callback([this] { run(); });
  }

  void run() const {
    const std::vector<ProbeScore> scored = files.scored();
    std::vector<Bead> lining;
    std::vector<int> buriedness;
    if (files.structure.empty()) {
      if (rank == SiteRank::combined)
        std::cerr << "surfdpa-prep: without --structure the points' buriedness is not known: "
                     "sites ranked by their scores alone\n";
    } else {
      const StructureBeads read = files.structure_beads();
      lining = read.selection.beads;
      buriedness = point_buriedness(read, scored, rank);
    }
    const std::vector<Site> sites = find_sites(scored, buriedness, lining, rank);
    write_output(sites_tsv(sites, lining), output.empty() ? "-" : output);
    if (!output.empty() && output != "-") std::cout << sites_table(sites, lining, top);
  }
};

// The surfdpa program beside this one, or the one on the PATH.
std::string scan_program() {
  std::error_code error;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error && std::filesystem::exists(self.parent_path() / "surfdpa"))
    return (self.parent_path() / "surfdpa").string();
  return "surfdpa";
}

// Runs the scan program in `folder`, the deck on its standard input and its run report into
// run.txt there, as an argument vector (no shell reads any name); its exit status, or -1 when
// it could not be started or did not end by itself.
int run_scan(const std::string& folder) {
  const std::string program = scan_program();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  posix_spawn_file_actions_addopen(&actions, 0, "deck.inp", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "run.txt", O_WRONLY | O_CREAT | O_TRUNC, 0666);
  std::vector<char> name(program.begin(), program.end());
  name.push_back('\0');
  char* const argv[] = {name.data(), nullptr};
  pid_t pid = 0;
  const bool on_path = program.find('/') == std::string::npos;
  const int error = on_path ? posix_spawnp(&pid, name.data(), &actions, nullptr, argv, environ)
                            : posix_spawn(&pid, name.data(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return -1;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The name of a structure file without folder and extensions: 1ubi.pdb.gz -> 1ubi.
std::string structure_name(const std::string& path) {
  std::string name = std::filesystem::path(path).filename().string();
  for (const char* extension : {".gz", ".pdb", ".ent", ".cif", ".mmcif", ".pqr", ".pdbqt"})
    if (name.size() > std::string(extension).size() &&
        name.compare(name.size() - std::string(extension).size(), std::string::npos, extension) ==
            0)
      name.erase(name.size() - std::string(extension).size());
  return name;
}

struct ScanCommand {
  std::string structure, out;
  BeadOptions beads;
  ProbeRule rule;
  DeckValues deck;
  SiteRank rank = SiteRank::combined;
  bool check = true;

  void add(CLI::App& app) {
    auto* cmd = app.add_subcommand(
        "scan",
        "from a structure to the answer: protein file, check, probe points, deck, the "
        "surfdpa scan, exports, ranked sites and the HTML report, into one folder");
    cmd->add_option("STRUCTURE", structure, "PDB or mmCIF file, optionally gzipped")->required();
    cmd->add_option("--out", out, "the folder for every file of the run")->required();
    add_structure_options(cmd, beads);
    add_probe_rule_options(cmd, rule);
    add_network_options(cmd, deck);
    cmd->add_option("--nmode", deck.nmode, "number of reference modes, 0 for all (or 7 and more)")
        ->capture_default_str();
    add_rank_option(cmd, rank);
    cmd->add_flag("!--no-check", check, "run the scan even when the check says it will fail");
    cmd->callback([this] { run(); });
  }

  void run() const {
    check_deck_values(deck);
    ProbeRule points = rule;
    points.contact_cutoff = deck.cutcl;
    check_rule(points);
    namespace fs = std::filesystem;
    // The run's files are named after the structure, on one line: the deck cannot hold a
    // line break in a file name.
    const std::string name = printable(structure_name(structure));
    const fs::path dir(out);
    const auto step = [](int n, const std::string& text) {
      std::cout << "[" << n << "/7] " << text << std::endl;
    };
    // The structure is read before the folder is made: a refused one leaves nothing behind.
    const StructureBeads read = read_structure_beads(structure, beads);
    const BeadSelection& selection = read.selection;
    write_notes(selection.notes);
    if (std::error_code error; !fs::create_directories(out, error) && error)
      throw PrepError("cannot make the folder '" + out + "': " + error.message());
    write_output(cacrd_text(selection.beads), (dir / (name + ".cacrd")).string());
    step(1, "protein file: " + std::to_string(selection.beads.size()) + " beads");

    const NetworkCheck network = check_network(selection.beads, deck);
    step(2, "network check: " + network.verdict);
    if (check && network.outlook == Outlook::fails)
      throw PrepError("the scan was not run: the check says " + network.verdict +
                      " (--no-check runs it)");

    if (points.placement == Placement::atoms && !has_side_chains(read)) {
      std::cerr << "surfdpa-prep: the structure holds C-alphas alone: probe points placed by "
                   "the C-alpha rule\n";
      points.placement = Placement::calpha;
    }
    const std::vector<Point> probes = probe_points(selection.beads, atoms_for(points, read), points);
    write_output(probe_text(probes), (dir / (name + ".surfcrd")).string());
    step(3, "probe points: " + std::to_string(probes.size()));

    DeckValues values = deck;
    values.cacrd = name + ".cacrd";
    values.surfcrd = name + ".surfcrd";
    values.score = name + ".score";
    write_output(deck_text(values), (dir / "deck.inp").string());
    step(4, "input deck: deck.inp");

    step(5, "surfdpa: scoring " + std::to_string(probes.size()) + " probe points");
    const int raw = run_scan(out);
    std::ifstream report_file(dir / "run.txt");
    std::string report;
    std::getline(report_file, report);
    report.erase(report.find_last_not_of(' ') + 1);
    if (raw != 0 || report.rfind("     0   ", 0) != 0)
      throw PrepError("the scan failed:" +
                      (report.empty() ? std::string(" no run report") : report));
    std::cout << "      run report:" << report << " (status, CPU seconds)" << std::endl;

    ExportCommand results;
    results.files = {(dir / (name + ".surfcrd")).string(), (dir / (name + ".score")).string(),
                     (dir / (name + ".cacrd")).string(), structure, beads};
    results.prefix = (dir / name).string();
    results.deck = (dir / "deck.inp").string();
    results.report = (dir / "run.txt").string();
    results.rank = rank;
    results.probe_rule = probe_rule_text(points);
    step(6, "exports, sites and report: " + results.prefix + "_*");
    results.run();
    step(7, "open " + results.prefix + "_report.html");
  }
};

// The subcommand named on the command line is one of the tool's, or the user is told which
// there are.
void check_subcommand(const CLI::App& app, int argc, char** argv) {
  std::string names;
  bool known = false;
  for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; })) {
    names += (names.empty() ? "" : ", ") + sub->get_name();
    known = known || (argc > 1 && sub->get_name() == argv[1]);
  }
  if (argc < 2) throw PrepError("a subcommand is needed: " + names + " (see --help)");
  if (!known && argv[1][0] != '-')
    throw PrepError("unknown subcommand '" + std::string(argv[1]) + "'; the subcommands are " +
                    names + " (see --help)");
}

}  // namespace

int main(int argc, char** argv) {
  // Past a file-size limit a write fails and is reported, instead of the process being killed
  // with its file half written.
  std::signal(SIGXFSZ, SIG_IGN);
  CLI::App app{"surfdpa-prep: prepares the inputs of a surfdpa scan and shows its scores"};
  app.set_version_flag("--version", version_text);
  app.require_subcommand(1);
  CacrdCommand cacrd;
  ProbesCommand probes;
  CheckCommand check;
  DeckCommand deck;
  ExportCommand exporter;
  SitesCommand sites;
  ScanCommand scan;
  scan.add(app);
  cacrd.add(app);
  probes.add(app);
  check.add(app);
  deck.add(app);
  exporter.add(app);
  sites.add(app);
  try {
    check_subcommand(app, argc, argv);
    app.parse(argc, argv);  // runs the chosen subcommand
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) return app.exit(e);  // --help, --version
    std::cerr << "surfdpa-prep: " << e.what() << " (see --help)\n";
    return 1;
  } catch (const PrepError& e) {
    std::cerr << "surfdpa-prep: " << e.what() << '\n';
    return 1;
  } catch (const CheckFailed&) {
    return 1;
  } catch (const std::bad_alloc&) {
    std::cerr << "surfdpa-prep: out of memory\n";
    return 1;
  } catch (const std::exception& e) {  // a library's failure that no check above foresaw
    std::cerr << "surfdpa-prep: cannot go on: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
