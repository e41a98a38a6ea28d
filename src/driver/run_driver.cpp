/*
 * Reads the input deck, counts the records of the protein and surface coordinate files, clamps the
 * number of modes, runs the scan and prints one report line. A file that cannot be counted prints
 * an error line and ends the run before any scan.
 */
#include "driver/run_driver.hpp"

#include <cmath>
#include <iostream>
#include <limits>

#include "common/fixed_format.hpp"
#include "common/limits.hpp"

namespace surfdpa {

std::optional<std::int64_t> initial(const std::string& name) {
  TextInput input(file_name(name));
  if (!input.is_open()) return std::nullopt;
  std::int64_t count = 0;
  for (;;) {
    // The loop reads records until end of file. Any other failed read gives nothing, so a partly
    // readable file is rejected rather than counted short.
    const ReadResult result = read_record(input, {});
    if (result.outcome == ReadResult::Outcome::end_of_file) return count;
    if (!result.ok()) return std::nullopt;
    ++count;
  }
}

std::string record_count_error_line(const std::string& name) {
  return blanks(1) + int_field(-1, 11) + blanks(1) +
         "  error occur in read input crd file:" + fit_text(name, limits::file_name_length);
}

std::int64_t clamp_nmode(std::int32_t nmode, std::int64_t natom) {
  const std::int64_t n = 3 * natom;
  // With natom 100, n is 300: nmode 0 or 400 becomes 300, and nmode 20 stays 20.
  return (nmode > n || nmode <= 0) ? n : nmode;
}

std::string success_report(std::int32_t ierr, float seconds) {
  return blanks(1) + int_field(ierr, 5) + blanks(3) + real_field(seconds, 10, 3);
}

std::string failure_report(const Status& status) {
  return blanks(1) + int_field(status.ierr, 5) + blanks(3) + status.errmsg;
}

int run_surfdpa(TextInput& deck_input, dpa::Compute compute) {
  const Deck deck = read_deck(deck_input);
  std::optional<std::int64_t> natom = initial(deck.cacrd);
  if (!natom) {
    std::cout << record_count_error_line(deck.cacrd) << '\n';
    return 0;
  }
  std::optional<std::int64_t> nsurf = initial(deck.surfcrd);
  if (!nsurf) {
    std::cout << record_count_error_line(deck.surfcrd) << '\n';
    return 0;
  }
  const std::int64_t nmode = clamp_nmode(deck.nmode, *natom);
  Status status;
  float t_start = 0;
  float t_end = 0;
  // This sets the status and both times. The times are read only on success.
  gene_surfdpa(status, deck, *natom, *nsurf, nmode, compute, t_start, t_end);
  // The elapsed time is a single-precision difference.
  const float elapsed = t_end - t_start;
  // A failed status reports its message in place of the elapsed time.
  std::cout << (status.failed() ? failure_report(status) : success_report(status.ierr, elapsed))
            << '\n';
  return 0;
}

}  // namespace surfdpa
