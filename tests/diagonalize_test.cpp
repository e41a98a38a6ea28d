// The diagonalisation front end and the fatal stop.
#include <gtest/gtest.h>

#include <sstream>

#include "dpa/dpa.hpp"
#include "dpa/fatal_stop.hpp"
#include "eigen_support.hpp"

namespace surfdpa {
namespace {

// diagonalize sizes ev to n and vec to n times the mode count (here 6 and 2·6 = 12), whether the
// caller's arrays were empty, short or longer and filled with 9.0.
TEST(Diagonalize, SizesTheCallersArraysWhateverTheyHeld) {
  const test::Dense m = test::random_symmetric(6, 2);
  for (const std::size_t held : {0, 3, 17}) {
    std::vector<double> apack = test::pack(m);
    std::vector<double> ev(held, 9.0);
    std::vector<double> vec(held, 9.0);
    dpa::diagonalize(test::default_isa(), 6, 2, apack, ev, vec);
    ASSERT_EQ(ev.size(), 6u);
    ASSERT_EQ(vec.size(), 12u);
    // Only the first two eigenvalues are computed, and the rest must be zero, so a leftover 9.0
    // from the 17-element array fails here.
    for (int k = 2; k < 6; ++k) EXPECT_EQ(ev[k], 0.0);
    // The same pairs as the eigensolver itself gives.
    const test::EigenResult direct = test::run_diagq(6, test::pack(m), 2);
    // Exact equality: the front end must give the solver's own bits, not merely close values.
    EXPECT_EQ(ev, direct.ev);
    EXPECT_EQ(vec, direct.vec);
  }
}

TEST(Diagonalize, ZeroMatrixWarningGoesToTheGivenStream) {
  // Order 3 packs into 3·4/2 = 6 entries, all zero here; the warning must reach this stream, and
  // with three modes the vectors are the identity's columns.
  std::vector<double> apack(6, 0.0), ev, vec;
  std::ostringstream warnings;
  dpa::diagonalize(test::default_isa(), 3, 3, apack, ev, vec, warnings);
  EXPECT_EQ(warnings.str(),
            " WARNING FROM <DIAGQ>. Zero matrix passed. Identity matrix returned.\n");
  EXPECT_EQ(vec, (std::vector<double>{1, 0, 0, 0, 1, 0, 0, 0, 1}));
}

TEST(ErrStop, LineWithAndWithoutCode) {
  struct Case {
    std::optional<std::int32_t> code;
    const char* line;
  };
  // A code that fits eight columns is right-justified in them (5 gets seven blanks, 99999995 fills
  // them); 99999996 and 123456789 come out wider, and the negative code gives eight asterisks.
  const Case cases[] = {
      {std::nullopt, "ERRSTP> ABC"},          {5, "ERRSTP> ABC       5"},
      {123456789, "ERRSTP> ABC   123456789"}, {99999995, "ERRSTP> ABC99999995"},
      {99999996, "ERRSTP> ABC    99999996"},  // 100000000 in single precision
      {-123456789, "ERRSTP> ABC********"},
  };
  for (const Case& c : cases) EXPECT_EQ(dpa::errstp_line("ABC", c.code), c.line);
  // A message keeps its trailing blanks.
  EXPECT_EQ(dpa::errstp_line("AB  ", std::nullopt), "ERRSTP> AB  ");
}

TEST(ErrStop, ThrowsTheLineForMain) {
  try {
    // err_stop must throw a FatalStop carrying the line, never return.
    dpa::err_stop("ABC", 5);
    FAIL() << "err_stop returned";
  } catch (const dpa::FatalStop& stop) {
    EXPECT_STREQ(stop.what(), "ERRSTP> ABC       5");
  }
}

TEST(ErrStop, UnobtainableMemoryStopsWithTheMessage) {
  try {
    // 2^61 reals cannot be allocated, and the stop line then holds the message without a code.
    dpa::allocate_or_stop(std::int64_t{1} << 61, "CAN NOT ALLOCATE MEMORY FOR KESSIAN(N)");
    FAIL() << "2^61 reals were allocated";
  } catch (const dpa::FatalStop& stop) {
    EXPECT_STREQ(stop.what(), "ERRSTP> CAN NOT ALLOCATE MEMORY FOR KESSIAN(N)");
  }
}

TEST(ReferenceModes, CarryTheirOrderAndModeCount) {
  const test::Dense m = test::random_symmetric(9, 3);
  std::vector<double> apack = test::pack(m);
  const dpa::ReferenceModes modes = dpa::reference_modes(test::default_isa(), 9, 4, apack);
  EXPECT_EQ(modes.n, 9);
  EXPECT_EQ(modes.nmode, 4);
  const test::EigenResult direct = test::run_diagq(9, test::pack(m), 4);
  EXPECT_EQ(modes.ev0, direct.ev);
  EXPECT_EQ(modes.vec0, direct.vec);
  // mode(3) is the third block of n = 9 entries, so it spans vec0 entries 18 up to 27.
  const std::span<const double> third = modes.mode(3);
  EXPECT_EQ(std::vector<double>(third.begin(), third.end()),
            std::vector<double>(direct.vec.begin() + 18, direct.vec.begin() + 27));
}

}  // namespace
}  // namespace surfdpa
