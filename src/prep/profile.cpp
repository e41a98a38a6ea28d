/*
 * Draws per-residue scores as one SVG figure, a panel per chain name. Beads are first gathered
 * into panels in the order their chain names first appear, and the marked sites are mapped onto
 * beads. Then come a title, the run's parameters wrapped to the width, a legend of site ranks, and
 * the panels in a row-major grid. Each panel has rounded tick steps from nice_step, a line and
 * dots for scored residues, and bars marking the residues of sites.
 */
#include "prep/profile.hpp"

#include "prep/text.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>

namespace surfdpa::prep {

namespace {

// Entry i of each list describes the same residue; beads holds its index into per_bead and
// structure.residues, for looking up site marks.
struct Panel {
  std::string chain;
  std::vector<int> numbers;    // residue numbers, in bead order
  std::vector<double> scores;  // NaN: no probe near
  std::vector<std::size_t> beads;
};

// A step of 1, 2 or 5 times a power of ten that gives at most `most` ticks over [lo, hi].
double nice_step(double lo, double hi, int most) {
  // The floor keeps log10 off zero when lo equals hi. Example: span 0.84, most 6: span/most is
  // 0.14, giving a power of 0.1; 8.4 ticks at 0.1 are too many, 4.2 at 0.2 are not, so the step is
  // 0.2.
  const double span = std::max(hi - lo, 1e-12);
  double step = std::pow(10.0, std::floor(std::log10(span / most)));
  for (const double f : {1.0, 2.0, 5.0, 10.0})
    if (span / (f * step) <= most) return f * step;
  return 10 * step;
}

}  // namespace

std::string profile_svg(const StructureBeads& structure, const std::vector<double>& per_bead,
                        const std::vector<Site>& sites, const ProfileOptions& options) {
  std::vector<Panel> panels;
  // A chain name that comes back after another chain joins its earlier panel, so a panel's entries
  // keep bead order but need not be sorted by residue number.
  for (std::size_t b = 0; b < structure.residues.size(); ++b) {
    const std::string& chain = structure.residues[b].chain_name;
    if (panels.empty() || panels.back().chain != chain) {
      const auto same = std::find_if(panels.begin(), panels.end(),
                                     [&](const Panel& p) { return p.chain == chain; });
      if (same == panels.end()) panels.push_back({chain, {}, {}, {}});
    }
    Panel& panel = *std::find_if(panels.begin(), panels.end(),
                                 [&](const Panel& p) { return p.chain == chain; });
    panel.numbers.push_back(*structure.residues[b].residue->seqid.num);
    panel.scores.push_back(per_bead[b]);
    panel.beads.push_back(b);
  }
  std::map<std::size_t, std::size_t> site_of_bead;  // the best-ranked marked site per bead
  // Sites are walked from last to first, so when a bead lines several marked sites the one
  // earliest in the list is written last and kept; the value stored is the rank, not the index.
  for (std::size_t s = sites.size(); s-- > 0;)
    if (sites[s].rank <= options.marked_sites)
      for (const std::size_t b : sites[s].residues) site_of_bead[b] = sites[s].rank;

  // lo and hi start at 0, so the range always holds zero; NaN is skipped and a flat or empty range
  // gets height 1. Example: scores 0.2 to 0.8 give (0, 0.84).
  const auto range_of = [](const std::vector<double>& v) {
    double lo = 0, hi = 0;
    for (const double x : v)
      if (!std::isnan(x)) lo = std::min(lo, x), hi = std::max(hi, x);
    hi = hi > lo ? hi : lo + 1;
    return std::pair{lo, hi + 0.05 * (hi - lo)};  // headroom above the highest score
  };
  const auto global = range_of(per_bead);

  // The grid takes about three times as many rows as columns: 12 chains give round(sqrt(4)) = 2
  // columns and 6 rows; one chain gives 1 column.
  const std::size_t columns = std::max<std::size_t>(
      1, static_cast<std::size_t>(std::lround(std::sqrt(static_cast<double>(panels.size()) / 3))));
  const std::size_t rows = (panels.size() + columns - 1) / columns;
  const double width = std::max(900.0, 320.0 * static_cast<double>(columns));
  // The parameters on as many lines as the figure's width needs (about 6 px a character),
  // broken after a "; ".
  std::vector<std::string> caption;
  // At the minimum width of 900 px, less 32 px of margins, at 6.2 px a character: 140 characters a
  // line.
  const auto fit = static_cast<std::size_t>((width - 32) / 6.2);
  for (std::size_t start = 0; start < options.parameters.size();) {
    std::size_t end = options.parameters.size();
    if (end - start > fit) {
      // A line ends just after the ';' of the last "; " starting by the limit, or, with none past
      // the start, is cut hard at the limit; a blank after the break is skipped.
      const std::size_t cut = options.parameters.rfind("; ", start + fit);
      end = cut != std::string::npos && cut > start ? cut + 1 : start + fit;
    }
    caption.push_back(options.parameters.substr(start, end - start));
    start = end + (end < options.parameters.size() && options.parameters[end] == ' ');
  }
  const double extra = 18.0 * static_cast<double>(caption.size() > 1 ? caption.size() - 1 : 0);
  const double cell_w = width / static_cast<double>(columns), cell_h = 190, header = 86 + extra;
  const double left = 62, right = 16, top = 34, bottom = 44;
  std::ostringstream svg;
  svg.precision(5);
  svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width << "\" height=\""
      << header + cell_h * static_cast<double>(rows)
      << "\" font-family=\"sans-serif\" font-size=\"11\">\n"
      << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n"
      << "<text x=\"16\" y=\"24\" font-size=\"16\" font-weight=\"bold\">"
      << markup_escaped(options.title) << "</text>\n";
  for (std::size_t line = 0; line < caption.size(); ++line)
    svg << "<text x=\"16\" y=\"" << 44 + 18 * line << "\" fill=\"#444\">"
        << markup_escaped(caption[line]) << "</text>\n";
  svg << "<text x=\"16\" y=\"" << 62 + extra
      << "\">residue score: the largest probe score within reach of "
         "the residue's C-alpha; open where no probe is near. Sites: ";
  for (const Site& s : sites)
    if (s.rank <= options.marked_sites)
      svg << "<tspan fill=\"" << site_colour(s.rank) << "\" font-weight=\"bold\">" << s.rank
          << " </tspan>";
  svg << "</text>\n";

  for (std::size_t p = 0; p < panels.size(); ++p) {
    const Panel& panel = panels[p];
    // Plain variables, not a structured binding: the lambdas below capture them.
    const auto range = options.per_panel_scale ? range_of(panel.scores) : global;
    const double lo = range.first, hi = range.second;
    // last is kept above first so px never divides by zero for a one-residue chain; a panel always
    // has at least one entry.
    const int first = *std::min_element(panel.numbers.begin(), panel.numbers.end());
    const int last =
        std::max(first + 1, *std::max_element(panel.numbers.begin(), panel.numbers.end()));
    const double x0 = cell_w * static_cast<double>(p % columns) + left;
    const double y0 = header + cell_h * static_cast<double>(p / columns) + top;
    const double w = cell_w - left - right, h = cell_h - top - bottom;
    const auto px = [&](double n) { return x0 + w * (n - first) / (last - first); };
    const auto py = [&](double v) { return y0 + h * (hi - v) / (hi - lo); };
    svg << "<text x=\"" << x0 << "\" y=\"" << y0 - 16 << "\" font-weight=\"bold\">chain "
        << markup_escaped(panel.chain) << "</text>\n"
        << "<rect x=\"" << x0 << "\" y=\"" << y0 << "\" width=\"" << w << "\" height=\"" << h
        << "\" fill=\"none\" stroke=\"#888\"/>\n";
    const double ystep = nice_step(lo, hi, 6);
    for (double v = std::ceil(lo / ystep) * ystep; v <= hi + 1e-9; v += ystep)
      svg << "<line x1=\"" << x0 - 4 << "\" y1=\"" << py(v) << "\" x2=\"" << x0 << "\" y2=\""
          << py(v) << "\" stroke=\"black\"/><text x=\"" << x0 - 6 << "\" y=\"" << py(v) + 4
          << "\" text-anchor=\"end\">" << v << "</text>\n";
    // The x step is at least 1 so ticks fall on whole residue numbers: numbers 10 to 11 would get
    // 0.2 from nice_step.
    const double xstep = std::max(1.0, nice_step(first, last, 6));
    for (double n = std::ceil(first / xstep) * xstep; n <= last; n += xstep)
      svg << "<line x1=\"" << px(n) << "\" y1=\"" << y0 + h << "\" x2=\"" << px(n) << "\" y2=\""
          << y0 + h + 4 << "\" stroke=\"black\"/><text x=\"" << px(n) << "\" y=\"" << y0 + h + 16
          << "\" text-anchor=\"middle\">" << n << "</text>\n";
    svg << "<text x=\"" << x0 + w / 2 << "\" y=\"" << y0 + h + 32
        << "\" text-anchor=\"middle\">residue number</text>\n<text x=\"" << x0 - 46 << "\" y=\""
        << y0 + h / 2 << "\" transform=\"rotate(-90 " << x0 - 46 << " " << y0 + h / 2
        << ")\" text-anchor=\"middle\">residue score</text>\n";
    // The line runs through consecutive residue numbers that have a score; gaps stay open.
    svg << "<path fill=\"none\" stroke=\"steelblue\" stroke-width=\"1.5\" d=\"";
    for (std::size_t i = 0; i < panel.numbers.size(); ++i) {
      if (std::isnan(panel.scores[i])) continue;
      // A move starts a new piece after an unscored residue or a break in numbering, such as a
      // chain that comes back later.
      const bool joined =
          i > 0 && !std::isnan(panel.scores[i - 1]) && panel.numbers[i] == panel.numbers[i - 1] + 1;
      svg << (joined ? "L" : "M") << px(panel.numbers[i]) << " " << py(panel.scores[i]) << " ";
    }
    svg << "\"/>\n";
    // Dots are drawn separately so that a scored residue with no scored neighbour, which the line
    // alone leaves invisible, still shows.
    for (std::size_t i = 0; i < panel.numbers.size(); ++i)
      if (!std::isnan(panel.scores[i]))
        svg << "<circle cx=\"" << px(panel.numbers[i]) << "\" cy=\"" << py(panel.scores[i])
            << "\" r=\"1.3\" fill=\"steelblue\"/>\n";
    // Each residue lining a marked site gets a small bar in the site's colour above the frame,
    // with a tooltip.
    for (std::size_t i = 0; i < panel.numbers.size(); ++i) {
      const auto site = site_of_bead.find(panel.beads[i]);
      if (site == site_of_bead.end()) continue;
      svg << "<rect x=\"" << px(panel.numbers[i]) - 1.5 << "\" y=\"" << y0 - 9
          << "\" width=\"3\" height=\"7\" fill=\"" << site_colour(site->second) << "\"><title>site "
          << site->second << "</title></rect>\n";
    }
  }
  svg << "</svg>\n";
  return svg.str();
}

}  // namespace surfdpa::prep
