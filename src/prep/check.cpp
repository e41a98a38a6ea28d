// The network check: springs as the scan places them, connected pieces by union-find, the
// lowest eigenvalues of the sparse Hessian by shift-invert Lanczos (Spectra), and a verdict on
// the scan's zero-mode test |ev(6)| <= evcut <= ev(7).
#include "prep/check.hpp"

#include <Eigen/Dense>
#include <Eigen/Sparse>
#include <Spectra/MatOp/SparseSymShiftSolve.h>
#include <Spectra/SymEigsShiftSolver.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <numeric>

#include "common/limits.hpp"
#include "enm/spring_rule.hpp"
#include "prep/error.hpp"
#include "prep/groups.hpp"
#include "prep/probes.hpp"
#include "prep/text.hpp"

namespace surfdpa::prep {

namespace {

// The closest the seventh eigenvalue may come to evcut (relative) before the outcome is too
// close to call: the scan's eigenvalues and these differ in the last digits only, but a
// structure this close to the line fails or runs on a whim of the constants.
constexpr double too_close = 0.05;
// How many of the lowest eigenvalues are computed: the six rigid-body modes and six more.
constexpr int lowest_count = 12;
// The search for advice that works. A cutoff is raised in whole Angstroms up to largest_cutoff:
// springs longer than that tie together residues far apart in any fold. The residues to leave
// out grow for at most leave_out_rounds rounds, to a fifth of the beads at most.
constexpr double largest_cutoff = 20;
constexpr int leave_out_rounds = 4;

struct Spring {
  std::size_t a, b;
  double k;
};

std::string number_text(double x, const char* format = "%.3g") { return formatted(x, format); }

// Every spring of the network, placed by the scan's rule. Springs of constant 0 hold nothing
// and are left out.
std::vector<Spring> springs_of(const std::vector<Bead>& beads, const Deck& deck) {
  std::vector<Point> centres;
  for (const Bead& b : beads) centres.push_back(b.xyz);
  const double reach = std::max(deck.protein.cutcc, deck.protein.cutchain);
  const CellList cells(centres, reach);
  std::vector<Spring> springs;
  for (std::size_t a = 0; a < beads.size(); ++a)
    cells.near(centres[a], reach, [&](std::size_t b, double) {
      if (b <= a) return;
      double d[3];
      for (int c = 0; c < 3; ++c) d[c] = beads[b].xyz[c] - beads[a].xyz[c];
      const SpringClass spring = spring_class(deck.protein, beads[a].chain == beads[b].chain,
                                              static_cast<std::int64_t>(a) + 1,
                                              static_cast<std::int64_t>(b) + 1);
      if (joins(spring, bead_distance(d)) && spring.k != 0) springs.push_back({a, b, spring.k});
    });
  return springs;
}

std::vector<std::vector<std::size_t>> connected_pieces(std::size_t n,
                                                       const std::vector<Spring>& springs) {
  std::vector<std::vector<std::size_t>> pieces = joined_groups(n, [&](const auto& join) {
    for (const Spring& s : springs) join(s.a, s.b);
  });
  std::stable_sort(pieces.begin(), pieces.end(),
                   [](const auto& x, const auto& y) { return x.size() > y.size(); });
  return pieces;
}

// "A/MET 1" -> chain "A", number 1; a bead read from a protein file alone is named by its
// chain label and its place in that chain.
struct ResidueName {
  std::string chain;
  int number;
};

std::vector<ResidueName> residue_names(const std::vector<Bead>& beads) {
  std::vector<ResidueName> names;
  std::map<char, int> ordinal;
  for (const Bead& b : beads) {
    const int place = ++ordinal[b.chain];
    // A structure's name: "A/MET 1" (chain, slash, residue name, blank, number).
    const std::size_t slash = b.residue.find('/');
    const std::size_t blank = b.residue.find(' ');
    int number = 0;
    if (slash != std::string::npos && blank != std::string::npos && slash < blank &&
        b.residue.find(' ', blank + 1) == std::string::npos &&
        std::sscanf(b.residue.c_str() + blank + 1, "%d", &number) == 1)
      names.push_back({b.residue.substr(0, slash), number});
    else
      names.push_back({std::string(1, b.chain), place});
  }
  return names;
}

std::string name_text(const ResidueName& name) {
  return name.chain + ":" + std::to_string(name.number);
}

// Beads as residue ranges: "A:1-12,B:200-205", runs of consecutive numbers of one chain.
std::string ranges_text(std::vector<std::size_t> beads, const std::vector<ResidueName>& names) {
  std::sort(beads.begin(), beads.end());
  std::string text;
  for (std::size_t i = 0; i < beads.size();) {
    std::size_t j = i;
    while (j + 1 < beads.size() && names[beads[j + 1]].chain == names[beads[i]].chain &&
           names[beads[j + 1]].number == names[beads[j]].number + 1)
      ++j;
    const ResidueName& first = names[beads[i]];
    text += (text.empty() ? "" : ",") + first.chain + ":" + std::to_string(first.number);
    if (j > i) text += "-" + std::to_string(names[beads[j]].number);
    i = j + 1;
  }
  return text;
}

Eigen::SparseMatrix<double> hessian(const std::vector<Bead>& beads,
                                    const std::vector<Spring>& springs) {
  const auto n = static_cast<Eigen::Index>(3 * beads.size());
  std::vector<Eigen::Triplet<double>> entries;
  for (const Spring& s : springs) {
    double d[3];
    for (int c = 0; c < 3; ++c) d[c] = beads[s.b].xyz[c] - beads[s.a].xyz[c];
    const double w = spring_weight(bead_distance(d));
    for (int p = 0; p < 3; ++p)
      for (int q = 0; q < 3; ++q) {
        const double h = -spring_element(d, p, q, w, s.k);
        const auto ia = static_cast<Eigen::Index>(3 * s.a + p);
        const auto ib = static_cast<Eigen::Index>(3 * s.b + q);
        const auto ja = static_cast<Eigen::Index>(3 * s.a + q);
        const auto jb = static_cast<Eigen::Index>(3 * s.b + p);
        entries.emplace_back(ia, ib, -h);
        entries.emplace_back(jb, ja, -h);
        entries.emplace_back(ia, ja, h);
        entries.emplace_back(jb, ib, h);
      }
  }
  Eigen::SparseMatrix<double> m(n, n);
  m.setFromTriplets(entries.begin(), entries.end());
  return m;
}

struct Modes {
  Eigen::VectorXd values;   // ascending
  Eigen::MatrixXd vectors;  // column i belongs to values(i)
};

// The lowest eigenpairs: dense for small networks, shift-invert Lanczos below zero otherwise
// (H - sigma I is positive definite for sigma < 0, and its largest inverse eigenvalues are the
// eigenvalues of H nearest zero).
Modes lowest_modes(const Eigen::SparseMatrix<double>& h, double evcut) {
  const Eigen::Index n = h.rows();
  const Eigen::Index count = std::min<Eigen::Index>(lowest_count, n);
  Modes modes;
  if (n <= 240) {
    const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> solver{Eigen::MatrixXd(h)};
    modes.values = solver.eigenvalues().head(count);
    modes.vectors = solver.eigenvectors().leftCols(count);
    return modes;
  }
  double mean_diagonal = 0;
  for (Eigen::Index i = 0; i < n; ++i) mean_diagonal += h.coeff(i, i) / static_cast<double>(n);
  const double sigma = -std::max(evcut, 1e-8 * mean_diagonal);
  Spectra::SparseSymShiftSolve<double> op(h);
  Spectra::SymEigsShiftSolver<Spectra::SparseSymShiftSolve<double>> eigs(
      op, count, std::min<Eigen::Index>(n, 4 * count), sigma);
  eigs.init();
  eigs.compute(Spectra::SortRule::LargestMagn, 2000, 1e-12);
  if (eigs.info() != Spectra::CompInfo::Successful)
    throw PrepError("the lowest eigenvalues of the network did not converge");
  const Eigen::VectorXd values = eigs.eigenvalues();
  const Eigen::MatrixXd vectors = eigs.eigenvectors();
  std::vector<Eigen::Index> order(static_cast<std::size_t>(values.size()));
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](auto a, auto b) { return values(a) < values(b); });
  modes.values.resize(values.size());
  modes.vectors.resize(n, values.size());
  for (Eigen::Index i = 0; i < values.size(); ++i) {
    modes.values(i) = values(order[static_cast<std::size_t>(i)]);
    modes.vectors.col(i) = vectors.col(order[static_cast<std::size_t>(i)]);
  }
  return modes;
}

// The beads that hold four fifths of a mode's squared amplitude, most first.
std::vector<std::size_t> where_mode_lives(const Eigen::VectorXd& mode) {
  const auto beads = static_cast<std::size_t>(mode.size() / 3);
  std::vector<double> weight(beads);
  for (std::size_t b = 0; b < beads; ++b)
    weight[b] = mode.segment(static_cast<Eigen::Index>(3 * b), 3).squaredNorm();
  std::vector<std::size_t> order(beads);
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](auto a, auto b) { return weight[a] > weight[b]; });
  std::vector<std::size_t> held;
  double sum = 0;
  for (const std::size_t b : order) {
    if (sum >= 0.8) break;
    held.push_back(b);
    sum += weight[b];
  }
  return held;
}

void describe_pieces(NetworkCheck& check, const std::vector<Bead>& beads,
                     const std::vector<ResidueName>& names) {
  std::vector<int> piece_of(beads.size());
  for (std::size_t p = 0; p < check.pieces.size(); ++p)
    for (const std::size_t b : check.pieces[p]) piece_of[b] = static_cast<int>(p);
  for (std::size_t p = 1; p < check.pieces.size(); ++p) {
    double best = INFINITY;
    std::size_t from = 0, to = 0;
    for (const std::size_t a : check.pieces[p])
      for (std::size_t b = 0; b < beads.size(); ++b)
        if (piece_of[b] != static_cast<int>(p) && distance(beads[a].xyz, beads[b].xyz) < best) {
          best = distance(beads[a].xyz, beads[b].xyz);
          from = a;
          to = b;
        }
    check.widest_gap = std::max(check.widest_gap, best);
    check.gaps_between_chains = check.gaps_between_chains && beads[from].chain != beads[to].chain;
    check.piece_gaps.push_back(
        ranges_text(check.pieces[p], names) + " (" + std::to_string(check.pieces[p].size()) +
        " beads), closest approach " + number_text(best, "%.2f") + " A between " +
        name_text(names[from]) + " and " + name_text(names[to]));
  }
}

// The beads with fewer than three springs.
std::vector<std::size_t> weak_beads(std::size_t beads, const std::vector<Spring>& springs) {
  std::vector<int> count(beads, 0);
  for (const Spring& s : springs) ++count[s.a], ++count[s.b];
  std::vector<std::size_t> weak;
  for (std::size_t b = 0; b < beads; ++b)
    if (count[b] < 3) weak.push_back(b);
  return weak;
}

// The scan's zero-mode test |ev(6)| <= evcut <= ev(7) on the lowest eigenvalues, and whether
// either side lies within too_close of evcut.
Outlook outlook_of(const std::vector<double>& lowest, double evcut) {
  const double ev6 = std::fabs(lowest[5]);
  const double ev7 = lowest[6];
  const bool passes = ev6 <= evcut && evcut <= ev7;
  const bool near =
      std::fabs(ev7 - evcut) <= too_close * evcut || std::fabs(ev6 - evcut) <= too_close * evcut;
  return near ? Outlook::too_close_to_call : passes ? Outlook::runs : Outlook::fails;
}

// The check without its verdict.
NetworkCheck inspect(const std::vector<Bead>& beads, const Deck& deck) {
  NetworkCheck check;
  check.beads = beads.size();
  if (beads.size() < 3) {
    check.outlook = Outlook::fails;
    return check;
  }
  const std::vector<Spring> springs = springs_of(beads, deck);
  check.springs = springs.size();
  const std::vector<ResidueName> names = residue_names(beads);
  check.pieces = connected_pieces(beads.size(), springs);
  describe_pieces(check, beads, names);
  check.weak_beads = weak_beads(beads.size(), springs);
  check.weak_ranges = ranges_text(check.weak_beads, names);

  const Modes modes = lowest_modes(hessian(beads, springs), deck.evcut);
  for (Eigen::Index i = 0; i < modes.values.size(); ++i) check.lowest.push_back(modes.values(i));
  // Soft modes beyond the rigid-body six, where they live; in one piece a mode held by a few
  // beads (a fifth of them at most) points at residues to leave out.
  std::vector<std::size_t> floppy;
  for (std::size_t k = 6; k < check.lowest.size() && check.pieces.size() == 1; ++k) {
    if (check.lowest[k] >= deck.evcut * (1 + too_close)) break;
    const std::vector<std::size_t> held =
        where_mode_lives(modes.vectors.col(static_cast<Eigen::Index>(k)));
    const bool localized = held.size() * 5 <= beads.size();
    check.soft_modes.push_back(
        "mode " + std::to_string(k + 1) + " (" + number_text(check.lowest[k]) + ") " +
        (localized ? "lives on " + ranges_text(held, names)
                   : "spreads over " + std::to_string(held.size()) + " beads"));
    if (localized) floppy.insert(floppy.end(), held.begin(), held.end());
  }
  std::sort(floppy.begin(), floppy.end());
  floppy.erase(std::unique(floppy.begin(), floppy.end()), floppy.end());
  if (!floppy.empty() && floppy.size() * 5 <= beads.size())
    check.soft_ranges.push_back(ranges_text(floppy, names));
  // Beads to leave out first: those, the weak ones and those apart from the largest piece.
  std::vector<std::size_t> loose = floppy;
  loose.insert(loose.end(), check.weak_beads.begin(), check.weak_beads.end());
  for (std::size_t p = 1; p < check.pieces.size(); ++p)
    loose.insert(loose.end(), check.pieces[p].begin(), check.pieces[p].end());
  std::sort(loose.begin(), loose.end());
  loose.erase(std::unique(loose.begin(), loose.end()), loose.end());
  if (loose.size() * 5 <= beads.size()) check.loose_beads = loose;
  check.outlook = outlook_of(check.lowest, deck.evcut);
  return check;
}

// Whether the scan runs on the network, as inspect() finds, but without eigenvalues where the
// springs alone tell that it fails: a network in pieces, or one of four beads or more with a
// bead held by fewer than three springs (that bead moves alone, stretching none, which no
// rigid-body motion does: a seventh zero eigenvalue).
bool runs(const std::vector<Bead>& beads, const Deck& deck) {
  if (beads.size() < 3) return false;
  const std::vector<Spring> springs = springs_of(beads, deck);
  if (connected_pieces(beads.size(), springs).size() > 1 ||
      (beads.size() >= 4 && !weak_beads(beads.size(), springs).empty()))
    return false;
  const Eigen::VectorXd values = lowest_modes(hessian(beads, springs), deck.evcut).values;
  return outlook_of(std::vector<double>(values.begin(), values.end()), deck.evcut) == Outlook::runs;
}

// A cutoff the advice may raise.
struct Cutoff {
  const char* name;
  double ProteinSprings::*value;
};
constexpr Cutoff cutcc{"cutcc", &ProteinSprings::cutcc},
    cutchain{"cutchain", &ProteinSprings::cutchain};

// The deck with each of `cutoffs` raised to `to`, where it is lower.
Deck raised(const Deck& deck, const std::vector<Cutoff>& cutoffs, double to) {
  Deck changed = deck;
  for (const Cutoff& c : cutoffs) changed.protein.*c.value = std::max(deck.protein.*c.value, to);
  return changed;
}

// The smallest whole distance to which raising `cutoffs` lets the scan run: above the lowest
// of them, at least `least`, at most largest_cutoff; 0 when there is none. More springs never
// soften the network, so the search goes up in growing steps (1, 2, 4 ... A) to the first
// distance that runs, then halves the last step back; a network that needs a little more is
// checked at short cutoffs only, which are the fast ones.
double smallest_cutoff(const std::vector<Bead>& beads, const Deck& deck,
                       const std::vector<Cutoff>& cutoffs, double least) {
  double lowest = largest_cutoff;
  for (const Cutoff& c : cutoffs) lowest = std::min(lowest, deck.protein.*c.value);
  double to = std::max(std::floor(lowest) + 1, std::ceil(least));
  if (to > largest_cutoff) return 0;
  double fails = to - 1;  // every whole distance up to this one fails
  for (double step = 1; !runs(beads, raised(deck, cutoffs, to)); step *= 2) {
    if (to == largest_cutoff) return 0;
    fails = to;
    to = std::min(to + step, largest_cutoff);
  }
  while (to - fails > 1) {
    const double middle = std::floor((fails + to) / 2);
    (runs(beads, raised(deck, cutoffs, middle)) ? to : fails) = middle;
  }
  return to;
}

// "raise cutcc and cutchain to 13 A (--cutcc 13 --cutchain 13)", naming the cutoffs below `to`.
std::string raise_text(const Deck& deck, const std::vector<Cutoff>& cutoffs, double to) {
  std::string names, options;
  for (const Cutoff& c : cutoffs)
    if (deck.protein.*c.value < to) {
      names += (names.empty() ? "" : " and ") + std::string(c.name);
      options +=
          (options.empty() ? "--" : " --") + std::string(c.name) + " " + number_text(to, "%g");
    }
  return "raise " + names + " to " + angstroms(to) + " (" + options + ")";
}

// Beads whose leaving out lets the scan run: the check's loose beads, grown each round by those
// the network without them still leaves loose, to a fifth of the beads at most; empty when
// none is found.
std::vector<std::size_t> beads_to_leave_out(const NetworkCheck& check,
                                            const std::vector<Bead>& beads,
                                            const Deck& deck) {
  std::vector<std::size_t> left_out = check.loose_beads;
  for (int round = 0; round < leave_out_rounds && !left_out.empty(); ++round) {
    std::vector<Bead> rest;
    std::vector<std::size_t> kept;  // the place of each bead of the rest among all beads
    for (std::size_t b = 0; b < beads.size(); ++b)
      if (!std::binary_search(left_out.begin(), left_out.end(), b)) {
        rest.push_back(beads[b]);
        kept.push_back(b);
      }
    const NetworkCheck smaller = inspect(rest, deck);
    if (smaller.outlook == Outlook::runs) return left_out;
    if (smaller.loose_beads.empty()) break;
    for (const std::size_t b : smaller.loose_beads) left_out.push_back(kept[b]);
    std::sort(left_out.begin(), left_out.end());
    if (left_out.size() * 5 > beads.size()) break;
  }
  return {};
}

// The chain labels of the beads, in order.
std::vector<char> chain_labels(const std::vector<Bead>& beads) {
  std::vector<char> labels;
  for (const Bead& b : beads)
    if (std::find(labels.begin(), labels.end(), b.chain) == labels.end()) labels.push_back(b.chain);
  return labels;
}

// The chains with which the scan runs alone, as --chains names them: "--chains A passes".
std::vector<std::string> chains_that_run(const std::vector<Bead>& beads, const Deck& deck,
                                         const std::vector<ResidueName>& names) {
  std::vector<std::string> passing;
  for (const char label : chain_labels(beads)) {
    std::vector<Bead> chain;
    std::string name;
    for (std::size_t b = 0; b < beads.size(); ++b)
      if (beads[b].chain == label) {
        if (chain.empty()) name = names[b].chain;
        chain.push_back(beads[b]);
      }
    if (runs(chain, deck)) passing.push_back("--chains " + name + " passes");
  }
  return passing;
}

std::string joined(const std::vector<std::string>& parts, const std::string& between) {
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : between) + part;
  return text;
}

// "lower evcut to 1.7e-03 (the seventh eigenvalue is 0.00341)" when half the seventh
// eigenvalue passes the zero-mode test and the seventh is well clear of the rigid-body six;
// "" otherwise.
std::string lowered_evcut(const NetworkCheck& check) {
  const double ev7 = check.lowest[6];
  if (!(ev7 > 0 && ev7 > 1e3 * std::fabs(check.lowest[5])) ||
      outlook_of(check.lowest, ev7 / 2) != Outlook::runs)
    return "";
  return "lower evcut to " + number_text(ev7 / 2, "%.1e") + " (the seventh eigenvalue is " +
         number_text(ev7) + ")";
}

// What makes the scan run, each change tried on the network it gives: a raised cutoff, residues
// left out, a lower evcut, one chain at a time; or that none of them does.
std::string checked_fixes(const NetworkCheck& check, const std::vector<Bead>& beads,
                          const Deck& deck) {
  const std::vector<ResidueName> names = residue_names(beads);
  std::vector<std::string> found, tried;
  // The cutoff that joins the pieces, or cutcc; with several chains, then both together.
  const bool chains = chain_labels(beads).size() > 1;
  std::vector<std::vector<Cutoff>> choices = {
      {check.pieces.size() > 1 && check.gaps_between_chains ? cutchain : cutcc}};
  if (chains) choices.push_back({cutcc, cutchain});
  for (const std::vector<Cutoff>& cutoffs : choices) {
    const double to = smallest_cutoff(beads, deck, cutoffs, check.widest_gap);
    if (to > 0) {
      found.push_back(raise_text(deck, cutoffs, to));
      break;
    }
  }
  if (found.empty()) tried.push_back("cutoffs up to " + angstroms(largest_cutoff));
  if (!check.loose_beads.empty()) {
    const std::vector<std::size_t> left_out = beads_to_leave_out(check, beads, deck);
    const std::string r = ranges_text(left_out, names);
    if (!left_out.empty())
      found.push_back("leave out residues " + r + " (cacrd --exclude " + r + ")");
    else
      tried.push_back("leaving out up to " + std::to_string(beads.size() / 5) + " residues");
  }
  const std::string lower = lowered_evcut(check);
  if (!lower.empty()) found.push_back(lower);
  if (chains) {
    const std::vector<std::string> passing = chains_that_run(beads, deck, names);
    if (!passing.empty())
      found.push_back("scan one chain alone: " + joined(passing, ", "));
    else
      tried.push_back("each chain alone");
  }
  if (found.empty())
    return "no change found that passes the check (tried " + joined(tried, ", ") + ")";
  return "checked to pass: " + joined(found, "; ");
}

std::string verdict_line(const NetworkCheck& check, const std::vector<Bead>& beads,
                         const Deck& deck) {
  const std::string evcut = number_text(deck.evcut);
  const auto& ev = check.lowest;
  if (check.beads < 3) return "the scan fails with -1: fewer than three beads have no seventh mode";
  const std::size_t below = static_cast<std::size_t>(
      std::count_if(ev.begin(), ev.end(), [&](double x) { return x < deck.evcut; }));
  const std::string counted = (below == ev.size() ? "at least " : "") + std::to_string(below) +
                              " eigenvalues below evcut " + evcut;
  const double ev7 = ev[6];
  switch (check.outlook) {
    case Outlook::runs:
      return "the scan runs: six eigenvalues below evcut " + evcut + ", the seventh is " +
             number_text(ev7);
    case Outlook::too_close_to_call: {
      const std::string lower = lowered_evcut(check);
      return "too close to call: the seventh eigenvalue " + number_text(ev7) +
             " lies within 5% of evcut " + evcut + (lower.empty() ? "" : "; " + lower);
    }
    case Outlook::fails: break;
  }
  const std::string cause =
      check.pieces.size() > 1
          ? "the network falls into " + std::to_string(check.pieces.size()) + " pieces"
      : !check.soft_ranges.empty() ? "soft modes live on " + check.soft_ranges.front()
                                   : "the network is floppy";
  return "the scan fails with -1 (CUTCC for protein is too small): " + counted + "; " + cause +
         "; " + checked_fixes(check, beads, deck);
}

}  // namespace

NetworkCheck check_network(const std::vector<Bead>& beads, const Deck& deck) {
  NetworkCheck check = inspect(beads, deck);
  check.verdict = verdict_line(check, beads, deck);
  return check;
}

std::string check_report(const NetworkCheck& check, const Deck& deck) {
  std::string text = "network: " + std::to_string(check.beads) + " beads, " +
                     std::to_string(check.springs) + " springs (cutcc " + number_text(deck.protein.cutcc) +
                     " A, cutchain " + number_text(deck.protein.cutchain) + " A)\n";
  text += "pieces: " + std::to_string(check.pieces.size()) +
          (check.pieces.size() == 1 ? " (every bead joined)\n" : "\n");
  for (const std::string& gap : check.piece_gaps) text += "  apart: " + gap + "\n";
  text += "beads with fewer than three springs: " +
          (check.weak_beads.empty()
               ? std::string("none")
               : std::to_string(check.weak_beads.size()) + " (" + check.weak_ranges + ")") +
          "\n";
  if (!check.lowest.empty()) {
    text += "lowest eigenvalues:";
    for (const double x : check.lowest) text += " " + number_text(x, "%.3e");
    text += "\n";
  }
  for (const std::string& mode : check.soft_modes) text += "soft " + mode + "\n";
  return text + "verdict: " + check.verdict + "\n";
}

void check_deck_values(const Deck& d) {
  for (const auto& [name, value] : {std::pair{"kcc", d.protein.kcc},
                                    {"kseq", d.protein.kseq},
                                    {"kcl", d.probe.kcl},
                                    {"kll", d.probe.kll},
                                    {"kchain", d.protein.kchain}}) {
    if (!std::isfinite(value)) throw PrepError(std::string("--") + name + " must be a number");
    if (value < 0)
      throw PrepError(std::string("--") + name +
                      " is negative: a spring constant is 0 (no spring) or more");
  }
  for (const auto& [name, value] : {std::pair{"cutcc", d.protein.cutcc},
                                    {"cutcl", d.probe.cutcl},
                                    {"cutll", d.probe.cutll},
                                    {"cutchain", d.protein.cutchain}})
    if (!(std::isfinite(value) && value > 0))
      throw PrepError(std::string("--") + name + " must be a distance above 0 A");
  if (!(std::isfinite(d.evcut) && d.evcut > 0))
    throw PrepError("--evcut must be above 0: it separates the six rigid-body modes from the rest");
  if (d.nmode >= 1 && d.nmode <= 6)
    throw PrepError("--nmode " + std::to_string(d.nmode) +
                    " keeps no mode beyond the six rigid-body ones (the scan fails with -1); use "
                    "0 for all modes, or 7 and more");
}

void check_probe_contacts(const std::vector<Bead>& beads, const std::vector<Point>& probes,
                          double cutcl) {
  std::vector<Point> centres;
  for (const Bead& b : beads) centres.push_back(b.xyz);
  // The scan refuses a bead closer than 1 A before it looks at the cutoff.
  const double reach = std::max(cutcl, limits::min_probe_distance);
  const CellList cells(centres, reach);
  std::size_t few = 0, many = 0, close = 0, first = 0;
  for (std::size_t p = 0; p < probes.size(); ++p) {
    std::int64_t contacts = 0;
    bool too_near = false;
    cells.near(probes[p], reach, [&](std::size_t, double r) {
      contacts += r <= cutcl;
      too_near = too_near || r < limits::min_probe_distance;
    });
    const bool too_few = contacts < limits::min_contact_beads;
    const bool too_many = contacts > limits::max_contact_beads;
    few += too_few;
    many += too_many;
    close += too_near;
    if ((too_few || too_many || too_near) && first == 0) first = p + 1;
  }
  if (few + many + close == 0) return;
  throw PrepError("with cutcl " + number_text(cutcl) + " A, some of the " +
                  std::to_string(probes.size()) + " probe points cannot be scored (" +
                  std::to_string(few) + " with fewer than " +
                  std::to_string(limits::min_contact_beads) + " beads within reach, " +
                  std::to_string(many) + " with more than " +
                  std::to_string(limits::max_contact_beads) + ", " + std::to_string(close) +
                  " closer than 1 A to a bead; the first is point " + std::to_string(first) +
                  "): use the cutoff the probes were made with, or make them again with "
                  "probes --cutoff " +
                  number_text(cutcl));
}

}  // namespace surfdpa::prep
