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

void check_rule(const ProbeRule& r) {
  using limits::max_contact_beads;
  using limits::min_contact_beads;
  if (!(r.spacing > 0)) throw PrepError("the grid spacing must be positive");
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

CellList::Cell CellList::cell_of(const Point& p) const {
  Cell c{};
  for (int d = 0; d < 3; ++d) c[d] = static_cast<long>(std::floor(p[d] / cell_));
  return c;
}

std::vector<Point> probe_points(const std::vector<Bead>& beads, const ProbeRule& rule) {
  check_rule(rule);
  std::vector<Point> centres;
  for (const Bead& b : beads) centres.push_back(b.xyz);
  if (centres.empty()) throw PrepError("the protein holds no beads");
  Point lo = centres[0], hi = centres[0];
  for (const Point& p : centres)
    for (int d = 0; d < 3; ++d) {
      lo[d] = std::min(lo[d], p[d]);
      hi[d] = std::max(hi[d], p[d]);
    }
  long steps[3];
  // The grid starts at the whole Angstrom below the padded box and covers it.
  double points = 1;
  for (int d = 0; d < 3; ++d) {
    lo[d] = std::floor(lo[d] - rule.padding);
    const double count = std::ceil((hi[d] + rule.padding - lo[d]) / rule.spacing) + 1;
    points *= count;
    steps[d] = static_cast<long>(std::min(count, 1e9));
  }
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
  const CellList cells(centres, rule.contact_cutoff);
  std::vector<Point> kept;
  std::vector<Point> directions;
  for (long i = 0; i < steps[0]; ++i)
    for (long j = 0; j < steps[1]; ++j)
      for (long k = 0; k < steps[2]; ++k) {
        // Rounded as the probe file holds it, so the checks see what the scan will read.
        Point p{};
        const long idx[3] = {i, j, k};
        for (int d = 0; d < 3; ++d)
          p[d] = std::round((lo[d] + idx[d] * rule.spacing) * 1000) / 1000;
        double nearest = rule.contact_cutoff + 1;
        directions.clear();
        cells.near(p, rule.contact_cutoff, [&](std::size_t b, double r) {
          nearest = std::min(nearest, r);
          directions.push_back({centres[b][0] - p[0], centres[b][1] - p[1], centres[b][2] - p[2]});
        });
        const auto contacts = static_cast<int>(directions.size());
        if (nearest < rule.min_distance || nearest > rule.max_distance) continue;
        if (contacts < rule.min_contacts || contacts > rule.max_contacts) continue;
        if (smallest_stiffness(directions) < min_stiffness) continue;
        kept.push_back(p);
      }
  return kept;
}

std::string probe_text(const std::vector<Point>& points) {
  std::string text;
  char line[120];
  for (const Point& p : points) {
    std::snprintf(line, sizeof line, "%.3f %.3f %.3f\n", p[0], p[1], p[2]);
    text += line;
  }
  return text;
}

std::vector<Point> read_probes(const std::string& path) {
  RecordFile file(path, "probe-point file");
  std::vector<Point> points;
  for (Point p{};; p = {}) {
    const Field fields[] = {{"x", &p[0]}, {"y", &p[1]}, {"z", &p[2]}};
    if (!file.next(fields)) return points;
    check_coordinates(p, file.where());
    points.push_back(p);
  }
}

}  // namespace surfdpa::prep
