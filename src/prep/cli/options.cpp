/*
 * Adds the command-line options that the subcommands share, using CLI11, and reads the scan files
 * those options name. Each option writes straight into a field of the caller's BeadOptions,
 * ProbeRule, Deck, SiteRank or ScanFiles, so that object must outlive parsing. Choice options turn
 * a name, in any letter case, into an enum value through add_choice. ScanFiles makes --structure
 * and --cacrd require each other, and its scored() refuses a score file older than its inputs
 * before reading the scores. Notes go to standard error with the program's prefix.
 */
#include "prep/cli/options.hpp"

#include <filesystem>
#include <iostream>
#include <tuple>

#include "common/limits.hpp"

namespace surfdpa::prep {

namespace {

// An option that takes one of the named values; its default is the first.
template <typename T>
void add_choice(CLI::App* cmd, const std::string& name, T& value,
                const std::vector<std::pair<std::string, T>>& choices, const std::string& help) {
  // The listed names feed IsMember, which refuses any other text before the function below runs.
  std::vector<std::string> names;
  for (const auto& choice : choices) names.push_back(choice.first);
  cmd->add_option_function<std::string>(
         name,
         [&value, choices](const std::string& text) {
           // An exact match suffices: IsMember with ignore_case has already turned, for example,
           // "CALPHA" into the listed "calpha".
           for (const auto& [choice, meaning] : choices)
             if (choice == text) value = meaning;
         },
         help)
      ->transform(CLI::IsMember(names, CLI::ignore_case))
      ->default_str(choices.front().first);
}

// A score file older than the probe points or the protein is left from an earlier run (a
// rerun that failed keeps the old file).
void refuse_stale(const std::string& scores, const std::vector<std::string>& inputs) {
  namespace fs = std::filesystem;
  // The error_code overloads report failure instead of throwing.
  std::error_code error;
  const auto written = fs::last_write_time(scores, error);
  if (error) return;  // standard input, or unreadable: the reader says so
  for (const std::string& input : inputs) {
    // Each call resets error, so an input whose time cannot be read is skipped rather than
    // refused.
    const auto changed = fs::last_write_time(input, error);
    // Strictly newer: an input with the same time as the score file passes.
    if (!error && changed > written)
      throw PrepError("the score file '" + scores + "' is older than '" + input +
                      "': it is left from an earlier run; run the scan again");
  }
}

}  // namespace

void add_output_option(CLI::App* cmd, std::string& output) {
  cmd->add_option("-o,--output", output, "output file (default: standard output)");
}

void add_structure_options(CLI::App* cmd, BeadOptions& options) {
  cmd->add_option("--model", options.model, "model number, from 1")->capture_default_str();
  // Split at commas, so "A,B" keeps two chains.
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

void add_probe_rule_options(CLI::App* cmd, ProbeRule& rule) {
  add_choice(cmd, "--points", rule.placement,
             {{"atoms", Placement::atoms}, {"calpha", Placement::calpha}},
             "how probe points are placed: atoms (where a ligand atom could sit, from all heavy "
             "atoms) or calpha (by the distance to the C-alphas)");
  // The first entry's std::tuple fixes the element type for the whole braced list, so the rest are
  // plain braces and every pointer must point to one type.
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

void add_network_options(CLI::App* cmd, Deck& deck, bool with_nmode) {
  // The same tuple form: every pointer goes into the caller's deck, protein and probe fields
  // alike, so the deck must outlive parsing.
  for (const auto& [name, value, help] :
       {std::tuple{"--kcc", &deck.protein.kcc,
                   "spring constant of protein beads of one chain that are "
                   "not sequence neighbours"},
        {"--kseq", &deck.protein.kseq,
         "spring constant of sequence neighbours (consecutive beads of "
         "one chain)"},
        {"--kchain", &deck.protein.kchain, "spring constant of beads of different chains"},
        {"--kcl", &deck.probe.kcl, "spring constant of a protein bead and the probe"},
        {"--kll", &deck.probe.kll, "spring constant of two probe beads"},
        {"--cutcc", &deck.protein.cutcc, "cutoff of springs within one chain (A)"},
        {"--cutchain", &deck.protein.cutchain, "cutoff of springs between chains (A)"},
        {"--cutcl", &deck.probe.cutcl, "cutoff of protein-probe springs (A); the probes' --cutoff"},
        {"--cutll", &deck.probe.cutll, "cutoff of probe-probe springs (A)"},
        {"--evcut", &deck.evcut,
         "eigenvalue threshold: exactly six eigenvalues lie below "
         "it; a probe point whose perturbed eigenvalue does is "
         "marked -9999.0"}})
    cmd->add_option(name, *value, help)->capture_default_str();
  // The deck command passes true and the check command false.
  if (with_nmode)
    cmd->add_option("--nmode", deck.nmode, "number of reference modes, 0 for all (or 7 and more)")
        ->capture_default_str();
}

void add_rank_option(CLI::App* cmd, SiteRank& rank) {
  // combined is listed first, so it is the default shown in the help.
  add_choice(cmd, "--rank", rank,
             {{"combined", SiteRank::combined}, {"dynamics", SiteRank::dynamics}},
             "how sites are ranked: combined (dynamics, buriedness, size, chain ends) or "
             "dynamics (the best score alone)");
}

void write_notes(const std::vector<std::string>& notes) {
  // Each note goes on its own line with the program's prefix.
  for (const std::string& note : notes) std::cerr << "surfdpa-prep: " << note << '\n';
}

void ScanFiles::add(CLI::App* cmd) {
  cmd->add_option("--probes", probes, "probe-point file")->required();
  cmd->add_option("--scores", scores, "score file of the scan")->required();
  auto* from = cmd->add_option("--structure", structure, "the structure the protein file came from");
  cmd->add_option("--cacrd", cacrd, "the scan's protein file (needed with --structure)")
      ->needs(from);
  // --structure and --cacrd need each other: giving one alone is a parse error.
  from->needs("--cacrd");
  // The structure options fill beads, which are used when the structure is read.
  add_structure_options(cmd, beads);
}

std::vector<ProbeScore> ScanFiles::scored() const {
  // The protein file joins the staleness check only when --structure is given, since --cacrd comes
  // with it; a run with a structure checks both probes and cacrd.
  refuse_stale(scores, structure.empty() ? std::vector{probes} : std::vector{probes, cacrd});
  return read_scores(probes, scores);
}

StructureBeads ScanFiles::structure_beads() const {
  StructureBeads read = read_structure_beads(structure, beads);
  std::vector<Bead> network = read_cacrd(cacrd);
  name_residues(network, read.selection.beads);
  return read;
}

}  // namespace surfdpa::prep
