/*
 * Reads and writes the scan's five-record input deck. read_deck reads records in a fixed order:
 * file names, spring constants, cutoffs, nmode with spare, then evcut. Each record goes through
 * read_deck_record, which prefixes errors with the record number and refuses non-finite reals.
 * deck_text writes the same five records back in a form read_deck accepts: names quoted, and reals
 * printed with 17 significant digits so each double reads back unchanged.
 */
#include "scan/deck.hpp"

#include <array>
#include <cmath>
#include <cstdio>

#include "common/limits.hpp"

namespace surfdpa {

namespace {

using limits::file_name_length;

// Reads one record of the deck. Its reals (spring constants, cutoffs, evcut) must be finite:
// an infinite or NaN constant would fill the network with numbers that are not numbers.
void read_deck_record(TextInput& input, int number, std::span<const Field> fields) {
  // For example, the prefix for the cutoffs is "input deck, record 3: ".
  const std::string record = "input deck, record " + std::to_string(number) + ": ";
  const ReadResult result = read_record(input, fields);
  if (!result.ok()) throw IoError(record + result.describe(fields));
  // The whole record is read first. Only the real fields are then checked; get_if yields null for
  // text and integer targets, which are skipped.
  for (const Field& field : fields)
    if (double* const* value = std::get_if<double*>(&field.target);
        value && !std::isfinite(**value))
      throw IoError(record + std::string(field.name) + " is " +
                    (std::isnan(**value) ? "NaN" : "infinite") + "; it must be a finite number");
}

std::string quoted(const std::string& name) {
  // A name that is empty or over the limit is refused before writing, since it would not read back
  // as the same field.
  if (name.empty() || name.size() > file_name_length)
    throw IoError("file name '" + name + "' must have 1 to " + std::to_string(file_name_length) +
                  " characters");
  std::string q = "'";
  // An embedded quote is doubled; for example, a'b is written as 'a''b'.
  for (const char c : name) q += c == '\'' ? std::string("''") : std::string(1, c);
  return q + "'";
}

}  // namespace

std::string file_name(const std::string& field) {
  // Trailing blanks are cut; a field that is empty or all blanks gives an empty name.
  const std::size_t end = field.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : field.substr(0, end + 1);
}

Deck read_deck(TextInput& input) {
  Deck deck;
  read_deck_record(input, 1,
                   std::array<Field, 3>{
                       Field{"the cacrd file name", TextField{&deck.cacrd, file_name_length}},
                       Field{"the surfcrd file name", TextField{&deck.surfcrd, file_name_length}},
                       Field{"the score file name", TextField{&deck.score, file_name_length}}});
  ProteinSprings& pr = deck.protein;
  ProbeSprings& pb = deck.probe;
  read_deck_record(
      input, 2,
      std::array<Field, 5>{Field{"kcc", &pr.kcc}, Field{"kseq", &pr.kseq}, Field{"kcl", &pb.kcl},
                           Field{"kll", &pb.kll}, Field{"kchain", &pr.kchain}});
  read_deck_record(
      input, 3,
      std::array<Field, 4>{Field{"cutcc", &pr.cutcc}, Field{"cutcl", &pb.cutcl},
                           Field{"cutll", &pb.cutll}, Field{"cutchain", &pr.cutchain}});
  read_deck_record(input, 4,
                   std::array<Field, 2>{Field{"nmode", &deck.nmode}, Field{"spare", &deck.spare}});
  read_deck_record(input, 5, std::array<Field, 1>{Field{"evcut", &deck.evcut}});
  return deck;
}

std::string deck_text(const Deck& d) {
  const ProteinSprings& pr = d.protein;
  const ProbeSprings& pb = d.probe;
  // Ten reals at %.17g take at most 24 characters each, so the numbers need well under 400.
  char numbers[400];
  std::snprintf(numbers, sizeof numbers,
                "%.17g %.17g %.17g %.17g %.17g\n%.17g %.17g %.17g %.17g\n%d 0.0\n%.17g\n", pr.kcc,
                pr.kseq, pb.kcl, pb.kll, pr.kchain, pr.cutcc, pb.cutcl, pb.cutll, pr.cutchain,
                static_cast<int>(d.nmode), d.evcut);
  return quoted(d.cacrd) + " " + quoted(d.surfcrd) + " " + quoted(d.score) + "\n" + numbers;
}

}  // namespace surfdpa
