// The fixed-column writer against an independent formatting of the same number: printf's %f
// (which also rounds the exact binary value to the nearest, ties to even), right-aligned, and
// asterisks when it does not fit.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/fixed_format.hpp"

namespace {

std::string expected_field(double value, int width, int decimals) {
  std::string text;
  if (std::isnan(value)) {
    text = "NaN";
  } else if (std::isinf(value)) {
    text = value < 0 ? "-Infinity" : "Infinity";
    if (static_cast<int>(text.size()) > width) text = value < 0 ? "-Inf" : "Inf";
  } else {
    std::vector<char> buffer(400);
    std::snprintf(buffer.data(), buffer.size(), "%.*f", decimals, value);
    text = buffer.data();
  }
  if (static_cast<int>(text.size()) > width) return std::string(width, '*');
  return std::string(width - text.size(), ' ') + text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < sizeof(double) + 2) return 0;
  double value;
  std::memcpy(&value, data, sizeof value);
  const int width = 1 + data[sizeof value] % 40;
  const int decimals = data[sizeof value + 1] % 21;
  if (surfdpa::real_field(value, width, decimals) != expected_field(value, width, decimals))
    __builtin_trap();
  if (std::isfinite(value) && std::fabs(value) < 9e18) {
    const auto integer = static_cast<std::int64_t>(value);
    const std::string digits = std::to_string(integer);
    const std::string want = static_cast<int>(digits.size()) > width
                                 ? std::string(width, '*')
                                 : std::string(width - digits.size(), ' ') + digits;
    if (surfdpa::int_field(integer, width) != want) __builtin_trap();
  }
  return 0;
}
