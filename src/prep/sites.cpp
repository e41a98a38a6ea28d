#include "prep/sites.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

#include "common/limits.hpp"
#include "prep/error.hpp"

namespace surfdpa::prep {

namespace {

// The fraction of the scorable points that may belong to a site.
constexpr double top_fraction = 0.1;

// The grid spacing: the smallest step between the points' coordinates along any axis (the
// points lie on one cubic grid).
double grid_spacing(const std::vector<ProbeScore>& scores) {
  double spacing = INFINITY;
  for (int d = 0; d < 3; ++d) {
    std::vector<double> values;
    for (const ProbeScore& s : scores) values.push_back(s.xyz[d]);
    std::sort(values.begin(), values.end());
    for (std::size_t i = 1; i < values.size(); ++i)
      if (values[i] - values[i - 1] > 1e-3) spacing = std::min(spacing, values[i] - values[i - 1]);
  }
  return spacing;
}

std::string residue_list(const Site& site, const std::vector<Bead>& beads, std::size_t most) {
  std::string text;
  for (std::size_t i = 0; i < site.residues.size() && i < most; ++i)
    text += (i ? "," : "") + beads[site.residues[i]].residue;
  if (site.residues.size() > most) text += ", ... (" + std::to_string(site.residues.size()) + ")";
  return text.empty() ? "-" : text;
}

}  // namespace

std::vector<Site> find_sites(const std::vector<ProbeScore>& scores,
                             const std::vector<Bead>& beads) {
  std::vector<std::size_t> scorable;
  for (std::size_t p = 0; p < scores.size(); ++p)
    if (scores[p].score != limits::unscorable_score) scorable.push_back(p);
  if (scorable.empty()) return {};
  // The top tenth by rank (ties by file order), so that a plateau of equal scores cannot
  // flood the sites.
  std::stable_sort(scorable.begin(), scorable.end(),
                   [&](std::size_t a, std::size_t b) { return scores[a].score > scores[b].score; });
  const auto keep = static_cast<std::size_t>(
      std::max(1.0, std::ceil(top_fraction * static_cast<double>(scorable.size()))));
  scorable.resize(keep);
  std::sort(scorable.begin(), scorable.end());
  std::vector<Point> high;
  std::vector<std::size_t> index;
  for (const std::size_t p : scorable) {
    high.push_back(scores[p].xyz);
    index.push_back(p);
  }
  const double link = grid_spacing(scores) * std::sqrt(3.0) * 1.01;

  // Grid neighbours, diagonals included, join into one site.
  std::vector<std::size_t> parent(high.size());
  std::iota(parent.begin(), parent.end(), 0);
  const auto root = [&](std::size_t x) {
    while (parent[x] != x) x = parent[x] = parent[parent[x]];
    return x;
  };
  if (std::isfinite(link)) {
    const CellList cells(high, link);
    for (std::size_t a = 0; a < high.size(); ++a)
      cells.near(high[a], link, [&](std::size_t b, double) { parent[root(a)] = root(b); });
  }
  std::vector<Site> sites;
  std::vector<std::size_t> site_of_root(high.size(), SIZE_MAX);
  for (std::size_t a = 0; a < high.size(); ++a) {
    std::size_t& s = site_of_root[root(a)];
    if (s == SIZE_MAX) {
      s = sites.size();
      sites.emplace_back();
    }
    sites[s].points.push_back(index[a]);
  }
  for (Site& site : sites) {
    double sum = 0;
    site.best = -INFINITY;
    for (const std::size_t p : site.points) {
      site.best = std::max(site.best, scores[p].score);
      sum += scores[p].score;
      for (int d = 0; d < 3; ++d) site.centre[d] += scores[p].xyz[d];
    }
    const auto n = static_cast<double>(site.points.size());
    site.mean = sum / n;
    for (double& c : site.centre) c /= n;
    for (std::size_t b = 0; b < beads.size(); ++b)
      if (std::any_of(site.points.begin(), site.points.end(), [&](std::size_t p) {
            return distance(beads[b].xyz, scores[p].xyz) <= lining_distance;
          }))
        site.residues.push_back(b);
  }
  std::stable_sort(sites.begin(), sites.end(), [](const Site& a, const Site& b) {
    return a.best != b.best ? a.best > b.best : a.points.size() > b.points.size();
  });
  for (std::size_t r = 0; r < sites.size(); ++r) sites[r].rank = r + 1;
  return sites;
}

std::string sites_tsv(const std::vector<Site>& sites, const std::vector<Bead>& beads) {
  std::string text =
      "rank\tpoints\tbest_score\tmean_score\tcentre_x\tcentre_y\tcentre_z\tresidues\n";
  for (const Site& s : sites) {
    char line[200];
    std::snprintf(line, sizeof line, "%zu\t%zu\t%.6f\t%.6f\t%.3f\t%.3f\t%.3f\t", s.rank,
                  s.points.size(), s.best, s.mean, s.centre[0], s.centre[1], s.centre[2]);
    text += line + residue_list(s, beads, SIZE_MAX) + "\n";
  }
  return text;
}

std::string sites_table(const std::vector<Site>& sites, const std::vector<Bead>& beads,
                        std::size_t count) {
  std::string text = "rank  points  best score  mean score  centre (x y z)            residues\n";
  for (std::size_t i = 0; i < sites.size() && i < count; ++i) {
    const Site& s = sites[i];
    char line[200];
    std::snprintf(line, sizeof line, "%4zu  %6zu  %10.4f  %10.4f  %7.2f %7.2f %7.2f   ", s.rank,
                  s.points.size(), s.best, s.mean, s.centre[0], s.centre[1], s.centre[2]);
    text += line + residue_list(s, beads, 8) + "\n";
  }
  return text;
}

}  // namespace surfdpa::prep
