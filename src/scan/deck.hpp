#pragma once
// The input deck of a scan: its values, read by the scan and written by the companion tool.
#include <cstdint>
#include <string>

#include "common/free_format.hpp"
#include "enm/dpa_1th_perturb.hpp"
#include "enm/hessian_apoprotein.hpp"

namespace surfdpa {

// The springs of a deck made without other values (the companion tool's defaults); the scan
// reads every value from its deck.
inline constexpr ProteinSprings default_protein_springs{
    .cutcc = 10.0, .kcc = 1.0, .kseq = 1.0, .cutchain = 10.0, .kchain = 1.0};
inline constexpr ProbeSprings default_probe_springs{
    .cutcl = 8.0, .cutll = 8.0, .kcl = 1.0, .kll = 1.0};

// The run parameters of the input deck.
struct Deck {
  std::string cacrd;    // protein beads: x y z residue-name chain-label per record
  std::string surfcrd;  // probe points: x y z per record
  std::string score;    // the score file written
  ProteinSprings protein = default_protein_springs;
  ProbeSprings probe = default_probe_springs;
  std::int32_t nmode = 0;  // all modes
  double spare = 0;        // read and used nowhere
  double evcut = 1.0e-5;
};

// A file name of the deck: 100 characters, opened without its trailing blanks.
std::string file_name(const std::string& field);

// Reads the five deck records: file names; kcc kseq kcl kll kchain; cutcc cutcl cutll
// cutchain; nmode spare; evcut. Throws IoError naming the record when the deck is short or a
// value cannot be read.
Deck read_deck(TextInput& input);

// The five records as read_deck reads them back, every file name quoted (a quote inside
// doubled) and every real with 17 significant digits. Throws IoError for a file name that is
// empty or longer than the scan's 100 characters.
std::string deck_text(const Deck& deck);

}  // namespace surfdpa
