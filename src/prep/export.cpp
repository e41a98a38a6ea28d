#include "prep/export.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "common/limits.hpp"
#include "prep/error.hpp"
#include "prep/record_file.hpp"
#include "prep/structure.hpp"

namespace surfdpa::prep {

std::vector<ProbeScore> read_scores(const std::string& probes_path,
                                    const std::string& scores_path) {
  const std::vector<Point> probes = read_probes(probes_path);
  RecordFile file(scores_path, "score file");
  std::vector<ProbeScore> scores;
  for (;;) {
    ProbeScore s{};
    std::int32_t serial = 0;
    const Field fields[] = {{"x", &s.xyz[0]},
                            {"y", &s.xyz[1]},
                            {"z", &s.xyz[2]},
                            {"score", &s.score},
                            {"serial number", &serial}};
    if (!file.next(fields)) break;
    if (serial != static_cast<std::int32_t>(scores.size()) + 1)
      throw PrepError(file.where() + ": serial number " + std::to_string(serial) + " out of order");
    if (scores.size() >= probes.size())
      throw PrepError(file.where() + ": more scores than the " + std::to_string(probes.size()) +
                      " probe points");
    for (std::size_t d = 0; d < 3; ++d)
      if (std::fabs(s.xyz[d] - probes[scores.size()][d]) > 5.1e-4)
        throw PrepError(file.where() + ": coordinates differ from probe point " +
                        std::to_string(serial));
    scores.push_back(s);
  }
  if (scores.size() != probes.size())
    throw PrepError("score file '" + scores_path + "' has " + std::to_string(scores.size()) +
                    " lines for " + std::to_string(probes.size()) + " probe points");
  return scores;
}

std::string probes_pdb(const std::vector<ProbeScore>& scores) {
  std::string text;
  char line[100];
  for (std::size_t i = 0; i < scores.size(); ++i) {
    const ProbeScore& s = scores[i];
    const bool marked = s.score == limits::unscorable_score;
    const double b = marked ? 0.0 : std::clamp(s.score, -999.99, 9999.99);
    std::snprintf(
        line, sizeof line, "HETATM%5zu  C   PRB P%4zu    %8.3f%8.3f%8.3f%6.2f%6.2f           C\n",
        (i + 1) % 100000, (i + 1) % 10000, s.xyz[0], s.xyz[1], s.xyz[2], marked ? 0.0 : 1.0, b);
    text += line;
  }
  return text + "END\n";
}

std::vector<double> residue_scores(const std::vector<Bead>& beads,
                                   const std::vector<ProbeScore>& scores, double radius) {
  std::vector<Point> points;
  for (const ProbeScore& s : scores) points.push_back(s.xyz);
  std::vector<double> per_bead(beads.size(), 0.0);
  if (points.empty()) return per_bead;
  const CellList cells(points, radius);
  for (std::size_t b = 0; b < beads.size(); ++b) {
    bool any = false;
    double best = 0;
    cells.near(beads[b].xyz, radius, [&](std::size_t p, double) {
      if (scores[p].score == limits::unscorable_score) return;
      best = any ? std::max(best, scores[p].score) : scores[p].score;
      any = true;
    });
    per_bead[b] = best;
  }
  return per_bead;
}

namespace {

// ATOM and HETATM records of one model (atom names of one-letter elements start in column 14).
std::string model_pdb(const gemmi::Model& model) {
  std::string text;
  char line[100];
  std::size_t serial = 0;
  for (const gemmi::Chain& chain : model.chains)
    for (const gemmi::Residue& res : chain.residues)
      for (const gemmi::Atom& atom : res.atoms) {
        const std::string element = atom.element.uname();
        const std::string name =
            (atom.name.size() < 4 && element.size() == 1) ? " " + atom.name : atom.name;
        std::snprintf(line, sizeof line,
                      "%-6s%5zu %-4s%c%3s %c%4d%c   %8.3f%8.3f%8.3f%6.2f%6.2f          %2s\n",
                      res.het_flag == 'H' ? "HETATM" : "ATOM", ++serial % 100000, name.c_str(),
                      atom.altloc ? atom.altloc : ' ', res.name.c_str(),
                      chain.name.empty() ? ' ' : chain.name[0], *res.seqid.num % 10000,
                      res.seqid.icode, atom.pos.x, atom.pos.y, atom.pos.z, atom.occ,
                      static_cast<double>(atom.b_iso), element.c_str());
        text += line;
      }
  return text + "END\n";
}

}  // namespace

std::string scored_structure_pdb(StructureBeads& structure, const BeadOptions& options,
                                 const std::vector<double>& per_bead) {
  if (structure.residues.size() != per_bead.size())
    throw PrepError("the structure has " + std::to_string(structure.residues.size()) +
                    " beads, the scores are for " + std::to_string(per_bead.size()));
  gemmi::Model& model = structure.st.models[static_cast<std::size_t>(options.model - 1)];
  for (gemmi::Chain& chain : model.chains)
    for (gemmi::Residue& res : chain.residues)
      for (gemmi::Atom& atom : res.atoms) atom.b_iso = 0;
  for (std::size_t i = 0; i < structure.residues.size(); ++i)
    for (gemmi::Atom& atom : structure.residues[i].residue->atoms)
      atom.b_iso = static_cast<float>(per_bead[i]);
  return model_pdb(model);
}

namespace {

// Tick marks and labels along the sequence: position 1, then every 10, 20, 50, 100, ...
// positions, whichever gives at most about ten ticks.
template <typename X>
std::string x_ticks(std::size_t count, X px, double y) {
  std::size_t step = 10;
  for (const std::size_t s : {10, 20, 50, 100, 200, 500, 1000, 2000, 5000})
    if (count / s <= 10) {
      step = s;
      break;
    }
  std::ostringstream out;
  for (std::size_t pos = 1; pos <= count; pos = (pos == 1 ? step : pos + step)) {
    const double x = px(pos - 1);
    out << "<line x1=\"" << x << "\" y1=\"" << y << "\" x2=\"" << x << "\" y2=\"" << y + 4
        << "\" stroke=\"black\"/>\n<text x=\"" << x << "\" y=\"" << y + 16
        << "\" text-anchor=\"middle\">" << pos << "</text>\n";
  }
  return out.str();
}

}  // namespace

std::string profile_svg(const std::vector<Bead>& beads, const std::vector<double>& per_bead) {
  std::vector<char> chains;
  for (const Bead& b : beads)
    if (std::find(chains.begin(), chains.end(), b.chain) == chains.end()) chains.push_back(b.chain);
  const double width = 800, panel = 220, left = 70, right = 20, top = 30, bottom = 50;
  std::ostringstream svg;
  svg.precision(4);
  svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width << "\" height=\""
      << panel * static_cast<double>(chains.size())
      << "\" font-family=\"sans-serif\" font-size=\"12\">\n"
      << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  for (std::size_t c = 0; c < chains.size(); ++c) {
    std::vector<double> y;
    for (std::size_t b = 0; b < beads.size(); ++b)
      if (beads[b].chain == chains[c]) y.push_back(per_bead[b]);
    double lo = std::min(0.0, *std::min_element(y.begin(), y.end()));
    double hi = std::max(0.0, *std::max_element(y.begin(), y.end()));
    if (hi == lo) hi = lo + 1;
    const double y0 = panel * static_cast<double>(c) + top, h = panel - top - bottom,
                 w = width - left - right;
    const auto px = [&](std::size_t i) {
      return left + (y.size() > 1 ? w * static_cast<double>(i) / static_cast<double>(y.size() - 1)
                                  : w / 2);
    };
    const auto py = [&](double v) { return y0 + h * (hi - v) / (hi - lo); };
    svg << "<text x=\"" << left << "\" y=\"" << y0 - 10 << "\" font-weight=\"bold\">chain "
        << chains[c] << "</text>\n"
        << "<line x1=\"" << left << "\" y1=\"" << y0 + h << "\" x2=\"" << left + w << "\" y2=\""
        << y0 + h << "\" stroke=\"black\"/>\n"
        << "<line x1=\"" << left << "\" y1=\"" << y0 << "\" x2=\"" << left << "\" y2=\"" << y0 + h
        << "\" stroke=\"black\"/>\n"
        << "<text x=\"" << left - 5 << "\" y=\"" << py(hi) + 4 << "\" text-anchor=\"end\">" << hi
        << "</text>\n"
        << "<text x=\"" << left - 5 << "\" y=\"" << py(lo) + 4 << "\" text-anchor=\"end\">" << lo
        << "</text>\n"
        << x_ticks(y.size(), px, y0 + h) << "<text x=\"" << left + w / 2 << "\" y=\"" << y0 + h + 36
        << "\" text-anchor=\"middle\">residue (position in chain)</text>\n"
        << "<text x=\"18\" y=\"" << y0 + h / 2 << "\" transform=\"rotate(-90 18 " << y0 + h / 2
        << ")\" text-anchor=\"middle\">residue score</text>\n"
        << "<polyline fill=\"none\" stroke=\"steelblue\" stroke-width=\"1.5\" points=\"";
    for (std::size_t i = 0; i < y.size(); ++i) svg << px(i) << "," << py(y[i]) << " ";
    svg << "\"/>\n";
  }
  svg << "</svg>\n";
  return svg.str();
}

}  // namespace surfdpa::prep
