/*
 * Runs a whole scan inside the process. run_scan takes a structure file through the preparation
 * steps: bead selection, network check, probe placement and deck. It writes the protein and probe
 * texts, reads both back the way the scoring program would, scores every point against the
 * reference modes and turns the scores into results. Every intermediate goes into one heap-held
 * ScanRun, which write_scan_folder later turns into the folder of files. Failures leave as
 * exceptions: PrepError from preparation, FileError for files, and StatusFailure for a scoring
 * status that failed.
 */
#include "python/scan_run.hpp"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <filesystem>
#include <iostream>
#include <sstream>

#include "driver/run_driver.hpp"
#include "enm/hessian_apoprotein.hpp"
#include "prep/output.hpp"
#include "scan/gene_surfdpa.hpp"
#include "scan/score_file.hpp"
#include "scan/score_points.hpp"

namespace surfdpa::python {

namespace {

// The three coordinates that begin a line of the protein or probe-point file, converted as the
// surfdpa program reads them (the same correctly rounded conversion).
void read_line(std::istringstream& line, std::vector<double>& xyz) {
  // Exactly three values are pushed per line. A token that is missing or not a number leaves value
  // at 0, because from_chars does not write on failure; a line with two numbers therefore gives a
  // third coordinate of 0.
  for (int d = 0; d < 3; ++d) {
    std::string token;
    line >> token;
    double value = 0;
    std::from_chars(token.data(), token.data() + token.size(), value);
    xyz.push_back(value);
  }
}

// The scoring of the surfdpa program: the reference modes of the protein, then every probe
// point, the CPU seconds measured around both. Sets status as that program does.
void score_scan(Status& status, const ScanInput& input, const Deck& deck, dpa::Compute compute,
                std::vector<double>& scores, float& seconds) {
  const auto natom = static_cast<std::int64_t>(input.chain.size());
  const std::int64_t nmode = clamp_nmode(deck.nmode, natom);
  const float t_start = cpu_seconds();
  const dpa::ReferenceModes modes =
      hessian_apoprotein(status, input.crd, input.chain, deck.protein, deck.evcut, nmode, compute);
  // A failed mode build returns before any point is scored, leaving seconds at the caller's value.
  if (status.failed()) return;
  // The callback appends scores in point order, so scores[p] belongs to the coordinate triple at
  // 3p. On a failing point, the scores of the points before it stay in the vector.
  if (!score_points(status, input.crd, input.probecrd, deck.probe, modes, deck.evcut, compute,
                    std::cout, [&](std::int64_t, double score) { scores.push_back(score); }))
    return;
  // The elapsed time is a single-precision difference, as in the program's report.
  seconds = cpu_seconds() - t_start;
}

// The structure's beads; a file that cannot be opened is a FileError with the tool's message.
prep::StructureBeads read_structure(const std::string& path, const prep::BeadOptions& options) {
  try {
    return prep::read_structure_beads(path, options);
  } catch (const prep::PrepError& e) {
    // After a PrepError the cause is sorted out. A path other than "-" that access() cannot read
    // becomes a FileError with access's errno. A directory becomes EISDIR. Anything else is
    // rethrown unchanged.
    if (path != "-" && ::access(path.c_str(), R_OK) != 0) throw FileError(e.what(), errno);
    // The error_code overload keeps this check from throwing on its own.
    if (std::error_code ignored; std::filesystem::is_directory(path, ignored))
      throw FileError(e.what(), EISDIR);
    throw;
  }
}

void write_file(const std::string& text, const std::filesystem::path& path) {
  try {
    prep::write_output(text, path.string());
  } catch (const prep::PrepError& e) {
    // The errno carried is whatever it holds when the PrepError is caught.
    throw FileError(e.what(), errno);
  }
}

}  // namespace

// Delegates to the RunReport constructor, so both constructors take the code, text and line from a
// parsed report.
StatusFailure::StatusFailure(const Status& status, std::string_view prefix)
    : StatusFailure(prep::parse_run_report(failure_report(status)), prefix) {}

StatusFailure::StatusFailure(const prep::RunReport& report, std::string_view prefix)
    : std::runtime_error(std::string(prefix) + report.line),
      code(report.status),
      message(report.text) {}

ScanInput read_back(const std::string& cacrd_text, const std::string& probe_text) {
  ScanInput input;
  std::istringstream beads(cacrd_text), probes(probe_text);
  // Every line counts as a bead, a blank one included, which gives coordinates 0 0 0 and chain '
  // '.
  for (std::string text; std::getline(beads, text);) {
    std::istringstream line(text);
    read_line(line, input.crd);
    std::string resname, label;
    line >> resname >> label;
    // Only the label's first character is kept; a missing label becomes a blank.
    input.chain.push_back(label.empty() ? ' ' : label[0]);
  }
  for (std::string text; std::getline(probes, text);) {
    std::istringstream line(text);
    read_line(line, input.probecrd);
  }
  return input;
}

std::unique_ptr<ScanRun> run_scan(const std::string& structure, const prep::ScanSettings& settings,
                                  dpa::Compute compute) {
  auto run = std::make_unique<ScanRun>();
  run->structure = structure;
  run->settings = settings;
  // The settings are checked before the structure is opened.
  prep::check_scan_settings(settings);
  run->name = prep::structure_name(structure);
  // results later point into run->read, which is why the run is built in place on the heap and
  // ScanRun cannot be copied.
  run->read = read_structure(structure, settings.beads);
  const std::vector<prep::Bead>& beads = run->read.selection.beads;
  run->notes = run->read.selection.notes;
  run->cacrd_text = prep::cacrd_text(beads);
  run->network = prep::check_scan_network(beads, settings);
  run->probes = prep::place_scan_probes(run->read, settings);
  // Notes accumulate in this order: selection, probe placement, then results.
  run->notes.insert(run->notes.end(), run->probes.notes.begin(), run->probes.notes.end());
  run->probe_text = prep::probe_text(run->probes.points);
  run->deck = prep::scan_deck(run->name, settings);
  run->deck_text = deck_text(run->deck);

  // Scoring uses the coordinates as read back from the written text, not the beads themselves, so
  // the scores match what the program gets from the files.
  run->input = read_back(run->cacrd_text, run->probe_text);
  const ScanInput& input = run->input;
  Status status;
  float seconds = 0;
  score_scan(status, input, run->deck, compute, run->scores, seconds);
  if (status.failed()) throw StatusFailure(status, prep::scan_failed_prefix);
  run->report = prep::parse_run_report(success_report(0, seconds));

  // The scored points as the score file gives them back: the probe's coordinates and the
  // score with the decimals written.
  std::vector<prep::ProbeScore> scored;
  for (std::size_t p = 0; p < run->scores.size(); ++p) {
    // Point p starts at element 3p; for example, p = 2 reads elements 6, 7 and 8.
    const double* xyz = input.probecrd.data() + 3 * p;
    scored.push_back({{xyz[0], xyz[1], xyz[2]}, printed_score(run->scores[p])});
  }
  run->results = prep::find_results(std::move(scored), &run->read, settings.beads, settings.rank);
  run->notes.insert(run->notes.end(), run->results.notes.begin(), run->results.notes.end());
  return run;
}

std::vector<std::string> write_scan_folder(const ScanRun& run, const std::string& folder) {
  namespace fs = std::filesystem;
  // create_directories returns false both for a folder that already exists and on failure. Only a
  // set error counts as failure, so an existing folder is reused.
  if (std::error_code error; !fs::create_directories(folder, error) && error)
    throw FileError("cannot make the folder '" + folder + "': " + error.message(), error.value());
  const fs::path dir(folder);
  write_file(run.cacrd_text, dir / (run.name + ".cacrd"));
  write_file(run.probe_text, dir / (run.name + ".surfcrd"));
  write_file(run.deck_text, dir / "deck.inp");
  std::string scores;
  // Serials start at 1; for example, the first point (p = 0) gets serial 1, as in the score file
  // the program writes.
  for (std::size_t p = 0; p < run.scores.size(); ++p)
    scores += score_line(run.input.probecrd.data() + 3 * p, run.scores[p],
                         static_cast<std::int64_t>(p + 1)) +
              "\n";
  write_file(scores, dir / (run.name + ".score"));
  write_file(run.report.line + "\n", dir / "run.txt");
  // A PrepError from writing the results is turned into a FileError like the other files.
  try {
    return prep::write_results((dir / run.name).string(), run.results, &run.read,
                               run.settings.beads,
                               prep::describe_scan(run.structure, run.deck, run.probes.rule,
                                                   run.settings.rank, run.report.line));
  } catch (const prep::PrepError& e) {
    throw FileError(e.what(), errno);
  }
}

}  // namespace surfdpa::python
