#pragma once
// Probe points on the protein surface.
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "prep/beads.hpp"
#include "scan/deck.hpp"

namespace surfdpa::prep {

// How probe points are placed: where a ligand atom could sit, judged on all the protein's heavy
// atoms, or by their distance to the C-alphas alone (for structures without side chains).
enum class Placement { atoms, calpha };

// Where a probe point is kept: on a cubic grid of `spacing` over the protein's box padded by
// `padding`, a point that has `min_contacts` to `max_contacts` beads within `contact_cutoff`
// (the scan's cutcl), not all of them in one plane with the point, and
// - by the atoms rule: no protein heavy atom closer than `clash`, and protein on both sides
//   along at least `buriedness` of the 13 lines through the point (see Enclosure);
// - by the C-alpha rule: its nearest bead `min_distance` to `max_distance` away.
struct ProbeRule {
  Placement placement = Placement::atoms;
  double spacing = 3.0;
  double padding = 8.0;
  double clash = 3.0;
  int buriedness = 2;
  double min_distance = 4.0;
  double max_distance = 6.0;
  double contact_cutoff = default_probe_springs.cutcl;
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

// The protein's heavy atoms as solid cells of 1 A, for asking how far protein encloses a point.
// Only the occupied cells are stored.
class Enclosure {
 public:
  explicit Enclosure(const std::vector<Point>& atoms);
  // Of the 13 lines through p (the three axes, the six face diagonals and the four body
  // diagonals of a cube), how many meet protein on both sides of p within `enclosure_reach`:
  // 13 deep in a pocket, 0 in open solvent.
  int lines_enclosed(const Point& p) const;

 private:
  bool solid(const Point& p) const;
  std::unordered_set<std::uint64_t> cells_;
};

// The enclosed lines of every point, by the protein's heavy atoms.
std::vector<int> lines_enclosed(const std::vector<Point>& points, const std::vector<Point>& atoms);

// How far a line is followed from the point, and the radius that makes an atom solid.
inline constexpr double enclosure_reach = 10.0;
inline constexpr double atom_radius = 1.8;

// The rule in one line, with its numbers, for the run's parameters.
std::string probe_rule_text(const ProbeRule& rule);

// The kept points, in grid order (x slowest). `atoms` are the protein's heavy atoms, which the
// atoms rule needs and the C-alpha rule does not read.
std::vector<Point> probe_points(const std::vector<Bead>& beads, const std::vector<Point>& atoms,
                                const ProbeRule& rule);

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
