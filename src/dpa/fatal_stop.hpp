#pragma once
// The fatal stop: memory for a matrix or an eigen array cannot be had, and the run ends.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace surfdpa::dpa {

// The line err_stop writes: "ERRSTP> ", the message at full length, then the code, when given,
// in 8 columns, or 12 when it reaches 100000000 as a single-precision value.
std::string errstp_line(std::string_view message, std::optional<std::int32_t> code);

// A fatal stop on its way to main, which writes what() (the errstp line) to standard output and
// ends the process normally (exit status 0).
class FatalStop : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Stops the run: throws FatalStop with the errstp line.
[[noreturn]] void err_stop(std::string_view message, std::optional<std::int32_t> code = {});

// Allocates a vector of `size` zeros, or stops the run with `message` when it cannot.
std::vector<double> allocate_or_stop(std::int64_t size, std::string_view message);

}  // namespace surfdpa::dpa
