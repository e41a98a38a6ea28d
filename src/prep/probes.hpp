#pragma once
// Probe points on the protein surface.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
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
class CellList {
 public:
  CellList(const std::vector<Point>& points, double cell);
  // Calls visit(index, distance) for every point within `radius` (<= cell) of p.
  template <typename Visit>
  void near(const Point& p, double radius, Visit visit) const;

 private:
  long key(long i, long j, long k) const { return (i * ny_ + j) * nz_ + k; }
  const std::vector<Point>& points_;
  double cell_;
  Point origin_{};
  long nx_ = 1, ny_ = 1, nz_ = 1;
  std::vector<std::vector<std::size_t>> cells_;
};

// The kept points, in grid order (x slowest).
std::vector<Point> probe_points(const std::vector<Bead>& beads, const ProbeRule& rule);

// "x y z" per point, three decimals.
std::string probe_text(const std::vector<Point>& points);

// Reads a probe-point file.
std::vector<Point> read_probes(const std::string& path);

template <typename Visit>
void CellList::near(const Point& p, double radius, Visit visit) const {
  long c[3];
  const long n[3] = {nx_, ny_, nz_};
  for (int d = 0; d < 3; ++d) c[d] = static_cast<long>(std::floor((p[d] - origin_[d]) / cell_));
  for (long i = std::max(c[0] - 1, 0L); i <= std::min(c[0] + 1, n[0] - 1); ++i)
    for (long j = std::max(c[1] - 1, 0L); j <= std::min(c[1] + 1, n[1] - 1); ++j)
      for (long k = std::max(c[2] - 1, 0L); k <= std::min(c[2] + 1, n[2] - 1); ++k)
        for (const std::size_t index : cells_[static_cast<std::size_t>(key(i, j, k))]) {
          const double r = distance(points_[index], p);
          if (r <= radius) visit(index, r);
        }
}

}  // namespace surfdpa::prep
