#pragma once
// Candidate binding sites: the high-scoring probe points, grouped and ranked.
#include <string>
#include <vector>

#include "prep/beads.hpp"
#include "prep/export.hpp"

namespace surfdpa::prep {

struct Site {
  std::size_t rank = 0;
  std::vector<std::size_t> points;  // probe points (0-based, file order)
  double best = 0, mean = 0;
  Point centre{};
  std::vector<std::size_t> residues;  // beads lining the site (0-based, bead order)
};

// A residue lines a site when its C-alpha lies this close to one of the site's points (probe
// points keep their nearest bead 4 to 6 A away).
inline constexpr double lining_distance = 6.0;

// The sites of a scan: the scorable points in the top tenth by score (ties by file order; marks
// -9999.0 left out), joined when they are grid neighbours (diagonals included), ranked by their
// best score, ties by size. The beads within lining_distance of a point of a site line it.
std::vector<Site> find_sites(const std::vector<ProbeScore>& scores, const std::vector<Bead>& beads);

// The colour that marks the site of a rank in every figure and view, rank 1 first.
inline const char* site_colour(std::size_t rank) {
  static constexpr const char* colours[] = {"#d62728", "#ff7f0e", "#2ca02c", "#9467bd", "#8c564b",
                                            "#e377c2", "#7f7f7f", "#bcbd22", "#17becf", "#1f77b4"};
  return colours[(rank - 1) % 10];
}

// One line per site after a header: rank, points, best and mean score, centre, residues.
std::string sites_tsv(const std::vector<Site>& sites, const std::vector<Bead>& beads);

// The first `count` sites as a short table for the terminal.
std::string sites_table(const std::vector<Site>& sites, const std::vector<Bead>& beads,
                        std::size_t count);

}  // namespace surfdpa::prep
