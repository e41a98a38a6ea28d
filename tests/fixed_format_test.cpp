// The fixed-column writer and the program's line formats.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "common/fixed_format.hpp"
#include "driver/run_driver.hpp"
#include "scan/score_file.hpp"

namespace surfdpa {
namespace {

// Describes one real_field call: the value, the field width, the digits after the point and the
// exact text expected.
struct RealCase {
  double value;
  int width;
  int decimals;
  const char* expected;
};

TEST(FixedFormat, RealFields) {
  // When the rounded text needs more than width characters, the whole field becomes asterisks. For
  // example, 99999.9995 rounds to 100000.000, which is ten characters in a field of nine.
  // Non-finite values appear as right-aligned words, with Inf used when the width is 5.
  const RealCase cases[] = {
      {12.5, 9, 3, "   12.500"},
      {-3.25, 9, 3, "   -3.250"},
      {0.5, 9, 3, "    0.500"},      // a 0 before the point
      {-0.0004, 9, 3, "   -0.000"},  // negative, rounds to zero
      {-0.0, 9, 3, "   -0.000"},     // negative zero keeps its sign
      {0.0625, 9, 3, "    0.062"},   // exact tie: to the even digit
      {0.1875, 9, 3, "    0.188"},
      {2.0005, 9, 3, "    2.001"},      // 2.0005 is slightly above the tie in binary
      {99999.999, 9, 3, "99999.999"},   // fills the field exactly
      {99999.9995, 9, 3, "*********"},  // rounds up to ten characters
      {-9999.999, 9, 3, "-9999.999"},
      {-10000.0, 9, 3, "*********"},
      {-0.1234567, 12, 6, "   -0.123457"},
      {-9999.0, 12, 6, "-9999.000000"},
      {12.3456, 10, 3, "    12.346"},
      {1e6, 10, 3, "**********"},
      {std::numeric_limits<double>::quiet_NaN(), 12, 6, "         NaN"},
      {-std::numeric_limits<double>::infinity(), 12, 6, "   -Infinity"},
      {std::numeric_limits<double>::infinity(), 5, 3, "  Inf"},
  };
  for (const RealCase& c : cases)
    EXPECT_EQ(real_field(c.value, c.width, c.decimals), c.expected) << c.value;
}

TEST(FixedFormat, IntegerFields) {
  EXPECT_EQ(int_field(17, 10), "        17");
  EXPECT_EQ(int_field(-9999, 5), "-9999");
  // -10000 needs six characters in a width of five, so the field fills with asterisks.
  EXPECT_EQ(int_field(-10000, 5), "*****");
  EXPECT_EQ(int_field(-1, 11), "         -1");
}

TEST(LineFormats, ScoreLine) {
  const double xyz[3] = {12.5, -3.25, 40.0};
  const std::string line = score_line(xyz, -0.1234567, 17);
  // The line is 52 characters: coordinates at three decimals, the score at six, then the integer.
  EXPECT_EQ(line, "    12.500   -3.250   40.000     -0.123457        17");
  EXPECT_EQ(line.size(), 52u);
  // The score's twelve characters start at offset 30, so a score that fills them, -9999.000000, is
  // checked at that place.
  EXPECT_EQ(score_line(xyz, -9999.0, 1).substr(30, 12), "-9999.000000");
}

TEST(LineFormats, Reports) {
  EXPECT_EQ(success_report(0, 12.3456f), "     0       12.346");
  // The value field is ten wide with three decimals: 12.3456 shows as 12.346, and 1.0e6 overflows
  // to ten asterisks.
  EXPECT_EQ(success_report(0, 1.0e6f), "     0   **********");
  Status status;
  status.fail(failures::open_cacrd);
  const std::string line = failure_report(status);
  // The failure report is padded with blanks to 109 characters. Nothing after the first 30 is
  // non-blank, as find_last_not_of shows.
  EXPECT_EQ(line.size(), 109u);
  EXPECT_EQ(line.substr(0, 30), " -9999   open cacrd file Error");
  EXPECT_EQ(line.find_last_not_of(' '), 29u);
}

TEST(LineFormats, RecordCountErrorLine) {
  const std::string line = record_count_error_line("missing.cacrd");
  // The error line is padded to 150 characters, and the file name follows the colon directly.
  EXPECT_EQ(line.size(), 150u);
  EXPECT_EQ(line.substr(0, 63), "          -1   error occur in read input crd file:missing.cacrd");
}

}  // namespace
}  // namespace surfdpa
