#pragma once
// Probe points on the protein surface.
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "prep/beads.hpp"
#include "prep/deck.hpp"

namespace surfdpa::prep {

// Where a probe point is kept: on a cubic grid of `spacing` over the protein's box padded by
// `padding`, a point whose nearest bead lies `min_distance` to `max_distance` away and that has
// `min_contacts` to `max_contacts` beads within `contact_cutoff` (the scan's cutcl), not all of
// them in one plane with the point.
struct ProbeRule {
  double spacing = 3.0;
  double padding = 8.0;
  double min_distance = 4.0;
  double max_distance = 6.0;
  double contact_cutoff = default_cutcl;
  int min_contacts = 6;
  int max_contacts = 150;
};

// Refuses a rule whose points the scan could not score (closer than 1, more than 200
// contacts, fewer than three contacts) or that is empty.
void check_rule(const ProbeRule& rule);

using Point = std::array<double, 3>;

inline double distance(const Point& a, const Point& b) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                   (a[2] - b[2]) * (a[2] - b[2]));
}

// Beads binned into cubic cells, for finding the beads near a point without visiting all.
// Points sorted into cubic cells of a given size, only the occupied cells stored, so that
// points far apart cost no memory in between. Coordinates are finite (the readers see to it).
class CellList {
 public:
  CellList(const std::vector<Point>& points, double cell);
  // Calls visit(index, distance) for every point within `radius` (<= cell) of p.
  template <typename Visit>
  void near(const Point& p, double radius, Visit visit) const;

 private:
  using Cell = std::array<long, 3>;
  struct CellHash {
    std::size_t operator()(const Cell& c) const {
      return std::hash<long>()((c[0] * 73856093L) ^ (c[1] * 19349663L) ^ (c[2] * 83492791L));
    }
  };
  Cell cell_of(const Point& p) const;
  const std::vector<Point>& points_;
  double cell_;
  std::unordered_map<Cell, std::vector<std::size_t>, CellHash> cells_;
};

// The kept points, in grid order (x slowest).
std::vector<Point> probe_points(const std::vector<Bead>& beads, const ProbeRule& rule);

// "x y z" per point, three decimals.
std::string probe_text(const std::vector<Point>& points);

// Reads a probe-point file.
std::vector<Point> read_probes(const std::string& path);

template <typename Visit>
void CellList::near(const Point& p, double radius, Visit visit) const {
  const Cell c = cell_of(p);
  for (long i = c[0] - 1; i <= c[0] + 1; ++i)
    for (long j = c[1] - 1; j <= c[1] + 1; ++j)
      for (long k = c[2] - 1; k <= c[2] + 1; ++k) {
        const auto found = cells_.find({i, j, k});
        if (found == cells_.end()) continue;
        for (const std::size_t index : found->second) {
          const double r = distance(points_[index], p);
          if (r <= radius) visit(index, r);
        }
      }
}

}  // namespace surfdpa::prep
