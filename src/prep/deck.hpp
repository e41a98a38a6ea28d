#pragma once
// The input deck of a scan.
#include <string>

namespace surfdpa::prep {

// The deck's default protein-probe cutoff, which the probe rule's contact cutoff follows.
inline constexpr double default_cutcl = 8.0;

struct DeckValues {
  std::string cacrd, surfcrd, score;
  double kcc = 1.0, kseq = 1.0, kcl = 1.0, kll = 1.0, kchain = 1.0;
  double cutcc = 10.0, cutcl = default_cutcl, cutll = 8.0, cutchain = 10.0;
  int nmode = 0;  // all modes
  double evcut = 1.0e-5;
};

// The five records, every file name quoted (a quote inside doubled). Refuses names longer
// than the scan's 100 characters.
std::string deck_text(const DeckValues& v);

}  // namespace surfdpa::prep
