/*
 * Chooses probe points on a grid around a protein's beads, and writes and reads them as text.
 * probe_points checks the rule and lays a grid over the beads' box. It keeps each rounded grid
 * point that enough beads hold from all sides and that also passes its placement's test. Under the
 * atoms placement the point must lie clear of and buried among the heavy atoms; otherwise it must
 * sit within a distance range from its nearest bead. CellList answers the neighbour searches.
 * Enclosure marks 1 A cells near atoms and counts how many of 13 lines through a point meet them
 * on both sides.
 */
#include "prep/probes.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <gemmi/math.hpp>

#include "common/limits.hpp"
#include "prep/error.hpp"
#include "prep/text.hpp"
#include "prep/record_file.hpp"

namespace surfdpa::prep {

namespace {

// The contacts hold the probe in all three directions when the smallest eigenvalue of
// sum d d'/r^2 over the contact directions is well above zero.
constexpr double min_stiffness = 1e-3;

// A grid with more points than this would take minutes to sift and gives the scan more points
// than it can score in reasonable time (a spacing of about 0.3 A over a 90 A protein).
constexpr double max_grid_points = 3e7;

// Sums the unit-direction outer products d d'/|d|^2 and returns the matrix's smallest eigenvalue.
// For contacts along +x, +y and +z the matrix is the identity, giving 1. Directions all in one
// plane give 0 along the plane's normal, which is below min_stiffness.
double smallest_stiffness(const std::vector<Point>& directions) {
  gemmi::SMat33<double> m{0, 0, 0, 0, 0, 0};
  for (const Point& d : directions) {
    const double r2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    m.u11 += d[0] * d[0] / r2;
    m.u12 += d[0] * d[1] / r2;
    m.u13 += d[0] * d[2] / r2;
    m.u22 += d[1] * d[1] / r2;
    m.u23 += d[1] * d[2] / r2;
    m.u33 += d[2] * d[2] / r2;
  }
  const std::array<double, 3> ev = m.calculate_eigenvalues();
  return *std::min_element(ev.begin(), ev.end());
}

}  // namespace

// The !(a >= b) forms refuse NaN as well as out-of-range numbers. The clash and buriedness limits
// apply only to the atoms placement; the distance and contact limits apply to both.
void check_rule(const ProbeRule& r) {
  using limits::max_contact_beads;
  using limits::min_contact_beads;
  if (!(r.spacing > 0)) throw PrepError("the grid spacing must be positive");
  if (r.placement == Placement::atoms) {
    if (!(r.clash >= limits::min_probe_distance && r.clash <= r.contact_cutoff))
      throw PrepError("the clash distance must be " + angstroms(limits::min_probe_distance) +
                      " to the contact cutoff");
    // 13 is the number of lines that line_directions yields.
    if (r.buriedness < 0 || r.buriedness > 13)
      throw PrepError("the buriedness is a count of lines, 0 to 13");
  }
  if (!(r.min_distance >= limits::min_probe_distance))
    throw PrepError("the smallest bead distance must be at least " +
                    angstroms(limits::min_probe_distance) + " (the scan refuses closer probes)");
  if (!(r.max_distance >= r.min_distance))
    throw PrepError("the largest bead distance is below the smallest");
  if (!(r.contact_cutoff >= r.max_distance))
    throw PrepError("the contact cutoff must reach the largest bead distance");
  if (r.min_contacts < min_contact_beads)
    throw PrepError("at least " + std::to_string(min_contact_beads) +
                    " contacts are needed to hold a probe");
  if (r.max_contacts > max_contact_beads)
    throw PrepError("the scan accepts at most " + std::to_string(max_contact_beads) +
                    " contacts per probe");
  if (r.max_contacts < r.min_contacts) throw PrepError("the contact range is empty");
}

CellList::CellList(const std::vector<Point>& points, double cell) : points_(points), cell_(cell) {
  for (std::size_t i = 0; i < points.size(); ++i) cells_[cell_of(points[i])].push_back(i);
}

// floor rather than truncation keeps cells uniform across zero: with cell 1, -0.5 goes to cell -1
// and 0.5 to cell 0, where truncation would put both in cell 0.
CellList::Cell CellList::cell_of(const Point& p) const {
  Cell c{};
  for (int d = 0; d < 3; ++d) c[d] = static_cast<long>(std::floor(p[d] / cell_));
  return c;
}

namespace {

// A cell of 1 A, packed into one key: 21 bits an axis hold every coordinate the tool accepts.
std::uint64_t cell_key(long i, long j, long k) {
  // Each index is shifted by 2^20 into 0 .. 2^21-1 and the three take bits 42-62, 21-41 and 0-20;
  // an index of -3 becomes 1048573.
  constexpr long offset = 1L << 20;
  return (static_cast<std::uint64_t>(i + offset) << 42) |
         (static_cast<std::uint64_t>(j + offset) << 21) | static_cast<std::uint64_t>(k + offset);
}

// Cells are 1 A, so the floor of a coordinate is its index: 2.7 goes to 2 and -0.3 to -1.
long cell_index(double x) { return static_cast<long>(std::floor(x)); }

// The 13 line directions through a grid point, unit length.
const std::array<Point, 13>& line_directions() {
  // Of the 27 offsets in -1..1, those whose first non-zero component is positive remain: 3 axes, 6
  // face diagonals and 4 body diagonals. For example (1,0,0) and (0,1,1)/sqrt 2 are kept, while
  // (-1,0,0), (0,-1,1) and (0,0,0) are dropped.
  static const std::array<Point, 13> lines = [] {
    std::array<Point, 13> d{};
    std::size_t n = 0;
    for (int i = -1; i <= 1; ++i)
      for (int j = -1; j <= 1; ++j)
        for (int k = -1; k <= 1; ++k) {
          // One of each opposite pair: the first non-zero component positive.
          const int first = i != 0 ? i : j != 0 ? j : k;
          if (first <= 0) continue;
          const double length = std::sqrt(double(i * i + j * j + k * k));
          d[n++] = {i / length, j / length, k / length};
        }
    return d;
  }();
  return lines;
}

}  // namespace

// Marks every 1 A cell whose centre lies within atom_radius of an atom. The search covers a cube
// of 2*span+1 cells a side around the atom's own cell.
Enclosure::Enclosure(const std::vector<Point>& atoms) {
  const long span = static_cast<long>(std::ceil(atom_radius));
  for (const Point& a : atoms) {
    const long ci = cell_index(a[0]), cj = cell_index(a[1]), ck = cell_index(a[2]);
    for (long i = ci - span; i <= ci + span; ++i)
      for (long j = cj - span; j <= cj + span; ++j)
        for (long k = ck - span; k <= ck + span; ++k)
          if (distance(a, {i + 0.5, j + 0.5, k + 0.5}) <= atom_radius)
            cells_.insert(cell_key(i, j, k));
  }
}

bool Enclosure::solid(const Point& p) const {
  return cells_.count(cell_key(cell_index(p[0]), cell_index(p[1]), cell_index(p[2]))) != 0;
}

// A line counts when steps of 1 A along it, up to enclosure_reach, reach a solid cell in both
// directions, so the result runs from 0 to 13.
int Enclosure::lines_enclosed(const Point& p) const {
  const auto meets = [&](const Point& d, double sign) {
    for (double t = 1; t <= enclosure_reach; t += 1)
      if (solid({p[0] + sign * t * d[0], p[1] + sign * t * d[1], p[2] + sign * t * d[2]}))
        return true;
    return false;
  };
  int enclosed = 0;
  for (const Point& d : line_directions()) enclosed += meets(d, 1) && meets(d, -1);
  return enclosed;
}

std::vector<int> lines_enclosed(const std::vector<Point>& points, const std::vector<Point>& atoms) {
  const Enclosure enclosure(atoms);
  std::vector<int> lines;
  for (const Point& p : points) lines.push_back(enclosure.lines_enclosed(p));
  return lines;
}

namespace {

// The grid over the beads' box padded by `padding`, starting at the whole Angstrom below it;
// refused when it holds more points than can be sifted.
struct Grid {
  Point low;
  long steps[3];
};

// The low corner is the box minus padding, floored to a whole Angstrom, and the count includes
// both ends. For example, lo -3.2 with padding 0 becomes -4; with hi 6 and spacing 1 that gives
// ceil(10)+1 = 11 points. The product is kept in a double, and each step count is capped at 1e9
// for the cast.
Grid grid_over(const std::vector<Point>& centres, const ProbeRule& rule) {
  Point lo = centres[0], hi = centres[0];
  for (const Point& p : centres)
    for (int d = 0; d < 3; ++d) {
      lo[d] = std::min(lo[d], p[d]);
      hi[d] = std::max(hi[d], p[d]);
    }
  Grid grid{};
  double points = 1;
  for (int d = 0; d < 3; ++d) {
    lo[d] = std::floor(lo[d] - rule.padding);
    const double count = std::ceil((hi[d] + rule.padding - lo[d]) / rule.spacing) + 1;
    points *= count;
    grid.steps[d] = static_cast<long>(std::min(count, 1e9));
  }
  grid.low = lo;
  // The suggested spacing is the cube root of the volume per allowed point, rounded up to 0.01 A.
  // A 90 A cube gives cbrt(729000/3e7) = 0.2897, so 0.29 A.
  if (!(points <= max_grid_points)) {
    const double volume = (hi[0] + rule.padding - lo[0]) * (hi[1] + rule.padding - lo[1]) *
                          (hi[2] + rule.padding - lo[2]);
    char text[200];
    std::snprintf(text, sizeof text,
                  "a grid of spacing %g A over this protein has %.3g points, more than %.0f; "
                  "use a spacing of at least %.2f A",
                  rule.spacing, points, max_grid_points,
                  std::ceil(std::cbrt(volume / max_grid_points) * 100) / 100);
    throw PrepError(text);
  }
  return grid;
}

// Whether the beads within the contact cutoff hold a probe at p: enough of them, not too many,
// not in one plane with it, none closer than the scan accepts. `nearest` receives the nearest
// bead's distance.
bool held_by_beads(const CellList& beads, const std::vector<Point>& centres, const Point& p,
                   const ProbeRule& rule, double& nearest) {
  // nearest starts past the cutoff, and the cutoff is at least max_distance. The && order computes
  // eigenvalues only for points that pass the distance and count tests.
  std::vector<Point> directions;
  nearest = rule.contact_cutoff + 1;
  beads.near(p, rule.contact_cutoff, [&](std::size_t b, double r) {
    nearest = std::min(nearest, r);
    directions.push_back({centres[b][0] - p[0], centres[b][1] - p[1], centres[b][2] - p[2]});
  });
  const auto contacts = static_cast<int>(directions.size());
  return nearest >= limits::min_probe_distance && contacts >= rule.min_contacts &&
         contacts <= rule.max_contacts && smallest_stiffness(directions) >= min_stiffness;
}

// Whether no protein heavy atom lies within `clash` of p.
bool clear_of_atoms(const CellList& atoms, const Point& p, double clash) {
  bool clear = true;
  // The test r >= clash lets an atom at exactly the clash distance pass.
  atoms.near(p, clash, [&](std::size_t, double r) { clear = clear && r >= clash; });
  return clear;
}

}  // namespace

std::vector<Point> probe_points(const std::vector<Bead>& beads, const std::vector<Point>& atoms,
                                const ProbeRule& rule) {
  check_rule(rule);
  std::vector<Point> centres;
  for (const Bead& b : beads) centres.push_back(b.xyz);
  if (centres.empty()) throw PrepError("the protein holds no beads");
  const bool by_atoms = rule.placement == Placement::atoms;
  if (by_atoms && atoms.empty()) throw PrepError("the atoms rule needs the protein's atoms");
  const Grid grid = grid_over(centres, rule);
  // Each cell list is sized by the radius it is searched with. Outside the atoms placement the
  // atom cells and the empty enclosure go unsearched, so the 1.0 only keeps the size positive.
  const CellList cells(centres, rule.contact_cutoff);
  const CellList atom_cells(atoms, by_atoms ? rule.clash : 1.0);
  const Enclosure enclosure(by_atoms ? atoms : std::vector<Point>{});
  std::vector<Point> kept;
  // The points come out with x slowest and z fastest, the order the probe file then holds.
  for (long i = 0; i < grid.steps[0]; ++i)
    for (long j = 0; j < grid.steps[1]; ++j)
      for (long k = 0; k < grid.steps[2]; ++k) {
        // Rounded as the probe file holds it, so the checks see what the scan will read.
        Point p{};
        const long idx[3] = {i, j, k};
        for (int d = 0; d < 3; ++d)
          p[d] = std::round((grid.low[d] + idx[d] * rule.spacing) * 1000) / 1000;
        double nearest = 0;
        if (!held_by_beads(cells, centres, p, rule, nearest)) continue;
        // Under the atoms placement, clearance is tested before the dearer enclosure count. The
        // other placement only bounds the nearest bead's distance, which held_by_beads has already
        // found.
        if (by_atoms ? !clear_of_atoms(atom_cells, p, rule.clash) ||
                           enclosure.lines_enclosed(p) < rule.buriedness
                     : nearest < rule.min_distance || nearest > rule.max_distance)
          continue;
        kept.push_back(p);
      }
  return kept;
}

// Each branch prints only the fields its placement checks; snprintf cuts the line at 299
// characters.
std::string probe_rule_text(const ProbeRule& r) {
  char text[300];
  if (r.placement == Placement::atoms)
    std::snprintf(text, sizeof text,
                  "probe points: atoms rule, spacing %g A, padding %g A, no heavy atom within %g A, "
                  "enclosed along %d or more of 13 lines, %d to %d beads within %g A",
                  r.spacing, r.padding, r.clash, r.buriedness, r.min_contacts, r.max_contacts,
                  r.contact_cutoff);
  else
    std::snprintf(text, sizeof text,
                  "probe points: C-alpha rule, spacing %g A, padding %g A, nearest bead %g to %g A, "
                  "%d to %d beads within %g A",
                  r.spacing, r.padding, r.min_distance, r.max_distance, r.min_contacts,
                  r.max_contacts, r.contact_cutoff);
  return text;
}

std::string probe_text(const std::vector<Point>& points) {
  std::string text;
  char line[120];
  for (const Point& p : points) {
    // %.3f matches the rounding in probe_points, so the file holds exactly the coordinates that
    // were checked.
    std::snprintf(line, sizeof line, "%.3f %.3f %.3f\n", p[0], p[1], p[2]);
    text += line;
  }
  return text;
}

std::vector<Point> read_probes(const std::string& path) {
  RecordFile file(path, "probe-point file");
  std::vector<Point> points;
  // p is reset to zero before each record, and the fields are rebuilt to point into it. Reading
  // stops when next reports no further record.
  for (Point p{};; p = {}) {
    const Field fields[] = {{"x", &p[0]}, {"y", &p[1]}, {"z", &p[2]}};
    if (!file.next(fields)) return points;
    check_coordinates(p, file.where());
    points.push_back(p);
  }
}

}  // namespace surfdpa::prep
