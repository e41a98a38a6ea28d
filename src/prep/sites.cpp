#include "prep/sites.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <numeric>
#include <set>

#include "common/limits.hpp"
#include "prep/error.hpp"
#include "prep/groups.hpp"
#include "prep/text.hpp"

namespace surfdpa::prep {

namespace {

// The site rule's settings, chosen on a benchmark of ligand-bound structures by
// cross-validation across protein families (bench/sites).
struct SiteRule {
  int site_buriedness;     // fewest enclosed lines of a site's point
  double score_weight;     // of a point's value: the score percentile's weight
  double top_share;        // of the candidate points, the share that may form sites
  std::size_t min_site_points;
  // The combined score: the weights of the best and the mean score percentile (0 to 1), of
  // the buriedness (the share of enclosed lines) and of the logarithm of the size, less a
  // penalty near a chain end.
  double weight_best, weight_mean, weight_buriedness, weight_size, chain_end_penalty;
};

constexpr SiteRule combined_rule{7, 0.25, 1.0, 2, 0.0, 1.0, 2.0, 0.8, 0.2};
// Points by their scores alone, sites ranked by their best score; a lone point is a site too.
constexpr SiteRule dynamics_rule{0, 1.0, 0.1, 1, 1.0, 0.0, 0.0, 0.0, 0.0};

// The share of the values of `sorted` (ascending) at or below x: its percentile, 0 to 1.
double share_at_or_below(const std::vector<double>& sorted, double x) {
  return static_cast<double>(std::upper_bound(sorted.begin(), sorted.end(), x) - sorted.begin()) /
         static_cast<double>(sorted.size());
}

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

// The groups of grid neighbours (diagonals included) among `members`, in order of their first
// member.
std::vector<std::vector<std::size_t>> neighbour_groups(const std::vector<ProbeScore>& scores,
                                                       const std::vector<std::size_t>& members) {
  std::vector<Point> xyz;
  for (const std::size_t p : members) xyz.push_back(scores[p].xyz);
  const double link = grid_spacing(scores) * std::sqrt(3.0) * 1.01;
  std::vector<std::vector<std::size_t>> groups =
      joined_groups(members.size(), [&](const auto& join) {
        if (!std::isfinite(link)) return;
        const CellList cells(xyz, link);
        for (std::size_t a = 0; a < xyz.size(); ++a)
          cells.near(xyz[a], link, [&](std::size_t b, double) { join(a, b); });
      });
  for (auto& group : groups)
    for (std::size_t& a : group) a = members[a];
  return groups;
}

// A group cut into pockets: the points within `radius` of its best point, then of the best
// point left, and so on (`by_value` lists the group best first).
std::vector<std::vector<std::size_t>> pockets(std::vector<std::size_t> by_value,
                                              const std::vector<ProbeScore>& scores,
                                              double radius) {
  std::vector<std::vector<std::size_t>> pieces;
  while (!by_value.empty()) {
    const Point seed = scores[by_value.front()].xyz;
    std::vector<std::size_t> piece, rest;
    for (const std::size_t p : by_value)
      (distance(scores[p].xyz, seed) <= radius ? piece : rest).push_back(p);
    std::sort(piece.begin(), piece.end());
    pieces.push_back(std::move(piece));
    by_value = std::move(rest);
  }
  return pieces;
}

// The beads within chain_end_reach residues of their chain's ends or of a gap (consecutive
// beads of one chain more than 4.2 A apart).
std::vector<bool> near_chain_ends(const std::vector<Bead>& beads) {
  constexpr double bonded = 4.2;
  std::vector<std::size_t> starts;
  for (std::size_t b = 0; b < beads.size(); ++b)
    if (b == 0 || beads[b].chain != beads[b - 1].chain ||
        distance(beads[b].xyz, beads[b - 1].xyz) > bonded)
      starts.push_back(b);
  starts.push_back(beads.size());
  std::vector<bool> near(beads.size(), false);
  const auto reach = static_cast<std::size_t>(chain_end_reach);
  for (std::size_t s = 0; s + 1 < starts.size(); ++s)
    for (std::size_t b = starts[s]; b < starts[s + 1]; ++b)
      near[b] = b - starts[s] < reach || starts[s + 1] - 1 - b < reach;
  return near;
}

// For every bead, its chain's sequence class (chains of one sequence share it) and its place in
// the chain, so that one site in two copies of a chain is seen to be the same.
std::vector<std::pair<std::size_t, std::size_t>> sequence_places(const std::vector<Bead>& beads) {
  std::map<char, std::vector<std::size_t>> chains;
  for (std::size_t b = 0; b < beads.size(); ++b) chains[beads[b].chain].push_back(b);
  std::map<std::vector<std::string>, std::size_t> classes;
  std::vector<std::pair<std::size_t, std::size_t>> places(beads.size());
  for (const auto& [label, members] : chains) {
    std::vector<std::string> sequence;
    for (const std::size_t b : members) sequence.push_back(beads[b].resname);
    const std::size_t cls = classes.emplace(sequence, classes.size()).first->second;
    for (std::size_t i = 0; i < members.size(); ++i) places[members[i]] = {cls, i};
  }
  return places;
}

// Folds every site whose lining residues are, for the most part, those of a higher-ranked site
// in another chain of the same sequence into that site.
std::vector<Site> fold_copies(std::vector<Site> ranked, const std::vector<Bead>& beads) {
  const auto places = sequence_places(beads);
  const auto signature = [&](const Site& s) {
    std::set<std::pair<std::size_t, std::size_t>> sig;
    for (const std::size_t b : s.residues) sig.insert(places[b]);
    return sig;
  };
  const auto chains = [&](const Site& s) {
    std::set<char> c;
    for (const std::size_t b : s.residues) c.insert(beads[b].chain);
    return c;
  };
  std::vector<Site> kept;
  for (Site& site : ranked) {
    const auto sig = signature(site);
    const auto own = chains(site);
    Site* copy_of = nullptr;
    for (Site& k : kept) {
      const auto other = signature(k);
      std::size_t shared = 0;
      for (const auto& place : sig) shared += other.count(place);
      if (!sig.empty() && 2 * shared >= std::max(sig.size(), other.size()) && chains(k) != own) {
        copy_of = &k;
        break;
      }
    }
    if (!copy_of) {
      kept.push_back(std::move(site));
      continue;
    }
    for (const char c : own)
      if (!chains(*copy_of).count(c) &&
          std::find(copy_of->also_in.begin(), copy_of->also_in.end(), c) == copy_of->also_in.end())
        copy_of->also_in.push_back(c);
  }
  return kept;
}

std::string residue_list(const Site& site, const std::vector<Bead>& beads, std::size_t most) {
  std::string text;
  for (std::size_t i = 0; i < site.residues.size() && i < most; ++i)
    text += (i ? "," : "") + beads[site.residues[i]].residue;
  if (site.residues.size() > most) text += ", ... (" + std::to_string(site.residues.size()) + ")";
  return text.empty() ? "-" : text;
}

std::string chain_list(const Site& site) {
  std::string text;
  for (const char c : site.also_in) text += (text.empty() ? "" : ",") + std::string(1, c);
  return text.empty() ? "-" : text;
}

}  // namespace

std::vector<Site> find_sites(const std::vector<ProbeScore>& scores,
                             const std::vector<int>& buriedness, const std::vector<Bead>& beads,
                             SiteRank rank) {
  const bool enclosed = !buriedness.empty();
  const bool by_combined = rank == SiteRank::combined && enclosed;
  const SiteRule& rule = by_combined ? combined_rule : dynamics_rule;
  std::vector<double> sorted_scores;
  for (const ProbeScore& s : scores)
    if (s.score != limits::unscorable_score) sorted_scores.push_back(s.score);
  if (sorted_scores.empty()) return {};
  std::sort(sorted_scores.begin(), sorted_scores.end());
  const auto percentile = [&](double score) { return share_at_or_below(sorted_scores, score); };
  const auto lines = [&](std::size_t p) { return enclosed ? buriedness[p] / 13.0 : 0.0; };
  std::vector<std::size_t> candidates;
  std::vector<double> value(scores.size(), 0.0);
  for (std::size_t p = 0; p < scores.size(); ++p) {
    if (scores[p].score == limits::unscorable_score) continue;
    if (enclosed && buriedness[p] < rule.site_buriedness) continue;
    value[p] = rule.score_weight * percentile(scores[p].score) + (1 - rule.score_weight) * lines(p);
    candidates.push_back(p);
  }
  const auto by_value = [&](std::size_t a, std::size_t b) { return value[a] > value[b]; };
  // The top share by value (ties by file order), so that a plateau cannot flood the sites.
  std::stable_sort(candidates.begin(), candidates.end(), by_value);
  candidates.resize(std::min(
      candidates.size(),
      static_cast<std::size_t>(std::max(
          1.0, std::ceil(rule.top_share * static_cast<double>(candidates.size()))))));
  std::sort(candidates.begin(), candidates.end());

  const std::vector<bool> near_end = near_chain_ends(beads);
  std::vector<Site> sites;
  for (std::vector<std::size_t> group : neighbour_groups(scores, candidates)) {
    std::stable_sort(group.begin(), group.end(), by_value);
    for (std::vector<std::size_t>& piece : pockets(group, scores, pocket_radius)) {
      if (piece.size() < rule.min_site_points) continue;
      Site site;
      site.points = std::move(piece);
      double sum = 0, enclosure = 0, percentiles = 0;
      site.best = -INFINITY;
      for (const std::size_t p : site.points) {
        site.best = std::max(site.best, scores[p].score);
        sum += scores[p].score;
        enclosure += lines(p);
        percentiles += percentile(scores[p].score);
        for (int d = 0; d < 3; ++d) site.centre[d] += scores[p].xyz[d];
      }
      const auto n = static_cast<double>(site.points.size());
      site.mean = sum / n;
      for (double& c : site.centre) c /= n;
      site.percentile = 100 * percentile(site.best);
      site.buriedness = 13 * enclosure / n;
      for (std::size_t b = 0; b < beads.size(); ++b)
        if (std::any_of(site.points.begin(), site.points.end(), [&](std::size_t p) {
              return distance(beads[b].xyz, scores[p].xyz) <= lining_distance;
            })) {
          site.residues.push_back(b);
          site.chain_end = site.chain_end || near_end[b];
        }
      site.combined = rule.weight_best * site.percentile / 100 + rule.weight_mean * percentiles / n +
                      rule.weight_buriedness * enclosure / n + rule.weight_size * std::log(n) -
                      (site.chain_end ? rule.chain_end_penalty : 0.0);
      sites.push_back(std::move(site));
    }
  }
  std::stable_sort(sites.begin(), sites.end(), [&](const Site& a, const Site& b) {
    if (by_combined && a.combined != b.combined) return a.combined > b.combined;
    return a.best != b.best ? a.best > b.best : a.points.size() > b.points.size();
  });
  sites = fold_copies(std::move(sites), beads);
  for (std::size_t r = 0; r < sites.size(); ++r) sites[r].rank = r + 1;
  return sites;
}

std::string sites_tsv(const std::vector<Site>& sites, const std::vector<Bead>& beads) {
  std::string text =
      "rank\tpoints\tbest_score\tmean_score\tcentre_x\tcentre_y\tcentre_z\tresidues\t"
      "combined\tpercentile\tburiedness\tchain_end\talso_in_chains\n";
  for (const Site& s : sites) {
    char line[200];
    std::snprintf(line, sizeof line, "%zu\t%zu\t%.6f\t%.6f\t%.3f\t%.3f\t%.3f\t", s.rank,
                  s.points.size(), s.best, s.mean, s.centre[0], s.centre[1], s.centre[2]);
    char tail[120];
    std::snprintf(tail, sizeof tail, "\t%.4f\t%.1f\t%.2f\t%s\t", s.combined, s.percentile,
                  s.buriedness, s.chain_end ? "yes" : "no");
    text += line + residue_list(s, beads, SIZE_MAX) + tail + chain_list(s) + "\n";
  }
  return text;
}

std::string site_rule_text(SiteRank rank) {
  if (rank == SiteRank::dynamics)
    return "sites: the top tenth of the points by score, grid neighbours joined, pockets of " +
           formatted(pocket_radius, "%g") + " A, ranked by the best score";
  const SiteRule& r = combined_rule;
  char text[400];
  std::snprintf(text, sizeof text,
                "sites: points enclosed along %d or more lines, grid neighbours joined, pockets of "
                "%g A, at least %zu points; ranked by %g x mean percentile + %g x enclosed share + "
                "%g x ln(size) - %g near a chain end",
                r.site_buriedness, pocket_radius, r.min_site_points, r.weight_mean,
                r.weight_buriedness, r.weight_size, r.chain_end_penalty);
  return text;
}

namespace {

// "A_343", or "A_343B" with its insertion code: how pocket predictors name residues.
std::string residue_id(const Bead& bead) {
  return bead.id.chain + "_" + std::to_string(bead.id.number) +
         (bead.id.icode == ' ' ? "" : std::string(1, bead.id.icode));
}

std::string joined(const std::vector<std::string>& items, const char* separator) {
  std::string text;
  for (const std::string& item : items) text += (text.empty() ? "" : separator) + item;
  return text;
}

}  // namespace

std::string predictions_csv(const std::vector<Site>& sites, const std::vector<Bead>& beads) {
  std::string text =
      "rank,name,combined_score,dynamics_score,percentile,buriedness,size,centre_x,centre_y,"
      "centre_z,residue_ids,point_ids,ligands\n";
  for (const Site& s : sites) {
    std::vector<std::string> residues, points;
    for (const std::size_t b : s.residues) residues.push_back(residue_id(beads[b]));
    for (const std::size_t p : s.points) points.push_back(std::to_string(p + 1));
    char line[300];
    std::snprintf(line, sizeof line, "%zu,site%zu,%.4f,%.6f,%.1f,%.2f,%zu,%.3f,%.3f,%.3f,", s.rank,
                  s.rank, s.combined, s.best, s.percentile, s.buriedness, s.points.size(),
                  s.centre[0], s.centre[1], s.centre[2]);
    text += line + csv_field(joined(residues, " ")) + "," + joined(points, " ") + "," +
            csv_field(joined(s.ligands, " ")) + "\n";
  }
  return text;
}

std::string residues_csv(const std::vector<Bead>& beads, const std::vector<double>& per_bead,
                         const std::vector<Site>& sites) {
  std::vector<double> scored;
  for (const double x : per_bead)
    if (std::isfinite(x)) scored.push_back(x);
  std::sort(scored.begin(), scored.end());
  std::vector<std::size_t> lines(beads.size(), 0);
  for (auto s = sites.rbegin(); s != sites.rend(); ++s)
    for (const std::size_t b : s->residues) lines[b] = s->rank;
  std::string text = "chain,residue_number,insertion_code,residue_name,score,percentile,site\n";
  for (std::size_t b = 0; b < beads.size(); ++b) {
    const Bead& bead = beads[b];
    std::string score, percentile;
    if (std::isfinite(per_bead[b])) {
      score = formatted(per_bead[b], "%.6f");
      percentile = formatted(100.0 * share_at_or_below(scored, per_bead[b]), "%.1f");
    }
    text += csv_field(bead.id.chain) + "," + std::to_string(bead.id.number) + "," +
            (bead.id.icode == ' ' ? "" : csv_field(std::string(1, bead.id.icode))) + "," +
            csv_field(bead.resname) + "," + score + "," + percentile + "," +
            (lines[b] ? std::to_string(lines[b]) : "") + "\n";
  }
  return text;
}

std::string sites_table(const std::vector<Site>& sites, const std::vector<Bead>& beads,
                        std::size_t count) {
  std::string text =
      "rank  points  combined  best score  pctile  buried  centre (x y z)            residues\n";
  for (std::size_t i = 0; i < sites.size() && i < count; ++i) {
    const Site& s = sites[i];
    char line[200];
    std::snprintf(line, sizeof line, "%4zu  %6zu  %8.3f  %10.4f  %6.1f  %6.1f  %7.2f %7.2f %7.2f   ",
                  s.rank, s.points.size(), s.combined, s.best, s.percentile, s.buriedness,
                  s.centre[0], s.centre[1], s.centre[2]);
    text += line + residue_list(s, beads, 8) +
            (s.also_in.empty() ? "" : " (also chains " + chain_list(s) + ")") + "\n";
  }
  return text;
}

}  // namespace surfdpa::prep
