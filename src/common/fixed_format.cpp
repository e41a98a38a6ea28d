/*
 * Formats integers and reals right-aligned in fixed-width fields, filling the whole field with
 * asterisks when the text is too long. Reals take their sign from the sign bit, so -0.0 at three
 * decimals gives "-0.000"; NaN and infinities are written as words.
 */
#include "common/fixed_format.hpp"

#include <array>
#include <charconv>
#include <cmath>

namespace surfdpa {

namespace {

std::string right_aligned(std::string text, int width) {
  const auto w = static_cast<std::size_t>(width);
  if (text.size() > w) return std::string(w, '*');
  return std::string(w - text.size(), ' ') + text;
}

}  // namespace

std::string int_field(std::int64_t value, int width) {
  return right_aligned(std::to_string(value), width);
}

std::string real_field(double value, int width, int decimals) {
  const std::string sign = std::signbit(value) ? "-" : "";
  if (std::isnan(value)) return right_aligned("NaN", width);
  if (std::isinf(value)) {
    const std::string name = sign + "Infinity";
    // At width 8, "-Infinity" (9 characters) becomes "-Inf".
    return right_aligned(static_cast<int>(name.size()) <= width ? name : sign + "Inf", width);
  }
  // The exact binary value rounded to the nearest, an exact tie to the even last digit.
  std::array<char, 400> digits{};
  const auto [end, ec] = std::to_chars(digits.data(), digits.data() + digits.size(),
                                       std::fabs(value), std::chars_format::fixed, decimals);
  // A failed conversion also gives a field of all asterisks.
  if (ec != std::errc{}) return std::string(static_cast<std::size_t>(width), '*');
  return right_aligned(sign + std::string(digits.data(), end), width);
}

}  // namespace surfdpa
