// The network check against the scan's own zero-mode test: on the shipped proteins and on small
// networks built to fail for each cause (pieces apart, a floppy tail, a soft mode under evcut).
#include <gtest/gtest.h>

#include <cmath>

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

DeckValues constants(double cutcc, double cutchain, double evcut = 1e-5) {
  DeckValues d;
  d.cutcc = cutcc;
  d.cutchain = cutchain;
  d.evcut = evcut;
  return d;
}

// The scan's own reference modes of the beads, with its status.
dpa::ReferenceModes scan_modes(const std::vector<Bead>& beads, const DeckValues& d,
                               std::int64_t nmode, Status& status) {
  std::vector<double> crd;
  std::vector<char> chain;
  for (const Bead& b : beads) {
    crd.insert(crd.end(), b.xyz.begin(), b.xyz.end());
    chain.push_back(b.chain);
  }
  return hessian_apoprotein(status, crd, chain,
                            ProteinSprings{d.cutcc, d.kcc, d.kseq, d.cutchain, d.kchain}, d.evcut,
                            nmode, dpa::best_isa());
}

// The scan's own verdict on the same beads and constants: its status code.
std::int32_t scan_status(const std::vector<Bead>& beads, const DeckValues& d) {
  Status status;
  scan_modes(beads, d, 7, status);  // seven modes decide the zero-mode test
  return status.ierr;
}

void expect_agrees_with_scan(const NetworkCheck& check, const std::vector<Bead>& beads,
                             const DeckValues& d) {
  const std::int32_t status = scan_status(beads, d);
  if (check.outlook == Outlook::runs) {
    EXPECT_EQ(status, 0) << check.verdict;
  }
  if (check.outlook == Outlook::fails) {
    EXPECT_EQ(status, -1) << check.verdict;
  }
}

TEST(NetworkCheck, ShippedProteinsRunAndTheirSeventhEigenvalueIsTheScans) {
  for (const char* name : {"1ubi", "3hsy"}) {
    const std::vector<Bead> beads =
        read_cacrd(std::string(SURFDPA_TEST_DATA) + "/" + name + "/" + name + ".cacrd");
    const DeckValues d;
    const NetworkCheck check = check_network(beads, d);
    EXPECT_EQ(check.outlook, Outlook::runs) << name << ": " << check.verdict;
    EXPECT_EQ(check.pieces.size(), 1u) << name;
    expect_agrees_with_scan(check, beads, d);
  }
  // The seventh eigenvalue of 1ubi against the scan's own reference modes.
  const std::vector<Bead> ubi = read_cacrd(std::string(SURFDPA_TEST_DATA) + "/1ubi/1ubi.cacrd");
  Status status;
  const dpa::ReferenceModes modes = scan_modes(ubi, DeckValues{}, 12, status);
  const NetworkCheck check = check_network(ubi, DeckValues{});
  for (int k = 6; k < 12; ++k)
    EXPECT_NEAR(check.lowest[k], modes.ev0[k], 1e-9 * modes.ev0[k]) << "mode " << k + 1;
}

TEST(NetworkCheck, PiecesApartAskForALargerCutchain) {
  std::vector<Bead> beads;
  add_block(beads, 0, 'A');
  add_block(beads, 11.4 + 12.0, 'B');  // 12 A between the blocks' faces
  const DeckValues d = constants(6, 10);
  const NetworkCheck check = check_network(beads, d);
  EXPECT_EQ(check.outlook, Outlook::fails);
  EXPECT_EQ(check.pieces.size(), 2u);
  EXPECT_NE(check.verdict.find("raise cutchain to at least 12.1 A"), std::string::npos)
      << check.verdict;
  expect_agrees_with_scan(check, beads, d);
  // Springs at 12.1 A would all run along x and leave the blocks free to slide; from 12.6 A on
  // the diagonal pairs hold them, and the check and the scan agree that it runs.
  EXPECT_NE(check_network(beads, constants(6, 12.1)).outlook, Outlook::runs);
  const DeckValues fixed = constants(6, 14);
  EXPECT_EQ(check_network(beads, fixed).outlook, Outlook::runs);
  expect_agrees_with_scan(check_network(beads, fixed), beads, fixed);
}

TEST(NetworkCheck, FloppyTailIsNamedForLeavingOut) {
  std::vector<Bead> beads;
  add_block(beads, 0, 'A');
  for (int t = 1; t <= 5; ++t) beads.push_back(bead(11.4 + 3.8 * t, 0, 0, 'A', 64 + t));
  const DeckValues d = constants(6, 6);
  const NetworkCheck check = check_network(beads, d);
  EXPECT_EQ(check.outlook, Outlook::fails);
  EXPECT_EQ(check.pieces.size(), 1u);
  EXPECT_GE(check.weak_beads.size(), 3u);
  ASSERT_FALSE(check.soft_ranges.empty());
  EXPECT_NE(check.verdict.find("leave out residues A:6"), std::string::npos) << check.verdict;
  expect_agrees_with_scan(check, beads, d);
}

TEST(NetworkCheck, SoftSeventhModeUnderEvcut) {
  const std::vector<Bead> ubi = read_cacrd(std::string(SURFDPA_TEST_DATA) + "/1ubi/1ubi.cacrd");
  const double ev7 = check_network(ubi, DeckValues{}).lowest[6];
  const DeckValues above = constants(10, 10, ev7 * 1.5);
  const NetworkCheck fails = check_network(ubi, above);
  EXPECT_EQ(fails.outlook, Outlook::fails);
  EXPECT_NE(fails.verdict.find("lower evcut to"), std::string::npos) << fails.verdict;
  expect_agrees_with_scan(fails, ubi, above);
  const NetworkCheck close = check_network(ubi, constants(10, 10, ev7 * 1.01));
  EXPECT_EQ(close.outlook, Outlook::too_close_to_call) << close.verdict;
}

TEST(DeckValues, RefusedWithTheReason) {
  const struct {
    const char* name;
    void (*change)(DeckValues&);
    const char* message;
  } cases[] = {
      {"nmode 6", [](DeckValues& d) { d.nmode = 6; }, "--nmode 6 keeps no mode"},
      {"nmode 1", [](DeckValues& d) { d.nmode = 1; }, "--nmode 1 keeps no mode"},
      {"evcut 0", [](DeckValues& d) { d.evcut = 0; }, "--evcut must be above 0"},
      {"evcut nan", [](DeckValues& d) { d.evcut = NAN; }, "--evcut must be above 0"},
      {"cutcl 0", [](DeckValues& d) { d.cutcl = 0; }, "--cutcl must be a distance above 0"},
      {"cutchain -1", [](DeckValues& d) { d.cutchain = -1; }, "--cutchain must be a distance"},
      {"kseq -1", [](DeckValues& d) { d.kseq = -1; }, "--kseq is negative"},
      {"kcc inf", [](DeckValues& d) { d.kcc = INFINITY; }, "--kcc must be a number"},
  };
  for (const auto& c : cases) {
    DeckValues d;
    c.change(d);
    try {
      check_deck_values(d);
      ADD_FAILURE() << c.name << " was accepted";
    } catch (const PrepError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
  for (const int nmode : {0, 7, 106}) {
    DeckValues d;
    d.nmode = nmode;
    EXPECT_NO_THROW(check_deck_values(d)) << nmode;
  }
}

TEST(DeckValues, CutclThatLeavesProbePointsUnscorableIsRefused) {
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
