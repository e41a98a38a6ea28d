#include "scan/gene_surfdpa.hpp"

#include <array>
#include <ctime>
#include <iostream>
#include <optional>
#include <vector>

#include "common/free_format.hpp"
#include "scan/progress.hpp"
#include "scan/score_file.hpp"
#include "scan/score_points.hpp"

namespace surfdpa {

namespace {

// A coordinate file with its two failures.
struct CoordinateFile {
  const std::string& name;
  const Failure& cannot_open;
  const Failure& cannot_read;
};

std::optional<TextInput> open_coordinates(Status& status, const CoordinateFile& file) {
  TextInput input(file.name);
  if (!input.is_open()) {
    status.fail(file.cannot_open);
    return std::nullopt;
  }
  return input;
}

// Reads one record. A value that cannot be read sets the file's read code; an end of file
// inside a record, or a file that cannot be read at all, has no code of its own and ends the run.
bool read_coordinate_record(Status& status, const CoordinateFile& file, TextInput& input,
                            std::span<const Field> fields, std::int64_t record) {
  const ReadResult result = read_record(input, fields);
  if (result.outcome == ReadResult::Outcome::read_error) {
    status.fail(file.cannot_read);
    return false;
  }
  if (!result.ok())
    throw IoError("file '" + file.name + "', record " + std::to_string(record) + ": " +
                  result.describe(fields));
  return true;
}

// Scores every probe point in file order, the lines of a round written once its points are
// scored. The first failing point ends the scan; the lines of the points before it stay written.
bool score_probes(Status& status, const Deck& deck, const std::vector<double>& crd,
                  const std::vector<double>& probecrd, const dpa::ReferenceModes& modes,
                  dpa::Compute compute, Progress& progress) {
  ScoreFile out(file_name(deck.score));
  const std::int64_t nsurf = static_cast<std::int64_t>(probecrd.size()) / 3;
  progress.stage("scoring " + std::to_string(nsurf) + " probe points");
  const auto write_line = [&](std::int64_t p, double score) {
    out.write_line(score_line(probecrd.data() + 3 * (p - 1), score, p));
    progress.points(p, nsurf);
  };
  if (!score_points(status, crd, probecrd, deck.probe, modes, deck.evcut, compute, std::cout,
                    write_line))
    return false;
  out.close();
  return true;
}

}  // namespace

// Bead a: x, y, z, a residue name (not used) and a one-character chain label.
bool read_protein(Status& status, const std::string& name, std::int64_t natom,
                  std::vector<double>& crd, std::vector<char>& chain) {
  chain.assign(static_cast<std::size_t>(natom), ' ');
  crd.assign(static_cast<std::size_t>(3 * natom), 0.0);
  const CoordinateFile file{name, failures::open_cacrd, failures::read_cacrd};
  std::optional<TextInput> input = open_coordinates(status, file);
  if (!input) return false;
  std::string resname;
  std::string label;
  for (std::int64_t a = 1; a <= natom; ++a) {
    double* xyz = crd.data() + 3 * (a - 1);
    const std::array<Field, 5> fields{Field{"x", xyz}, Field{"y", xyz + 1}, Field{"z", xyz + 2},
                                      Field{"residue name", TextField{&resname, 3}},
                                      Field{"chain label", TextField{&label, 1}}};
    label = " ";
    if (!read_coordinate_record(status, file, *input, fields, a)) return false;
    chain[a - 1] = label[0];
  }
  return true;
}

// Probe point p: x, y, z.
bool read_probes(Status& status, const std::string& name, std::int64_t nsurf,
                 std::vector<double>& probecrd) {
  probecrd.assign(static_cast<std::size_t>(3 * nsurf), 0.0);
  const CoordinateFile file{name, failures::open_surfcrd, failures::read_surfcrd};
  std::optional<TextInput> input = open_coordinates(status, file);
  if (!input) return false;
  for (std::int64_t p = 1; p <= nsurf; ++p) {
    double* xyz = probecrd.data() + 3 * (p - 1);
    const std::array<Field, 3> fields{Field{"x", xyz}, Field{"y", xyz + 1}, Field{"z", xyz + 2}};
    if (!read_coordinate_record(status, file, *input, fields, p)) return false;
  }
  return true;
}

float cpu_seconds() {
  return static_cast<float>(static_cast<double>(std::clock()) / CLOCKS_PER_SEC);
}

void gene_surfdpa(Status& status, const Deck& deck, std::int64_t natom, std::int64_t nsurf,
                  std::int64_t nmode, dpa::Compute compute, float& t_start, float& t_end) {
  std::vector<char> chain;
  std::vector<double> crd, probecrd;
  t_start = cpu_seconds();
  if (!read_protein(status, file_name(deck.cacrd), natom, crd, chain)) return;
  if (!read_probes(status, file_name(deck.surfcrd), nsurf, probecrd)) return;
  Progress progress;
  progress.stage("reference modes of " + std::to_string(natom) + " beads (" +
                 std::to_string(nmode) + " modes)");
  const dpa::ReferenceModes modes =
      hessian_apoprotein(status, crd, chain, deck.protein, deck.evcut, nmode, compute);
  if (status.failed()) return;
  if (!score_probes(status, deck, crd, probecrd, modes, compute, progress)) return;
  t_end = cpu_seconds();
}

}  // namespace surfdpa
