#pragma once
// The module dpa: the diagonalisation front end, the fatal stop and the reference modes.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace surfdpa::dpa {

// The reference modes of the apoprotein: its eigenvalues (n entries, ascending, zeros after
// the computed ones) and mode matrix (n * nmode reals, mode after mode). Empty until the
// apoprotein Hessian is diagonalised; kept until the process ends.
inline std::vector<double> ev0;
inline std::vector<double> vec0;

// Sizes ev to n entries and, when given, vec to n*nmode entries (whatever they held before),
// supplies the eigensolver's work space and computes the nmode lowest eigenpairs of the packed
// matrix apack, which comes back overwritten. Stops the program through err_stop when memory
// for the eigen arrays cannot be had.
void diagonalize(std::int64_t n, std::int64_t nmode, std::vector<double>& apack,
                 std::vector<double>& ev, std::vector<double>* vec);

// The line err_stop writes: "ERRSTP> ", the message at full length, then the code, when given,
// in 8 columns, or 12 when it reaches 100000000 as a single-precision value.
std::string errstp_line(std::string_view message, std::optional<std::int32_t> code);

// Writes the errstp line to standard output and ends the process normally (exit status 0).
[[noreturn]] void err_stop(std::string_view message, std::optional<std::int32_t> code = {});

// Allocates a vector of `size` zeros, or stops the program with `message` when it cannot.
std::vector<double> allocate_or_stop(std::int64_t size, std::string_view message);

}  // namespace surfdpa::dpa
