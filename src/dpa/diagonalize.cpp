#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <new>

#include "common/fixed_format.hpp"
#include "dpa/diagq.hpp"
#include "dpa/dpa.hpp"

namespace surfdpa::dpa {

std::string errstp_line(std::string_view message, std::optional<std::int32_t> code) {
  std::string line = "ERRSTP> " + std::string(message);
  if (code) {
    // The field width is chosen by a single-precision comparison, so 99999996..99999999
    // already count as 100000000.
    const int width = static_cast<float>(*code) < 100000000.0f ? 8 : 12;
    line += int_field(*code, width);
  }
  return line;
}

void err_stop(std::string_view message, std::optional<std::int32_t> code) {
  std::cout << errstp_line(message, code) << '\n' << std::flush;
  std::exit(0);
}

std::vector<double> allocate_or_stop(std::int64_t size, std::string_view message) {
  try {
    return std::vector<double>(static_cast<std::size_t>(std::max<std::int64_t>(size, 0)));
  } catch (const std::bad_alloc&) {
    err_stop(message);
  } catch (const std::length_error&) {
    err_stop(message);
  }
}

void diagonalize(std::int64_t n, std::int64_t nmode, std::vector<double>& apack,
                 std::vector<double>& ev, std::vector<double>* vec) {
  // Seven work arrays of n+1 reals each; the eigensolver uses the first n of each.
  std::vector<double> work =
      allocate_or_stop(7 * (n + 1), "CAN NOT ALLOCATE MEMORY FOR WORK(N) IN DIAG");
  const auto slice = [&](int k) {
    return std::span<double>(work).subspan(static_cast<std::size_t>(k * (n + 1)),
                                           static_cast<std::size_t>(n + 1));
  };
  const DiagqWork w{slice(0), slice(1), slice(2), slice(3), slice(4), slice(5), slice(6)};

  ev = {};
  ev = allocate_or_stop(n, "CAN NOT ALLOCATE MEMORY FOR EV(N) IN DIAG");
  std::vector<double> vec2;
  std::vector<double>& modes = vec != nullptr ? *vec : vec2;
  modes = {};
  modes = allocate_or_stop(n * nmode, "CAN NOT ALLOCATE MEMORY FOR VEC(N*NMODE) IN DIAG");
  diagq(n, nmode, w, 0, apack, ev, modes);
}

}  // namespace surfdpa::dpa
