// Candidate sites: two blobs of high scores on a grid rank by their best score and are lined
// by the residues next to them; the shipped ubiquitin run gives a checked table.
#include <gtest/gtest.h>

#include "prep/sites.hpp"
#include "test_support.hpp"

namespace surfdpa::prep {
namespace {

Bead residue(double x, double y, double z, const std::string& name) {
  return Bead{{x, y, z}, "ALA", 'A', name};
}

TEST(Sites, TwoBlobsRankByBestScoreWithTheirResidues) {
  // A 10 x 10 grid of spacing 2 in z = 0: a weak slope but for a 2 x 2 blob around (5, 5) with
  // best score 5, a 3-point diagonal line around (14, 14) with best score 7, and a mark.
  std::vector<ProbeScore> scores;
  for (int i = 0; i < 10; ++i)
    for (int j = 0; j < 10; ++j) {
      const double x = 2.0 * i, y = 2.0 * j;
      double s = 0.001 * (99 - (10 * i + j));  // a weak slope, highest at the origin
      if ((i == 2 || i == 3) && (j == 2 || j == 3)) s = 4 + (i == 2 && j == 2);
      if ((i == 7 && j == 7) || (i == 8 && j == 8) || (i == 6 && j == 6)) s = 6 + (i == 7);
      if (i == 0 && j == 9) s = -9999.0;
      scores.push_back({{x, y, 0}, s});
    }
  const std::vector<Bead> beads = {residue(5, 5, 4, "A/LEU 8"), residue(14, 14, 4, "A/TRP 30"),
                                   residue(30, 30, 4, "A/GLY 50")};
  const std::vector<Site> sites = find_sites(scores, beads);
  // The top tenth: the 7 blob points and the 3 highest of the slope, one site at the origin.
  ASSERT_EQ(sites.size(), 3u);
  EXPECT_EQ(sites[0].rank, 1u);
  EXPECT_EQ(sites[0].best, 7.0);
  EXPECT_EQ(sites[0].points.size(), 3u);  // diagonal neighbours join
  EXPECT_EQ(sites[0].residues, std::vector<std::size_t>{1});
  EXPECT_EQ(sites[1].best, 5.0);
  EXPECT_EQ(sites[1].points.size(), 4u);
  EXPECT_EQ(sites[1].residues, std::vector<std::size_t>{0});
  EXPECT_DOUBLE_EQ(sites[1].centre[0], 5.0);
  EXPECT_EQ(sites[1].mean, 4.25);
  for (const Site& s : sites)
    for (const std::size_t p : s.points) EXPECT_NE(scores[p].score, -9999.0);
  const std::string tsv = sites_tsv(sites, beads);
  EXPECT_EQ(tsv.substr(0, tsv.find('\n')),
            "rank\tpoints\tbest_score\tmean_score\tcentre_x\tcentre_y\tcentre_z\tresidues");
  EXPECT_NE(tsv.find("1\t3\t7.000000\t6.333333\t14.000\t14.000\t0.000\tA/TRP 30\n"),
            std::string::npos)
      << tsv;
}

}  // namespace
}  // namespace surfdpa::prep
