#pragma once
// Protein beads for the scan: one per amino-acid residue, at its C-alpha.
#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "prep/error.hpp"

namespace surfdpa::prep {

// Coordinates the tool accepts, in A: finite and within +-9999.999, so that the protein and
// probe files carry them with three decimals in a few columns and the probe points near them
// fit the scan's score file (F9.3).
inline constexpr double max_coordinate = 9999.999;

// Two coordinates written with three decimals are the same when they differ by at most this
// (half the last decimal, and a little for the binary rounding).
inline constexpr double same_coordinate = 5.1e-4;

// Refuses a coordinate that is not a number or lies outside +-max_coordinate; `where` names
// the record or residue.
void check_coordinates(const std::array<double, 3>& xyz, const std::string& where);

// A residue as the structure names it: its chain's name, its number and insertion code.
struct ResidueId {
  std::string chain;
  int number = 0;
  char icode = ' ';
};

struct Bead {
  std::array<double, 3> xyz;
  std::string resname;
  char chain;
  std::string residue;  // "A/MET 1" for messages
  ResidueId id = {};    // known when the bead was read from a structure
};

// Residues `first` to `last` (sequence numbers, insertion codes included; an open end runs to
// the end of the chain) of a chain named as in the structure file.
struct ResidueRange {
  std::string chain;
  std::optional<int> first, last;
  bool holds(const std::string& chain_name, int number) const;
};

// "A:1-12,B:200-,C:5,D": ranges, open at either end, single residues or whole chains.
std::vector<ResidueRange> parse_ranges(const std::string& text);

struct BeadOptions {
  int model = 1;                      // 1-based model number
  std::vector<std::string> chains;    // chain names to keep; empty keeps all
  std::vector<ResidueRange> only;     // when given, only residues in these ranges
  std::vector<ResidueRange> exclude;  // residues left out
};

// The beads of a structure, with what the user should know about how they were chosen.
struct BeadSelection {
  std::vector<Bead> beads;
  std::map<std::string, char> relabelled;  // chains that are not labelled by their own name
  std::vector<std::string> notes;          // one line each, for the error stream
};

// The beads of a PDB or mmCIF file (optionally gzipped; "-" reads standard input), in file
// order: one per amino-acid residue of a protein chain, at its alpha carbon; ligands and
// waters are never beads, whatever their atom names. A chain without a name takes its
// segment's. Chain names that are not one safe character, or that would share one, get
// unused characters.
BeadSelection read_beads(const std::string& path, const BeadOptions& options);

// The characters that label chains in the protein file, in the order they are given out:
// printable, and none that ends or starts a text in the free-format reader.
std::string_view protein_file_labels();

// The protein file: "x y z RESNAME CHAIN" per bead, three decimals. Refuses two beads closer
// than 0.3 (after rounding, as the scan reads them), naming both residues.
std::string cacrd_text(const std::vector<Bead>& beads);

// Reads a protein file back: coordinates and chain labels.
std::vector<Bead> read_cacrd(const std::string& path);

// Gives the beads of a protein file the residue names of the structure it came from ("A/MET 1"),
// refusing a structure whose beads are not the same (count, labels, coordinates).
void name_residues(std::vector<Bead>& network, const std::vector<Bead>& from_structure);

}  // namespace surfdpa::prep
