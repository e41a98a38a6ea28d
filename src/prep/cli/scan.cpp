// surfdpa-prep scan: from a structure to the answer, every file of the run in one folder; and
// surfdpa-prep name: the name a scan gives a structure's files.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>

#include "prep/cli/options.hpp"
#include "prep/output.hpp"
#include "prep/scan_pipeline.hpp"

extern char** environ;

namespace surfdpa::prep {

namespace {

namespace fs = std::filesystem;

// The surfdpa program beside this one, or the one on the PATH.
std::string scan_program() {
  std::error_code error;
  const auto self = fs::read_symlink("/proc/self/exe", error);
  if (!error && fs::exists(self.parent_path() / "surfdpa"))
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

// The run report the scan left in `folder`, which must say that it scored every point: the
// last line of its output (warnings of the eigensolver come before it).
RunReport finished_run(int exit_status, const fs::path& folder) {
  std::ifstream file(folder / "run.txt");
  std::string line;
  for (std::string next; std::getline(file, next);) line = next;
  try {
    const RunReport report = parse_run_report(line);
    if (exit_status == 0 && report.status == 0) return report;
  } catch (const PrepError&) {  // not a run report: the scan did not end in order
  }
  throw scan_failed(line.substr(0, line.find_last_not_of(' ') + 1));
}

void step(int n, const std::string& text) {
  std::cout << "[" << n << "/7] " << text << std::endl;
}

struct ScanCommand {
  std::string structure, out;
  ScanSettings settings;

  void run() const {
    check_scan_settings(settings);
    const std::string name = structure_name(structure);
    const fs::path dir(out);
    // The structure is read before the folder is made: a refused one leaves nothing behind.
    const StructureBeads read = read_structure_beads(structure, settings.beads);
    const std::vector<Bead>& beads = read.selection.beads;
    write_notes(read.selection.notes);
    if (std::error_code error; !fs::create_directories(out, error) && error)
      throw PrepError("cannot make the folder '" + out + "': " + error.message());
    write_output(cacrd_text(beads), (dir / (name + ".cacrd")).string());
    step(1, "protein file: " + std::to_string(beads.size()) + " beads");

    step(2, "network check: " + check_scan_network(beads, settings).verdict);

    const PlacedProbes probes = place_scan_probes(read, settings);
    write_notes(probes.notes);
    write_output(probe_text(probes.points), (dir / (name + ".surfcrd")).string());
    step(3, "probe points: " + std::to_string(probes.points.size()));

    const Deck deck = scan_deck(name, settings);
    write_output(deck_text(deck), (dir / "deck.inp").string());
    step(4, "input deck: deck.inp");

    step(5, "surfdpa: scoring " + std::to_string(probes.points.size()) + " probe points");
    // A score file of an earlier run is no answer to this one.
    std::error_code ignored;
    fs::remove(dir / deck.score, ignored);
    const RunReport report = finished_run(run_scan(out), dir);
    std::cout << "      run report:" << report.line << " (status, CPU seconds)" << std::endl;

    const std::string prefix = (dir / name).string();
    step(6, "exports, sites and report: " + prefix + "_*");
    const RunDescription run =
        describe_scan(structure, deck, probes.rule, settings.rank, report.line);
    const ScanResults results =
        find_results(read_scores(dir / (name + ".surfcrd"), dir / (name + ".score")), &read,
                     settings.beads, settings.rank);
    write_notes(results.notes);
    write_notes(write_results(prefix, results, &read, settings.beads, run));
    std::cout << sites_table(results.sites, results.beads, 5);
    step(7, "open " + prefix + "_report.html");
  }
};

}  // namespace

void add_scan_command(CLI::App& app) {
  auto command = std::make_shared<ScanCommand>();
  ScanSettings& settings = command->settings;
  auto* cmd = app.add_subcommand(
      "scan",
      "from a structure to the answer: protein file, check, probe points, deck, the "
      "surfdpa scan, exports, ranked sites and the HTML report, into one folder");
  cmd->add_option("STRUCTURE", command->structure, "PDB or mmCIF file, optionally gzipped")
      ->required();
  cmd->add_option("--out", command->out, "the folder for every file of the run")->required();
  add_structure_options(cmd, settings.beads);
  add_probe_rule_options(cmd, settings.rule);
  add_network_options(cmd, settings.deck, true);
  add_rank_option(cmd, settings.rank);
  cmd->add_flag("!--no-check", settings.check,
                "run the scan even when the check says it will fail");
  cmd->callback([command] { command->run(); });
}

void add_name_command(CLI::App& app) {
  struct Names {
    std::vector<std::string> paths;
    bool zero = false;
  };
  auto names = std::make_shared<Names>();
  auto* cmd = app.add_subcommand(
      "name", "print the name scan gives each structure's files (1ubi.pdb.gz: 1ubi), a line each");
  cmd->add_option("STRUCTURE", names->paths, "structure files")->required();
  cmd->add_flag("-z,--zero", names->zero, "end each name with a zero byte, not a line break");
  cmd->callback([names] {
    for (const std::string& path : names->paths)
      std::cout << structure_name(path) << (names->zero ? '\0' : '\n');
  });
}

}  // namespace surfdpa::prep
