#pragma once
// Candidate binding sites: pockets of probe points, formed from how far protein encloses the
// points and how strongly a probe there shifts the eigenvalues, and ranked.
#include <string>
#include <vector>

#include "prep/beads.hpp"
#include "prep/export.hpp"

namespace surfdpa::prep {

// How sites are ranked: by the combined score (dynamics, buriedness, size and chain ends) or by
// the best dynamics score alone.
enum class SiteRank { combined, dynamics };

struct Site {
  std::size_t rank = 0;
  std::vector<std::size_t> points;  // probe points (0-based, file order)
  double best = 0, mean = 0;        // the scan's scores of its points
  double percentile = 0;  // of its best score among the scan's scorable points, 0 to 100
  double buriedness = 0;  // of its points, the mean count of enclosed lines (0 to 13)
  bool chain_end = false;  // a lining residue lies near a chain end or a gap
  double combined = 0;
  Point centre{};
  std::vector<std::size_t> residues;  // beads lining the site (0-based, bead order)
  std::vector<char> also_in;  // chains of the same sequence where the same site was found
  std::vector<std::string> ligands;  // the structure's hetero groups it touches ("HEM A/142")
};

// A residue lines a site when its C-alpha lies this close to one of the site's points.
inline constexpr double lining_distance = 6.0;

// A group of site points larger than a pocket is cut into pieces that reach this far from their
// best point.
inline constexpr double pocket_radius = 8.0;

// Residues this close (in sequence) to a chain end or to a gap in the chain are near an end.
inline constexpr int chain_end_reach = 5;

// The sites of a scan. `buriedness` holds the enclosed lines of every point (see Enclosure), or
// is empty when the structure's atoms are not known. Points with marks (-9999.0) never join a
// site.
//
// Ranked by the combined score: the scorable points enclosed along at least 7 lines; grid
// neighbours (diagonals included) join, and each group is cut into pockets: the points within
// pocket_radius of its best point (by their value: the score's percentile weighted with the
// share of enclosed lines), then of the best point left, and so on; a pocket of one point is
// left out. The combined score weighs the mean percentile of the site's points, its
// buriedness and its size, less a penalty near a chain end (the numbers: site_rule_text).
// Ranked by the dynamics (and whenever the buriedness is not known): the top tenth of the
// scorable points by score, joined and cut the same way, lone points kept, ranked by the best
// score, ties by size. A site whose residues repeat those of a higher-ranked site in a chain of
// the same sequence is folded into it (`also_in`).
std::vector<Site> find_sites(const std::vector<ProbeScore>& scores,
                             const std::vector<int>& buriedness, const std::vector<Bead>& beads,
                             SiteRank rank);

// The sites that views label, each in its own colour; the others are grey and unlabelled.
inline constexpr std::size_t labelled_sites = 10;
inline constexpr const char* other_site_colour = "#9e9e9e";

// The colour that marks the site of a rank in every figure and view, rank 1 first.
inline const char* site_colour(std::size_t rank) {
  static constexpr const char* colours[] = {"#d62728", "#ff7f0e", "#2ca02c", "#9467bd", "#8c564b",
                                            "#e377c2", "#7f7f7f", "#bcbd22", "#17becf", "#1f77b4"};
  return colours[(rank - 1) % 10];
}

// One line per site after a header: rank, points, best and mean score, centre, residues, then
// the combined score, percentile, buriedness, chain-end flag and the chains it recurs in.
std::string sites_tsv(const std::vector<Site>& sites, const std::vector<Bead>& beads);

// The site rule in one line, with its numbers, for the run's parameters.
std::string site_rule_text(SiteRank rank);

// The sites in the columns of pocket predictors: rank, name, combined score, dynamics score
// (the best), percentile, buriedness, size, centre, residue_ids ("A_343 A_344A": chain name,
// number, insertion code), probe point ids (1-based, as in the probe files) and the ligands the
// site touches.
std::string predictions_csv(const std::vector<Site>& sites, const std::vector<Bead>& beads);

// One row per residue: chain, number, insertion code, name, residue score and its percentile
// among the scored residues (empty where no probe is near), and the rank of the best-ranked
// site it lines (empty when none).
std::string residues_csv(const std::vector<Bead>& beads, const std::vector<double>& per_bead,
                         const std::vector<Site>& sites);

// The first `count` sites as a short table for the terminal.
std::string sites_table(const std::vector<Site>& sites, const std::vector<Bead>& beads,
                        std::size_t count);

}  // namespace surfdpa::prep
