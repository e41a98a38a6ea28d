#pragma once
// The input deck of a scan.
#include <string>

namespace surfdpa::prep {

struct DeckValues {
  std::string cacrd, surfcrd, score;
  double kcc = 1.0, kseq = 1.0, kcl = 1.0, kll = 1.0, kchain = 1.0;
  double cutcc = 10.0, cutcl = 8.0, cutll = 8.0, cutchain = 10.0;
  int nmode = 0;  // all modes
  double evcut = 1.0e-5;
};

// The five records, every file name quoted (a quote inside doubled). Refuses names longer
// than the scan's 100 characters.
std::string deck_text(const DeckValues& v);

}  // namespace surfdpa::prep
