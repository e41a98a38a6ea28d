// The run driver: the deck's file names, record counting and the number of modes.
#include <gtest/gtest.h>

#include "driver/run_driver.hpp"
#include "test_support.hpp"

namespace surfdpa {
namespace {

TEST(Driver, ClampsNumberOfModes) {
  struct Case {
    std::int32_t nmode;
    std::int64_t natom, expected;
  };
  const Case cases[] = {{0, 76, 228}, {-5, 76, 228},  {228, 76, 228}, {229, 76, 228},
                        {1, 76, 1},   {106, 76, 106}, {10, 0, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(clamp_nmode(c.nmode, c.natom), c.expected) << c.nmode << " " << c.natom;
}

TEST(Driver, CountsRecordsAsLines) {
  test::TempDir dir;
  const struct {
    const char* text;
    std::int64_t count;
  } cases[] = {{"", 0}, {"a\n", 1}, {"a\nb", 2}, {"a\n\n  \nb\n", 4}, {"1 2 3 A\n\n", 2}};
  for (const auto& c : cases) EXPECT_EQ(initial(dir.write("f", c.text)), c.count) << c.text;
  EXPECT_EQ(initial(dir.file("missing")), std::nullopt);
  // The name is a 100-character field; it is opened without its trailing blanks.
  EXPECT_EQ(initial(fit_text(dir.write("g", "x\ny\n"), 100)), 2);
}

TEST(Driver, DeckFileNamesAreHundredCharacterFields) {
  test::TempDir dir;
  const std::string long_name(120, 'n');
  TextInput deck(dir.write(
      "deck", "'" + long_name + "' b.surfcrd,c.score\n1 2 3 4 5\n6 7 8 9\n-3 0.5\n1e-5\n"));
  const Deck d = read_deck(deck);
  EXPECT_EQ(d.cacrd, std::string(100, 'n'));
  EXPECT_EQ(file_name(d.surfcrd), "b.surfcrd");
  EXPECT_EQ(d.surfcrd.size(), 100u);
  EXPECT_EQ(file_name(d.score), "c.score");
  EXPECT_EQ(d.protein.kcc, 1);
  EXPECT_EQ(d.protein.kseq, 2);
  EXPECT_EQ(d.probe.kcl, 3);
  EXPECT_EQ(d.probe.kll, 4);
  EXPECT_EQ(d.protein.kchain, 5);
  EXPECT_EQ(d.protein.cutcc, 6);
  EXPECT_EQ(d.probe.cutcl, 7);
  EXPECT_EQ(d.probe.cutll, 8);
  EXPECT_EQ(d.protein.cutchain, 9);
  EXPECT_EQ(d.nmode, -3);
  EXPECT_EQ(d.evcut, 1e-5);
}

TEST(Driver, DeckErrorsNameTheRecord) {
  test::TempDir dir;
  TextInput deck(dir.write("deck", "a b c\n1 2 3 4 5\n6 7 8 9\n10\n1e-5\n"));
  // Record 4 with nmode alone takes the next line's first value as spare; record 5 then
  // finds no line left.
  try {
    read_deck(deck);
    FAIL() << "no error";
  } catch (const IoError& e) {
    EXPECT_STREQ(e.what(), "input deck, record 5: end of file before evcut");
  }
}

// Every real of records 2, 3 and 5 must be a finite number.
TEST(Driver, DeckRefusesNonFiniteReals) {
  const struct {
    const char* records;
    const char* message;
  } cases[] = {
      {"NaN 1 1 1 1\n1 1 1 1\n0 0\n1e-5\n", "input deck, record 2: kcc is NaN"},
      {"1 1 1 1 -Inf\n1 1 1 1\n0 0\n1e-5\n", "input deck, record 2: kchain is infinite"},
      {"1 1 1 1 1\n1 Infinity 1 1\n0 0\n1e-5\n", "input deck, record 3: cutcl is infinite"},
      {"1 1 1 1 1\n1 1 1 1\n0 0\nnan\n", "input deck, record 5: evcut is NaN"},
  };
  for (const auto& c : cases) {
    test::TempDir dir;
    TextInput deck(dir.write("deck", std::string("a b c\n") + c.records));
    try {
      read_deck(deck);
      ADD_FAILURE() << "no error for " << c.records;
    } catch (const IoError& e) {
      EXPECT_EQ(std::string(e.what()), std::string(c.message) + "; it must be a finite number");
    }
  }
}

}  // namespace
}  // namespace surfdpa
