#pragma once
// Protein beads for the scan: one per amino-acid residue, at its C-alpha.
#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "prep/error.hpp"

namespace surfdpa::prep {

struct Bead {
  std::array<double, 3> xyz;
  std::string resname;
  char chain;
  std::string residue;  // "A/MET 1" for messages
};

struct BeadOptions {
  int model = 1;                    // 1-based model number
  std::vector<std::string> chains;  // chain names to keep; empty keeps all
};

// The C-alpha beads of a PDB or mmCIF file (optionally gzipped), in file order. Chain names
// that are longer than one character, or that would share one character, get unused
// characters; `renamed` receives each such chain name and its label.
std::vector<Bead> read_beads(const std::string& path, const BeadOptions& options,
                             std::map<std::string, char>& renamed);

// The protein file: "x y z RESNAME CHAIN" per bead, three decimals. Refuses two beads closer
// than 0.3 (after rounding, as the scan reads them), naming both residues.
std::string cacrd_text(const std::vector<Bead>& beads);

// Reads a protein file back: coordinates and chain labels.
std::vector<Bead> read_cacrd(const std::string& path);

}  // namespace surfdpa::prep
