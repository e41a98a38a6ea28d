#pragma once
// The profile figure: the residue score along each chain, with the ranked sites marked.
#include <string>
#include <vector>

#include "prep/sites.hpp"
#include "prep/structure.hpp"

namespace surfdpa::prep {

struct ProfileOptions {
  std::string title;             // the structure
  std::string parameters;        // the run's parameters, one line, or empty
  bool per_panel_scale = false;  // each chain its own y scale instead of one for all
  std::size_t marked_sites = 5;  // the top sites marked along the chains
};

// An SVG figure: one panel per chain (named as in the structure file), the residue score
// against the residue number, gaps in the numbering and residues without a nearby probe
// (per_bead NaN) left open; panels in a grid that stays readable with many chains.
std::string profile_svg(const StructureBeads& structure, const std::vector<double>& per_bead,
                        const std::vector<Site>& sites, const ProfileOptions& options);

}  // namespace surfdpa::prep
