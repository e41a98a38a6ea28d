/*
 * Formats the errstp line and throws it as FatalStop, so a stop unwinds to main; an allocation
 * that fails with bad_alloc or length_error becomes such a stop with the caller's message.
 */
#include "dpa/fatal_stop.hpp"

#include <algorithm>
#include <new>

#include "common/fixed_format.hpp"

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
  throw FatalStop(errstp_line(message, code));
}

std::vector<double> allocate_or_stop(std::int64_t size, std::string_view message) {
  try {
    // A negative size is clamped to zero first, so -5 gives an empty vector instead of wrapping to
    // a huge unsigned count.
    return std::vector<double>(static_cast<std::size_t>(std::max<std::int64_t>(size, 0)));
  } catch (const std::bad_alloc&) {
    err_stop(message);
  } catch (const std::length_error&) {
    err_stop(message);
  }
}

}  // namespace surfdpa::dpa
