// surfdpa-prep: the steps around a scan. From a PDB or mmCIF file to the protein file, the
// probe points and the input deck; from the scores back to pictures of the structure. Each
// subcommand is a small struct: its options, and what it does once they are parsed.
#include <CLI/CLI.hpp>

#include <fstream>
#include <iostream>

#include "common/limits.hpp"
#include "prep/beads.hpp"
#include "prep/check.hpp"
#include "prep/deck.hpp"
#include "prep/error.hpp"
#include "prep/export.hpp"
#include "prep/probes.hpp"
#include "prep/structure.hpp"

namespace {

using namespace surfdpa::prep;

void write_output(const std::string& text, const std::string& path) {
  if (path.empty() || path == "-") {
    std::cout << text;
    return;
  }
  std::ofstream out(path, std::ios::binary);
  out << text;
  out.close();
  if (!out) throw PrepError("cannot write '" + path + "'");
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
    const BeadSelection selection = read_beads(structure, beads);
    write_notes(selection.notes);
    write_output(cacrd_text(selection.beads), output);
  }
};

struct ProbesCommand {
  std::string cacrd, output;
  ProbeRule rule;

  void add(CLI::App& app) {
    auto* cmd = app.add_subcommand("probes", "write probe points on the protein surface");
    cmd->add_option("CACRD", cacrd, "protein file")->required();
    const std::string most = "most beads within the cutoff (at most " +
                             std::to_string(surfdpa::limits::max_contact_beads) + ")";
    for (const auto& [name, value, help] :
         {std::tuple{"--spacing", &rule.spacing, "grid spacing (A)"},
          {"--padding", &rule.padding, "padding of the protein's box (A)"},
          {"--min-distance", &rule.min_distance, "smallest distance to the nearest bead (A)"},
          {"--max-distance", &rule.max_distance, "largest distance to the nearest bead (A)"},
          {"--cutoff", &rule.contact_cutoff, "contact cutoff, the scan's cutcl (A)"}})
      cmd->add_option(name, *value, help)->capture_default_str();
    cmd->add_option("--min-contacts", rule.min_contacts, "fewest beads within the cutoff")
        ->capture_default_str();
    cmd->add_option("--max-contacts", rule.max_contacts, most)->capture_default_str();
    add_output_option(cmd, output);
    cmd->callback([this] { run(); });
  }

  void run() const { write_output(probe_text(probe_points(read_cacrd(cacrd), rule)), output); }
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

struct ExportCommand {
  std::string probes, scores, structure, prefix;
  BeadOptions beads;
  double radius = 8.0;

  void add(CLI::App& app) {
    auto* cmd = app.add_subcommand("export", "write the scores as PDB files and an SVG profile");
    cmd->add_option("--probes", probes, "probe-point file")->required();
    cmd->add_option("--scores", scores, "score file of the scan")->required();
    cmd->add_option("--structure", structure, "the structure the protein file came from");
    add_structure_options(cmd, beads);
    cmd->add_option("--radius", radius,
                    "probes within this distance of a C-alpha score its residue (A)")
        ->capture_default_str();
    cmd->add_option("--prefix", prefix,
                    "output prefix: PREFIX_probes.pdb, PREFIX_residues.pdb, PREFIX_profile.svg")
        ->required();
    cmd->callback([this] { run(); });
  }

  void run() const {
    const std::vector<ProbeScore> scored = read_scores(probes, scores);
    write_output(probes_pdb(scored), prefix + "_probes.pdb");
    if (structure.empty()) return;
    StructureBeads read = read_structure_beads(structure, beads);
    const std::vector<double> per_bead = residue_scores(read.selection.beads, scored, radius);
    write_output(scored_structure_pdb(read, beads, per_bead), prefix + "_residues.pdb");
    write_output(profile_svg(read.selection.beads, per_bead), prefix + "_profile.svg");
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
  CLI::App app{"surfdpa-prep: prepares the inputs of a surfdpa scan and shows its scores"};
  app.set_version_flag("--version", "surfdpa-prep " SURFDPA_VERSION);
  app.require_subcommand(1);
  CacrdCommand cacrd;
  ProbesCommand probes;
  CheckCommand check;
  DeckCommand deck;
  ExportCommand exporter;
  cacrd.add(app);
  probes.add(app);
  check.add(app);
  deck.add(app);
  exporter.add(app);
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
