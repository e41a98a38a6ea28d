#pragma once
// The run driver: input deck, record counting, number of modes, scan and run report.
#include <cstdint>
#include <optional>
#include <string>

#include "common/free_format.hpp"
#include "scan/gene_surfdpa.hpp"

namespace surfdpa {

// Number of records (lines) of the file named by the 100-character field, or nothing when it
// cannot be opened or read.
std::optional<std::int64_t> initial(const std::string& name);

// The line written when a coordinate file cannot be counted (150 columns).
std::string record_count_error_line(const std::string& name);

// nmode outside 1..3*natom becomes 3*natom.
std::int64_t clamp_nmode(std::int32_t nmode, std::int64_t natom);

// The run report: "(1x,I5,3x,F10.3)" with the CPU seconds, or "(1x,I5,3x,A)" with the message.
std::string success_report(std::int32_t ierr, float seconds);
std::string failure_report(const Status& status);

// The whole run, computing as `compute` says; returns the process's exit status (0 at every
// orderly end).
int run_surfdpa(TextInput& deck_input, dpa::Compute compute);

}  // namespace surfdpa
