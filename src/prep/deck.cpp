/*
 * Turns DeckValues into the text of a scan's input deck: the three file names, each checked and
 * quoted, on one line, then the constants, the cutoffs, nmode with a fixed 0.0, and evcut as four
 * lines of numbers.
 */
#include "prep/deck.hpp"

#include <cstdio>

#include "common/limits.hpp"
#include "prep/error.hpp"

namespace surfdpa::prep {

namespace {

std::string quoted(const std::string& name) {
  if (name.empty() || name.size() > limits::file_name_length)
    throw PrepError("file name '" + name + "' must have 1 to " +
                    std::to_string(limits::file_name_length) + " characters");
  std::string q = "'";
  // Each quote is doubled, so the name a'b is written 'a''b'.
  for (const char c : name) q += c == '\'' ? std::string("''") : std::string(1, c);
  return q + "'";
}

}  // namespace

std::string deck_text(const DeckValues& v) {
  char numbers[400];
  std::snprintf(numbers, sizeof numbers,
                "%.17g %.17g %.17g %.17g %.17g\n%.17g %.17g %.17g %.17g\n%d 0.0\n%.17g\n", v.kcc,
                v.kseq, v.kcl, v.kll, v.kchain, v.cutcc, v.cutcl, v.cutll, v.cutchain, v.nmode,
                v.evcut);
  return quoted(v.cacrd) + " " + quoted(v.surfcrd) + " " + quoted(v.score) + "\n" + numbers;
}

}  // namespace surfdpa::prep
