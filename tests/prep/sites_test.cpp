// Candidate sites: two blobs of high scores on a grid rank by their best score and are lined
// by the residues next to them; the shipped ubiquitin run gives a checked table.
#include <gtest/gtest.h>

#include <tuple>

#include "prep/sites.hpp"
#include "test_support.hpp"

namespace surfdpa::prep {
namespace {

Bead residue(double x, double y, double z, const std::string& name) {
  return Bead{{x, y, z}, "ALA", 'A', name};
}

TEST(Sites, ByDynamicsTwoBlobsRankByBestScoreWithTheirResidues) {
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
  const std::vector<Site> sites = find_sites(scores, {}, beads, SiteRank::dynamics);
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
            "rank\tpoints\tbest_score\tmean_score\tcentre_x\tcentre_y\tcentre_z\tresidues\t"
            "combined\tpercentile\tburiedness\tchain_end\talso_in_chains");
  EXPECT_NE(tsv.find("1\t3\t7.000000\t6.333333\t14.000\t14.000\t0.000\tA/TRP 30\t"),
            std::string::npos)
      << tsv;
}

// A scan's points for the combined rule: a background of open points (3 enclosed lines, low
// scores) on a 2 A grid in the plane z = 0, to which pockets are added.
struct Scan {
  std::vector<ProbeScore> scores;
  std::vector<int> buriedness;
  void add(double x, double y, double z, double score, int lines) {
    scores.push_back({{x, y, z}, score});
    buriedness.push_back(lines);
  }
  Scan() {
    for (int i = 0; i < 20; ++i)
      for (int j = 0; j < 20; ++j) add(2.0 * i, 2.0 * j, 0, 0.01 * (i + j), 3);
  }
  // A square of n x n points at height z: their score, their enclosed lines.
  void pocket(double x, double y, double z, int n, double score, int lines) {
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) add(x + 2.0 * i, y + 2.0 * j, z, score + 0.01 * (i + j), lines);
  }
};

TEST(Sites, CombinedRankPrefersADeepPocketToAShallowPeak) {
  Scan scan;
  scan.pocket(0, 0, 10, 3, 1.0, 12);   // deep and wide, scores above the background
  scan.pocket(20, 20, 10, 2, 9.0, 7);  // just enclosed enough, the highest scores
  const std::vector<Bead> beads = {residue(2, 2, 14, "A/LEU 8"), residue(21, 21, 14, "A/TRP 30")};
  const auto combined = find_sites(scan.scores, scan.buriedness, beads, SiteRank::combined);
  ASSERT_EQ(combined.size(), 2u);  // the open background forms no site
  EXPECT_EQ(combined[0].points.size(), 9u);
  EXPECT_DOUBLE_EQ(combined[0].buriedness, 12.0);
  EXPECT_EQ(combined[1].points.size(), 4u);
  EXPECT_GT(combined[0].combined, combined[1].combined);
  EXPECT_DOUBLE_EQ(combined[1].percentile, 100.0);  // the best score of the scan
  // By the dynamics alone the peak comes first.
  const auto dynamics = find_sites(scan.scores, scan.buriedness, beads, SiteRank::dynamics);
  ASSERT_FALSE(dynamics.empty());
  EXPECT_EQ(dynamics[0].best, combined[1].best);
  // Without the atoms the buriedness is unknown: the combined rank falls back to the dynamics.
  EXPECT_EQ(find_sites(scan.scores, {}, beads, SiteRank::combined)[0].best, dynamics[0].best);
}

TEST(Sites, LonePointsLeftOutAndLongGroovesCutIntoPockets) {
  Scan scan;
  scan.add(30, 30, 10, 5.0, 13);  // one enclosed point alone
  for (int i = 0; i < 25; ++i) scan.add(2.0 * i, 0, 10, 2.0 + 0.001 * i, 11);  // a 48 A groove
  const auto sites = find_sites(scan.scores, scan.buriedness, {}, SiteRank::combined);
  ASSERT_GE(sites.size(), 3u);  // 48 A cannot be one pocket of radius pocket_radius
  std::size_t in_sites = 0;
  for (const Site& s : sites) {
    EXPECT_GE(s.points.size(), 2u);
    for (const std::size_t a : s.points) {
      EXPECT_NE(scan.scores[a].xyz[1], 30.0) << "the lone point joined a site";
      for (const std::size_t b : s.points)
        EXPECT_LE(distance(scan.scores[a].xyz, scan.scores[b].xyz), 2 * pocket_radius);
    }
    in_sites += s.points.size();
  }
  EXPECT_GE(in_sites, 24u);  // at most a lone piece at the groove's end is left out
}

TEST(Sites, TheSamePocketInChainsOfOneSequenceIsOneSite) {
  // Chains A and B of one sequence, B the copy of A moved 60 A along x, each with its pocket;
  // chain C of another sequence has the same pocket too.
  std::vector<Bead> beads;
  const char* names[] = {"ALA", "GLY", "LEU", "TRP", "SER"};
  for (const auto& [chain, shift, first] : {std::tuple{'A', 0.0, 0}, {'B', 60.0, 0}, {'C', 120.0, 1}})
    for (int r = 0; r < 5; ++r)
      beads.push_back(Bead{{shift + 3.8 * r, 0, 4}, names[(r + first) % 5], chain,
                           std::string(1, chain) + "/" + names[(r + first) % 5] + " " +
                               std::to_string(r + 1)});
  Scan scan;
  scan.pocket(2, 0, 8, 3, 4.0, 12);
  scan.pocket(62, 0, 8, 3, 3.9, 12);
  scan.pocket(122, 0, 8, 3, 3.8, 12);
  const auto sites = find_sites(scan.scores, scan.buriedness, beads, SiteRank::combined);
  ASSERT_EQ(sites.size(), 2u);
  EXPECT_EQ(beads[sites[0].residues[0]].chain, 'A');
  EXPECT_EQ(sites[0].also_in, std::vector<char>{'B'});
  EXPECT_EQ(beads[sites[1].residues[0]].chain, 'C');
  EXPECT_NE(sites_tsv(sites, beads).find("\tB\n"), std::string::npos);
}

TEST(Sites, TablesInTheConventionsOfPocketTools) {
  // Two residues, one with an insertion code, in a chain whose name needs CSV quotes; one site
  // lined by both, a second by the first only: each residue names the best-ranked site.
  std::vector<Bead> beads = {residue(0, 0, 0, "x"), residue(4, 0, 0, "y")};
  beads[0].id = {"A,\"B\"", 343, ' '};
  beads[1].id = {"A,\"B\"", 343, 'A'};
  Site first, second;
  first.rank = 1;
  first.points = {0, 4};
  first.residues = {0, 1};
  first.ligands = {"HEM A/142"};
  second.rank = 2;
  second.points = {2};
  second.residues = {1};
  const std::string predictions = predictions_csv({first, second}, beads);
  EXPECT_EQ(predictions.substr(0, predictions.find('\n')),
            "rank,name,combined_score,dynamics_score,percentile,buriedness,size,centre_x,centre_y,"
            "centre_z,residue_ids,point_ids,ligands");
  EXPECT_NE(predictions.find(",\"A,\"\"B\"\"_343 A,\"\"B\"\"_343A\",1 5,HEM A/142\n"),
            std::string::npos)
      << predictions;
  const std::string residues = residues_csv(beads, {2.0, NAN}, {first, second});
  EXPECT_EQ(residues,
            "chain,residue_number,insertion_code,residue_name,score,percentile,site\n"
            "\"A,\"\"B\"\"\",343,,ALA,2.000000,100.0,1\n"
            "\"A,\"\"B\"\"\",343,A,ALA,,,1\n");
}

}  // namespace
}  // namespace surfdpa::prep
