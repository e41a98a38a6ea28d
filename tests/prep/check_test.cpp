// The network check against the scan's own zero-mode test: on the shipped proteins and on small
// networks built to fail for each cause (pieces apart, a floppy tail, a soft mode under evcut).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>

#include "common/status.hpp"
#include "enm/hessian_apoprotein.hpp"
#include "prep/check.hpp"
#include "test_support.hpp"

namespace surfdpa::prep {
namespace {

Bead bead(double x, double y, double z, char chain, int number) {
  return Bead{{x, y, z}, "ALA", chain, std::string(1, chain) + "/ALA " + std::to_string(number)};
}

// A rigid 4x4x4 block of beads 3.8 A apart (springs to face diagonals hold it), one chain.
void add_block(std::vector<Bead>& beads, double x0, char chain) {
  int number = 0;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      for (int k = 0; k < 4; ++k)
        beads.push_back(bead(x0 + 3.8 * i, 3.8 * j, 3.8 * k, chain, ++number));
}

Deck constants(double cutcc, double cutchain, double evcut = 1e-5) {
  Deck d;
  d.protein.cutcc = cutcc;
  d.protein.cutchain = cutchain;
  d.evcut = evcut;
  return d;
}

// The scan's own reference modes of the beads, with its status.
dpa::ReferenceModes scan_modes(const std::vector<Bead>& beads, const Deck& d,
                               std::int64_t nmode, Status& status) {
  std::vector<double> crd;
  std::vector<char> chain;
  for (const Bead& b : beads) {
    crd.insert(crd.end(), b.xyz.begin(), b.xyz.end());
    chain.push_back(b.chain);
  }
  return hessian_apoprotein(status, crd, chain, d.protein, d.evcut, nmode,
                            dpa::supported_isas().back());
}

// The scan's own verdict on the same beads and constants: its status code.
std::int32_t scan_status(const std::vector<Bead>& beads, const Deck& d) {
  Status status;
  scan_modes(beads, d, 7, status);  // seven modes decide the zero-mode test
  return status.ierr;
}

// A bead's chain and number as the protein's residue ranges name them ("A/ALA 65": A, 65).
bool in_ranges(const Bead& b, const std::vector<ResidueRange>& ranges) {
  const std::string chain = b.residue.substr(0, b.residue.find('/'));
  const int number = std::stoi(b.residue.substr(b.residue.rfind(' ') + 1));
  return std::any_of(ranges.begin(), ranges.end(),
                     [&](const ResidueRange& r) { return r.holds(chain, number); });
}

// The number after `option` in `text` ("--cutcc 13" -> 13), or `otherwise`.
double option_value(const std::string& text, const std::string& option, double otherwise) {
  const std::size_t at = text.find(option + " ");
  return at == std::string::npos ? otherwise : std::stod(text.substr(at + option.size() + 1));
}

// A network and deck that a piece of the verdict's advice gives.
struct Advised {
  std::string advice;
  std::vector<Bead> beads;
  Deck deck;
};

// Every piece of advice the verdict prints after "checked to pass: ", applied as a user would:
// raised cutoffs, residues left out (the cacrd --exclude ranges), a lower evcut, each chain
// named to pass alone.
std::vector<Advised> applied_advice(const std::string& verdict, const std::vector<Bead>& beads,
                                    const Deck& d) {
  const std::string head = "checked to pass: ";
  const std::size_t start = verdict.find(head);
  if (start == std::string::npos) return {};
  std::vector<Advised> applied;
  std::istringstream pieces(verdict.substr(start + head.size()));
  for (std::string advice; std::getline(pieces, advice, ';');) {
    advice.erase(0, advice.find_first_not_of(' '));
    Advised a{advice, beads, d};
    if (advice.rfind("raise ", 0) == 0) {
      a.deck.protein.cutcc = option_value(advice, "--cutcc", d.protein.cutcc);
      a.deck.protein.cutchain = option_value(advice, "--cutchain", d.protein.cutchain);
      applied.push_back(a);
    } else if (advice.rfind("leave out residues ", 0) == 0) {
      const std::string exclude = "(cacrd --exclude ";
      const std::size_t from = advice.find(exclude) + exclude.size();
      const std::vector<ResidueRange> ranges =
          parse_ranges(advice.substr(from, advice.find(')', from) - from));
      a.beads.clear();
      for (const Bead& b : beads)
        if (!in_ranges(b, ranges)) a.beads.push_back(b);
      applied.push_back(a);
    } else if (advice.rfind("lower evcut to ", 0) == 0) {
      a.deck.evcut = std::stod(advice.substr(std::string("lower evcut to ").size()));
      applied.push_back(a);
    } else if (advice.rfind("scan one chain alone: ", 0) == 0) {
      for (std::size_t at = advice.find("--chains "); at != std::string::npos;
           at = advice.find("--chains ", at + 1)) {
        const std::string chain = advice.substr(at + 9, advice.find(' ', at + 9) - at - 9);
        Advised one{advice + " [" + chain + "]", {}, d};
        for (const Bead& b : beads)
          if (in_ranges(b, parse_ranges(chain))) one.beads.push_back(b);
        applied.push_back(one);
      }
    } else {
      ADD_FAILURE() << "advice not understood: " << advice;
    }
  }
  return applied;
}

void expect_agrees_with_scan(const NetworkCheck& check, const std::vector<Bead>& beads,
                             const Deck& d) {
  const std::int32_t status = scan_status(beads, d);
  if (check.outlook == Outlook::runs) {
    EXPECT_EQ(status, 0) << check.verdict;
  }
  if (check.outlook == Outlook::fails) {
    EXPECT_EQ(status, -1) << check.verdict;
  }
}

// The check fails on the network, and every piece of its advice, applied, makes both the check
// and the scan itself run.
void expect_advice_runs(const std::vector<Bead>& beads, const Deck& d) {
  const NetworkCheck check = check_network(beads, d);
  EXPECT_EQ(check.outlook, Outlook::fails) << check.verdict;
  expect_agrees_with_scan(check, beads, d);
  for (const Advised& a : applied_advice(check.verdict, beads, d)) {
    SCOPED_TRACE(a.advice);
    const NetworkCheck again = check_network(a.beads, a.deck);
    EXPECT_EQ(again.outlook, Outlook::runs) << again.verdict;
    EXPECT_EQ(scan_status(a.beads, a.deck), 0);
  }
}

TEST(NetworkCheck, ShippedProteinsRunAndTheirSeventhEigenvalueIsTheScans) {
  for (const char* name : {"1ubi", "3hsy"}) {
    const std::vector<Bead> beads =
        read_cacrd(std::string(SURFDPA_TEST_DATA) + "/" + name + "/" + name + ".cacrd");
    const Deck d;
    const NetworkCheck check = check_network(beads, d);
    EXPECT_EQ(check.outlook, Outlook::runs) << name << ": " << check.verdict;
    EXPECT_EQ(check.pieces.size(), 1u) << name;
    expect_agrees_with_scan(check, beads, d);
  }
  // The seventh eigenvalue of 1ubi against the scan's own reference modes.
  const std::vector<Bead> ubi = read_cacrd(std::string(SURFDPA_TEST_DATA) + "/1ubi/1ubi.cacrd");
  Status status;
  const dpa::ReferenceModes modes = scan_modes(ubi, Deck{}, 12, status);
  const NetworkCheck check = check_network(ubi, Deck{});
  for (int k = 6; k < 12; ++k)
    EXPECT_NEAR(check.lowest[k], modes.ev0[k], 1e-9 * modes.ev0[k]) << "mode " << k + 1;
}

TEST(NetworkCheck, PiecesApartAskForALargerCutchain) {
  std::vector<Bead> beads;
  add_block(beads, 0, 'A');
  add_block(beads, 11.4 + 12.0, 'B');  // 12 A between the blocks' faces
  const Deck d = constants(6, 10);
  const NetworkCheck check = check_network(beads, d);
  EXPECT_EQ(check.outlook, Outlook::fails);
  EXPECT_EQ(check.pieces.size(), 2u);
  // Springs at 12.1 A would all run along x and leave the blocks free to slide; from 12.6 A on
  // the diagonal pairs hold them: 13 A is the smallest whole cutchain that passes.
  EXPECT_NE(check.verdict.find("checked to pass: raise cutchain to 13 A (--cutchain 13); scan "
                               "one chain alone: --chains A passes, --chains B passes"),
            std::string::npos)
      << check.verdict;
  EXPECT_NE(check_network(beads, constants(6, 12.1)).outlook, Outlook::runs);
  expect_advice_runs(beads, d);
}

TEST(NetworkCheck, FloppyTailIsNamedForLeavingOut) {
  std::vector<Bead> beads;
  add_block(beads, 0, 'A');
  for (int t = 1; t <= 5; ++t) beads.push_back(bead(11.4 + 3.8 * t, 0, 0, 'A', 64 + t));
  const Deck d = constants(6, 6);
  const NetworkCheck check = check_network(beads, d);
  EXPECT_EQ(check.outlook, Outlook::fails);
  EXPECT_EQ(check.pieces.size(), 1u);
  EXPECT_GE(check.weak_beads.size(), 3u);
  ASSERT_FALSE(check.soft_ranges.empty());
  EXPECT_NE(check.verdict.find("leave out residues A:66-69 (cacrd --exclude A:66-69)"),
            std::string::npos)
      << check.verdict;
  expect_advice_runs(beads, d);
}

TEST(NetworkCheck, AdviceIsCheckedToPassOrNoneIsOffered) {
  // A cubic lattice without its diagonals (cutcc 4 holds only its edges, 3.8 A) is floppy; the
  // face diagonals (5.37 A) brace it, so 6 A is the smallest whole cutcc that passes.
  std::vector<Bead> lattice;
  add_block(lattice, 0, 'A');
  // Two rigid blocks 30 A apart, beyond any cutoff the advice raises: each chain passes alone.
  std::vector<Bead> apart = lattice;
  add_block(apart, 11.4 + 30, 'B');
  // Beads in a line have no stiffness across it at any cutoff; nor have two lines side by side.
  std::vector<Bead> line, lines;
  for (int i = 0; i < 12; ++i) {
    line.push_back(bead(3.8 * i, 0, 0, 'A', i + 1));
    lines.push_back(bead(3.8 * i, 0, 0, 'A', i + 1));
    lines.push_back(bead(3.8 * i, 5, 0, 'B', i + 1));
  }
  const struct {
    const char* what;
    std::vector<Bead> beads;
    Deck deck;
    const char* advice;
  } cases[] = {
      {"lattice without diagonals", lattice, constants(4, 4),
       "checked to pass: raise cutcc to 6 A (--cutcc 6)"},
      {"two chains far apart", apart, constants(10, 10),
       "checked to pass: scan one chain alone: --chains A passes, --chains B passes"},
      {"a line", line, constants(6, 6),
       "no change found that passes the check (tried cutoffs up to 20 A)"},
      {"two lines", lines, constants(6, 6),
       "no change found that passes the check (tried cutoffs up to 20 A, each chain alone)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const NetworkCheck check = check_network(c.beads, c.deck);
    EXPECT_NE(check.verdict.find(c.advice), std::string::npos) << check.verdict;
    expect_advice_runs(c.beads, c.deck);
  }
  EXPECT_NE(check_network(lattice, constants(5, 5)).outlook, Outlook::runs);  // no diagonal yet
}

TEST(NetworkCheck, FloppyTailIsLeftOutWhole) {
  // A straight tail of eight beads on a rigid block: only the first is held by three springs,
  // the seven after it move across the line. The soft modes the check computes (six of them)
  // live on a few of those seven; leaving out only those still fails, the advice leaves out all.
  std::vector<Bead> beads;
  add_block(beads, 0, 'A');
  for (int t = 1; t <= 8; ++t) beads.push_back(bead(11.4 + 3.8 * t, 0, 0, 'A', 64 + t));
  const Deck d = constants(6, 6);
  const NetworkCheck check = check_network(beads, d);
  ASSERT_EQ(check.soft_ranges.size(), 1u);
  const std::vector<ResidueRange> soft = parse_ranges(check.soft_ranges[0]);
  std::vector<Bead> without_soft;
  for (const Bead& b : beads)
    if (!in_ranges(b, soft)) without_soft.push_back(b);
  EXPECT_LT(beads.size() - without_soft.size(), 7u) << check.soft_ranges[0];
  EXPECT_EQ(check_network(without_soft, d).outlook, Outlook::fails);
  EXPECT_NE(check.verdict.find("leave out residues A:66-72 (cacrd --exclude A:66-72)"),
            std::string::npos)
      << check.verdict;
  expect_advice_runs(beads, d);
}

TEST(NetworkCheck, SoftSeventhModeUnderEvcut) {
  // 1ubi's residues are numbered from 1 in one chain: named by their place, as the structure
  // names them.
  std::vector<Bead> ubi = read_cacrd(std::string(SURFDPA_TEST_DATA) + "/1ubi/1ubi.cacrd");
  for (std::size_t b = 0; b < ubi.size(); ++b)
    ubi[b].residue = "A/" + ubi[b].resname + " " + std::to_string(b + 1);
  const double ev7 = check_network(ubi, Deck{}).lowest[6];
  const Deck above = constants(10, 10, ev7 * 1.5);
  const NetworkCheck fails = check_network(ubi, above);
  EXPECT_EQ(fails.outlook, Outlook::fails);
  EXPECT_NE(fails.verdict.find("lower evcut to"), std::string::npos) << fails.verdict;
  expect_advice_runs(ubi, above);
  const NetworkCheck close = check_network(ubi, constants(10, 10, ev7 * 1.01));
  EXPECT_EQ(close.outlook, Outlook::too_close_to_call) << close.verdict;
}

TEST(DeckChecks, RefusedWithTheReason) {
  const struct {
    const char* name;
    void (*change)(Deck&);
    const char* message;
  } cases[] = {
      {"nmode 6", [](Deck& d) { d.nmode = 6; }, "--nmode 6 keeps no mode"},
      {"nmode 1", [](Deck& d) { d.nmode = 1; }, "--nmode 1 keeps no mode"},
      {"evcut 0", [](Deck& d) { d.evcut = 0; }, "--evcut must be above 0"},
      {"evcut nan", [](Deck& d) { d.evcut = NAN; }, "--evcut must be above 0"},
      {"cutcl 0", [](Deck& d) { d.probe.cutcl = 0; }, "--cutcl must be a distance above 0"},
      {"cutchain -1", [](Deck& d) { d.protein.cutchain = -1; }, "--cutchain must be a distance"},
      {"kseq -1", [](Deck& d) { d.protein.kseq = -1; }, "--kseq is negative"},
      {"kcc inf", [](Deck& d) { d.protein.kcc = INFINITY; }, "--kcc must be a number"},
  };
  for (const auto& c : cases) {
    Deck d;
    c.change(d);
    try {
      check_deck_values(d);
      ADD_FAILURE() << c.name << " was accepted";
    } catch (const PrepError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
  for (const int nmode : {0, 7, 106}) {
    Deck d;
    d.nmode = nmode;
    EXPECT_NO_THROW(check_deck_values(d)) << nmode;
  }
}

TEST(DeckChecks, CutclThatLeavesProbePointsUnscorableIsRefused) {
  const std::string base = std::string(SURFDPA_TEST_DATA) + "/1ubi/1ubi";
  const std::vector<Bead> beads = read_cacrd(base + ".cacrd");
  const std::vector<Point> probes = read_probes(base + ".surfcrd");
  EXPECT_NO_THROW(check_probe_contacts(beads, probes, 8.0));
  try {
    check_probe_contacts(beads, probes, 4.5);
    ADD_FAILURE() << "cutcl 4.5 was accepted";
  } catch (const PrepError& e) {
    EXPECT_NE(std::string(e.what()).find("probes --cutoff 4.5"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace surfdpa::prep
