#pragma once
// A whole scan in this process, for the Python package: the steps of `surfdpa-prep scan`, with
// the probe points scored here, against the same reference modes and with the same arithmetic,
// instead of by the surfdpa program; and the folder of files that `scan --out` writes.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/status.hpp"
#include "dpa/dpa.hpp"
#include "prep/scan_pipeline.hpp"

namespace surfdpa::python {

// A status that is not 0: the run report's code and message. what() is the run report line
// after `prefix` (prep::scan_failed_prefix when `surfdpa-prep scan` refuses it so).
class StatusFailure : public std::runtime_error {
 public:
  StatusFailure(const Status& status, std::string_view prefix);
  StatusFailure(const prep::RunReport& report, std::string_view prefix);
  std::int32_t code;
  std::string message;  // the status message without the blanks around it
};

// A file that cannot be opened or written (errno names why): the tool's message.
class FileError : public std::runtime_error {
 public:
  FileError(const std::string& message, int number) : std::runtime_error(message), error(number) {}
  int error;
};

// The protein beads and the probe points as the surfdpa program reads them back from the files
// the tool writes (three decimals), in its arrays.
struct ScanInput {
  std::vector<double> crd;       // x, y, z per bead
  std::vector<char> chain;       // the chain label of each bead
  std::vector<double> probecrd;  // x, y, z per probe point
};
ScanInput read_back(const std::string& cacrd_text, const std::string& probe_text);

// Everything a scan made, from the structure to the sites. It holds the structure that its
// residues point into: it is not copied.
struct ScanRun {
  std::string structure;  // the structure file as given
  std::string name;       // the run's files are named after it
  prep::ScanSettings settings;
  prep::StructureBeads read;
  prep::NetworkCheck network;
  prep::PlacedProbes probes;
  Deck deck;
  std::string cacrd_text, probe_text, deck_text;
  ScanInput input;             // the beads and the points as the scoring read them
  std::vector<double> scores;  // the score of each probe point, unrounded
  prep::RunReport report;
  prep::ScanResults results;
  std::vector<std::string> notes;  // what `surfdpa-prep scan` writes on the error stream

  ScanRun() = default;
  ScanRun(const ScanRun&) = delete;
  ScanRun& operator=(const ScanRun&) = delete;
};

// Runs the scan of a structure file: every refusal of `surfdpa-prep scan` is thrown as its
// PrepError (a structure that cannot be opened as FileError), a failed scan as StatusFailure.
std::unique_ptr<ScanRun> run_scan(const std::string& structure, const prep::ScanSettings& settings,
                                  dpa::Compute compute);

// Writes the files of `scan --out FOLDER`: the protein file, the probe points, the deck, the
// score file, the run report (run.txt) and the results; returns the notes on files left out.
// Throws FileError when the folder or a file cannot be written.
std::vector<std::string> write_scan_folder(const ScanRun& run, const std::string& folder);

}  // namespace surfdpa::python
