// surfdpa-prep: the steps around a scan. From a PDB or mmCIF file to the protein file, the
// probe points and the input deck; from the scores back to pictures of the structure.
#include <CLI/CLI.hpp>

#include <fstream>
#include <iostream>

#include "prep/beads.hpp"
#include "prep/deck.hpp"
#include "prep/export.hpp"
#include "prep/probes.hpp"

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

void add_structure_options(CLI::App* cmd, BeadOptions& options) {
  cmd->add_option("--model", options.model, "model number, from 1")->capture_default_str();
  cmd->add_option("--chains", options.chains, "chains to keep, e.g. A,B (default: all)")
      ->delimiter(',');
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"surfdpa-prep: prepares the inputs of a surfdpa scan and shows its scores"};
  app.require_subcommand(1);

  std::string structure, output;
  BeadOptions bead_options;
  auto* cacrd =
      app.add_subcommand("cacrd", "write the protein file: one C-alpha bead per amino acid");
  cacrd->add_option("STRUCTURE", structure, "PDB or mmCIF file, optionally gzipped")->required();
  add_structure_options(cacrd, bead_options);
  cacrd->add_option("-o,--output", output, "output file (default: standard output)");

  std::string cacrd_path;
  ProbeRule rule;
  auto* probes = app.add_subcommand("probes", "write probe points on the protein surface");
  probes->add_option("CACRD", cacrd_path, "protein file")->required();
  probes->add_option("--spacing", rule.spacing, "grid spacing (A)")->capture_default_str();
  probes->add_option("--padding", rule.padding, "padding of the protein's box (A)")
      ->capture_default_str();
  probes
      ->add_option("--min-distance", rule.min_distance, "smallest distance to the nearest bead (A)")
      ->capture_default_str();
  probes
      ->add_option("--max-distance", rule.max_distance, "largest distance to the nearest bead (A)")
      ->capture_default_str();
  probes->add_option("--cutoff", rule.contact_cutoff, "contact cutoff, the scan's cutcl (A)")
      ->capture_default_str();
  probes->add_option("--min-contacts", rule.min_contacts, "fewest beads within the cutoff")
      ->capture_default_str();
  probes
      ->add_option("--max-contacts", rule.max_contacts,
                   "most beads within the cutoff (at most 200)")
      ->capture_default_str();
  probes->add_option("-o,--output", output, "output file (default: standard output)");

  DeckValues deck;
  auto* deck_cmd = app.add_subcommand("deck", "write the input deck of a scan");
  deck_cmd->add_option("--cacrd", deck.cacrd, "protein file")->required();
  deck_cmd->add_option("--surfcrd", deck.surfcrd, "probe-point file")->required();
  deck_cmd->add_option("--score", deck.score, "score file to write")->required();
  for (auto [name, value] : {std::pair{"--kcc", &deck.kcc},
                             {"--kseq", &deck.kseq},
                             {"--kcl", &deck.kcl},
                             {"--kll", &deck.kll},
                             {"--kchain", &deck.kchain},
                             {"--cutcc", &deck.cutcc},
                             {"--cutcl", &deck.cutcl},
                             {"--cutll", &deck.cutll},
                             {"--cutchain", &deck.cutchain},
                             {"--evcut", &deck.evcut}})
    deck_cmd->add_option(name, *value)->capture_default_str();
  deck_cmd->add_option("--nmode", deck.nmode, "number of modes, 0 for all")->capture_default_str();
  deck_cmd->add_option("-o,--output", output, "output file (default: standard output)");

  std::string probes_path, scores_path, prefix;
  double radius = 8.0;
  auto* export_cmd =
      app.add_subcommand("export", "write the scores as PDB files and an SVG profile");
  export_cmd->add_option("--probes", probes_path, "probe-point file")->required();
  export_cmd->add_option("--scores", scores_path, "score file of the scan")->required();
  export_cmd->add_option("--structure", structure, "the structure the protein file came from");
  add_structure_options(export_cmd, bead_options);
  export_cmd
      ->add_option("--radius", radius,
                   "probes within this distance of a C-alpha score its residue (A)")
      ->capture_default_str();
  export_cmd
      ->add_option("--prefix", prefix,
                   "output prefix: PREFIX_probes.pdb, PREFIX_residues.pdb, PREFIX_profile.svg")
      ->required();

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e);
  }

  try {
    if (*cacrd) {
      std::map<std::string, char> renamed;
      const std::vector<Bead> beads = read_beads(structure, bead_options, renamed);
      for (const auto& [name, label] : renamed)
        std::cerr << "surfdpa-prep: chain '" << name << "' is labelled '" << label << "'\n";
      write_output(cacrd_text(beads), output);
    } else if (*probes) {
      write_output(probe_text(probe_points(read_cacrd(cacrd_path), rule)), output);
    } else if (*deck_cmd) {
      write_output(deck_text(deck), output);
    } else if (*export_cmd) {
      const std::vector<ProbeScore> scores = read_scores(probes_path, scores_path);
      write_output(probes_pdb(scores), prefix + "_probes.pdb");
      if (!structure.empty()) {
        std::map<std::string, char> renamed;
        const std::vector<Bead> beads = read_beads(structure, bead_options, renamed);
        const std::vector<double> per_bead = residue_scores(beads, scores, radius);
        write_output(scored_structure_pdb(structure, bead_options, per_bead),
                     prefix + "_residues.pdb");
        write_output(profile_svg(beads, per_bead), prefix + "_profile.svg");
      }
    }
  } catch (const PrepError& e) {
    std::cerr << "surfdpa-prep: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
