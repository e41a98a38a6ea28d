// The companion tool: beads from structures, probe rules, decks and the export of scores.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <fstream>
#include <set>

#include "driver/run_driver.hpp"
#include "prep/beads.hpp"
#include "scan/deck.hpp"
#include "prep/export.hpp"
#include "prep/probes.hpp"
#include "test_support.hpp"

namespace surfdpa::prep {
namespace {

std::string atom(const char* record, int serial, const char* name, char altloc, const char* resname,
                 char chain, int resseq, double x, double y, double z, const char* element) {
  char line[100];
  std::snprintf(line, sizeof line,
                "%-6s%5d %-4s%c%3s %c%4d    %8.3f%8.3f%8.3f  1.00 20.00          %2s\n", record,
                serial, name, altloc, resname, chain, resseq, x, y, z, element);
  return line;
}

// Chain A: MET, an ALA with two alternate locations, a selenomethionine (HETATM), a ligand
// without C-alpha and a water; chain B: two GLY.
std::string small_pdb() {
  std::string t;
  int s = 0;
  t += atom("ATOM", ++s, " N", ' ', "MET", 'A', 1, 0, 0, 0, "N");
  t += atom("ATOM", ++s, " CA", ' ', "MET", 'A', 1, 1.0, 2.0, 3.0, "C");
  t += atom("ATOM", ++s, " C", ' ', "MET", 'A', 1, 2, 2, 3, "C");
  t += atom("ATOM", ++s, " N", 'A', "ALA", 'A', 2, 3, 3, 3, "N");
  t += atom("ATOM", ++s, " CA", 'A', "ALA", 'A', 2, 4.5, 2.0, 3.0, "C");
  t += atom("ATOM", ++s, " CA", 'B', "ALA", 'A', 2, 4.7, 2.2, 3.1, "C");
  t += atom("HETATM", ++s, " N", ' ', "MSE", 'A', 3, 5, 5, 5, "N");
  t += atom("HETATM", ++s, " CA", ' ', "MSE", 'A', 3, 8.0, 2.0, 3.0, "C");
  t += atom("HETATM", ++s, " C1", ' ', "LIG", 'A', 101, 9, 9, 9, "C");
  t += atom("HETATM", ++s, " O", ' ', "HOH", 'A', 201, 20, 20, 20, "O");
  t += atom("ATOM", ++s, " CA", ' ', "GLY", 'B', 1, 11.0, 2.0, 3.0, "C");
  t += atom("ATOM", ++s, " CA", ' ', "GLY", 'B', 2, 14.5, 2.0, 3.0, "C");
  return t + "END\n";
}

const char* small_cacrd =
    "1.000 2.000 3.000 MET A\n4.500 2.000 3.000 ALA A\n8.000 2.000 3.000 MSE A\n"
    "11.000 2.000 3.000 GLY B\n14.500 2.000 3.000 GLY B\n";

// Two chains whose mmCIF names share their first letter and are longer than one character.
const char* long_chain_cif = R"(data_test
loop_
_atom_site.group_PDB
_atom_site.id
_atom_site.type_symbol
_atom_site.label_atom_id
_atom_site.label_alt_id
_atom_site.label_comp_id
_atom_site.label_asym_id
_atom_site.label_entity_id
_atom_site.label_seq_id
_atom_site.Cartn_x
_atom_site.Cartn_y
_atom_site.Cartn_z
_atom_site.occupancy
_atom_site.B_iso_or_equiv
_atom_site.auth_seq_id
_atom_site.auth_asym_id
_atom_site.pdbx_PDB_model_num
ATOM 1 C CA . ALA A 1 1 1.0 0.0 0.0 1 20 1 AA 1
ATOM 2 C CA . GLY A 1 2 4.0 0.0 0.0 1 20 2 AA 1
ATOM 3 C CA . SER B 1 1 7.0 0.0 0.0 1 20 1 AB 1
ATOM 4 C CA . SER B 1 2 7.0 3.8 0.0 1 20 2 AB 1
ATOM 5 C CA . SER C 1 1 9.0 0.0 0.0 1 20 1 A 1
ATOM 6 C CA . GLY C 1 2 9.0 3.8 0.0 1 20 2 A 1
)";

TEST(PrepBeads, FromStructureFiles) {
  test::TempDir dir;
  const std::string pdb = dir.write("small.pdb", small_pdb());
  const BeadSelection plain = read_beads(pdb, {});
  EXPECT_EQ(cacrd_text(plain.beads), small_cacrd);
  EXPECT_TRUE(plain.relabelled.empty());
  EXPECT_TRUE(plain.notes.empty());

  // The same file gzipped.
  const std::string gz = dir.file("small.pdb.gz");
  gzFile f = gzopen(gz.c_str(), "wb");
  const std::string text = small_pdb();
  gzwrite(f, text.data(), static_cast<unsigned>(text.size()));
  gzclose(f);
  EXPECT_EQ(cacrd_text(read_beads(gz, {}).beads), small_cacrd);

  BeadOptions only_b;
  only_b.chains = {"B"};
  EXPECT_EQ(cacrd_text(read_beads(pdb, only_b).beads),
            "11.000 2.000 3.000 GLY B\n14.500 2.000 3.000 GLY B\n");
}

TEST(PrepBeads, LongAndSharedChainNamesGetTheirOwnLabels) {
  test::TempDir dir;
  const BeadSelection selection = read_beads(dir.write("long.cif", long_chain_cif), {});
  const std::vector<Bead>& beads = selection.beads;
  const std::map<std::string, char>& renamed = selection.relabelled;
  ASSERT_EQ(beads.size(), 6u);
  EXPECT_EQ(beads[4].chain, 'A');  // "A" keeps its own name
  EXPECT_EQ(beads[0].chain, beads[1].chain);
  EXPECT_NE(beads[0].chain, beads[2].chain);
  EXPECT_NE(beads[0].chain, 'A');
  EXPECT_EQ(renamed.size(), 2u);
  EXPECT_EQ(renamed.at("AA"), beads[0].chain);
  EXPECT_EQ(renamed.at("AB"), beads[2].chain);
}

TEST(PrepBeads, Refusals) {
  test::TempDir dir;
  const struct {
    const char* name;
    std::string text;
    std::string message;
  } cases[] = {
      {"water.pdb", atom("HETATM", 1, " O", ' ', "HOH", 'A', 1, 0, 0, 0, "O") + "END\n",
       "no C-alpha atom"},
      {"close.pdb",
       atom("ATOM", 1, " CA", ' ', "ALA", 'A', 1, 0, 0, 0, "C") +
           atom("ATOM", 2, " CA", ' ', "GLY", 'A', 2, 0.2, 0, 0, "C") + "END\n",
       "C-alpha atoms of A/ALA 1 and A/GLY 2 are closer than 0.3"},
  };
  for (const auto& c : cases) {
    try {
      cacrd_text(read_beads(dir.write(c.name, c.text), {}).beads);
      ADD_FAILURE() << c.name << ": no error";
    } catch (const PrepError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
  BeadOptions model2;
  model2.model = 2;
  EXPECT_THROW(read_beads(dir.write("one.pdb", small_pdb()), model2), PrepError);
}

Bead bead_at(double x, double y, double z) { return Bead{{x, y, z}, "ALA", 'A', "A/ALA"}; }

TEST(PrepProbes, RuleBoundaries) {
  // Beads on the axes around the origin; a grid of spacing 1 with no padding holds only
  // points near the origin when the beads span [-d, d].
  ProbeRule rule;
  rule.placement = Placement::calpha;
  rule.spacing = 50;  // one grid point per axis range
  rule.padding = 0;
  rule.min_contacts = 3;
  const auto kept = [&](const std::vector<Bead>& beads, const ProbeRule& r) {
    return probe_points(beads, {}, r).size();
  };
  // The grid starts at the whole Angstrom below the box: place the box's low corner at 0.
  const std::vector<Bead> axes = {bead_at(4, 0, 0), bead_at(0, 5, 0), bead_at(0, 0, 6)};
  EXPECT_EQ(kept(axes, rule), 1u);  // nearest 4, farthest 6, three contacts: kept
  ProbeRule tight = rule;
  tight.min_distance = 4.001;
  EXPECT_EQ(kept(axes, tight), 0u);
  tight = rule;
  tight.max_distance = 3.999;
  tight.min_distance = 1;
  EXPECT_EQ(kept(axes, tight), 0u);
  tight = rule;
  tight.min_contacts = 4;
  EXPECT_EQ(kept(axes, tight), 0u);
  tight = rule;
  tight.contact_cutoff = 5.5;  // bead at 6 drops out: two contacts are too few
  tight.min_contacts = 3;
  tight.max_distance = 5.5;
  EXPECT_EQ(kept(axes, tight), 0u);
  const std::vector<Bead> plane = {bead_at(4, 0, 0), bead_at(0, 5, 0), bead_at(4, 5, 0)};
  EXPECT_EQ(kept(plane, rule), 0u);  // contacts in one plane with the point
}

// Atoms on the square lattice of a plane z = height, 1 A apart, over [-r, r]^2.
std::vector<Point> plane_of_atoms(double height, double r) {
  std::vector<Point> atoms;
  for (double x = -r; x <= r; x += 1)
    for (double y = -r; y <= r; y += 1) atoms.push_back({x, y, height});
  return atoms;
}

TEST(PrepProbes, EnclosureCountsTheLinesThatMeetProteinOnBothSides) {
  // Between two planes every line but the four that run along them meets protein both ways;
  // beside one plane none does; inside a closed box all 13; far away none.
  std::vector<Point> slot = plane_of_atoms(4, 20);
  const std::vector<Point> floor = plane_of_atoms(-4, 20);
  slot.insert(slot.end(), floor.begin(), floor.end());
  EXPECT_EQ(Enclosure(slot).lines_enclosed({0.3, 0.2, 0.1}), 9);
  EXPECT_EQ(Enclosure(floor).lines_enclosed({0.3, 0.2, 0.1}), 0);
  std::vector<Point> box;
  for (double a = -5; a <= 5; a += 1)
    for (double b = -5; b <= 5; b += 1)
      for (const Point& p : {Point{a, b, 5}, Point{a, b, -5}, Point{a, 5, b}, Point{a, -5, b},
                             Point{5, a, b}, Point{-5, a, b}})
        box.push_back(p);
  EXPECT_EQ(Enclosure(box).lines_enclosed({0.3, 0.2, 0.1}), 13);
  // A box of 10 A seen from 20 A away: the protein lies beyond the lines' reach on one side.
  EXPECT_EQ(Enclosure(box).lines_enclosed({20.3, 0.2, 0.1}), 0);
}

TEST(PrepProbes, AtomsRuleKeepsPointsClearOfAtomsAndEnclosed) {
  // Beads and atoms lining a slot between two planes of atoms 8 A apart: points in the slot's
  // middle plane are enclosed along 9 lines and 4 A from the atoms.
  std::vector<Point> atoms = plane_of_atoms(4, 12);
  const std::vector<Point> floor = plane_of_atoms(-4, 12);
  atoms.insert(atoms.end(), floor.begin(), floor.end());
  std::vector<Bead> beads;
  for (double x = -12; x <= 12; x += 4)
    for (double y = -12; y <= 12; y += 4)
      for (const double z : {4.0, -4.0}) beads.push_back(bead_at(x, y, z));
  ProbeRule rule;
  rule.spacing = 4;
  rule.padding = 0;
  const auto kept = [&](const ProbeRule& r) { return probe_points(beads, atoms, r); };
  const std::vector<Point> in_slot = kept(rule);
  ASSERT_FALSE(in_slot.empty());
  for (const Point& p : in_slot) EXPECT_EQ(p[2], 0.0);  // never on the planes themselves
  ProbeRule strict = rule;
  strict.buriedness = 10;
  EXPECT_TRUE(kept(strict).empty());  // nine lines is all a slot gives
  strict = rule;
  strict.clash = 4.001;
  EXPECT_TRUE(kept(strict).empty());  // the middle plane lies 4 A from the atoms
  EXPECT_THROW(probe_points(beads, {}, rule), PrepError);  // the atoms rule needs atoms
}

TEST(PrepProbes, RefusesRulesTheScanCannotScore) {
  const std::vector<Bead> beads = {bead_at(0, 0, 0)};
  ProbeRule r;
  r.min_distance = 0.9;
  EXPECT_THROW(probe_points(beads, {}, r), PrepError);
  r = {};
  r.max_contacts = 201;
  EXPECT_THROW(probe_points(beads, {}, r), PrepError);
  r = {};
  r.min_contacts = 2;
  EXPECT_THROW(probe_points(beads, {}, r), PrepError);
}

TEST(PrepProbes, ReproducesTheShippedProbeFiles) {
  for (const auto& [name, spacing] : {std::pair{"1ubi", 2.0}, {"3hsy", 3.0}, {"3p3w", 3.0}}) {
    const std::string base = std::string(SURFDPA_TEST_DATA) + "/" + name + "/" + name;
    ProbeRule rule;
    rule.placement = Placement::calpha;
    rule.spacing = spacing;
    EXPECT_EQ(probe_text(probe_points(read_cacrd(base + ".cacrd"), {}, rule)),
              test::read_file(base + ".surfcrd"))
        << name;
  }
}

TEST(PrepDeck, RoundTripsThroughTheProgramsReader) {
  test::TempDir dir;
  Deck v;
  v.cacrd = "in dir/it's.cacrd";
  v.surfcrd = "a,b.surfcrd";
  v.score = "out/x.score";
  v.probe.kcl = 0.1;
  v.protein.cutcc = 12.5;
  v.nmode = 106;
  TextInput input(dir.write("deck.inp", deck_text(v)));
  const Deck d = read_deck(input);
  EXPECT_EQ(file_name(d.cacrd), v.cacrd);
  EXPECT_EQ(file_name(d.surfcrd), v.surfcrd);
  EXPECT_EQ(file_name(d.score), v.score);
  EXPECT_EQ(d.probe.kcl, 0.1);
  EXPECT_EQ(d.protein.cutcc, 12.5);
  EXPECT_EQ(d.nmode, 106);
  EXPECT_EQ(d.evcut, 1e-5);
  v.score = std::string(101, 's');
  EXPECT_THROW(deck_text(v), IoError);
}

TEST(PrepExport, PairsScoresWithProbes) {
  test::TempDir dir;
  const std::string probes = dir.write("p.surfcrd", "1.0 2.0 3.0\n4.0 5.0 6.0\n");
  const struct {
    const char* scores;
    const char* message;
  } bad[] = {
      {"     1.000    2.000    3.000      0.500000         1\n", "1 lines for 2 probe points"},
      {"     1.000    2.000    3.000      0.500000         2\n", "serial number 2 out of order"},
      {"     1.000    2.000    3.000      0.5         1\n     4.000    5.500    6.000      0.1     "
       "    2\n",
       "coordinates differ from probe point 2"},
      {"     1.000    2.000    3.000           NaN         1\n", "record 1: the score is nan"},
  };
  for (const auto& c : bad) {
    try {
      read_scores(probes, dir.write("s.score", c.scores));
      ADD_FAILURE() << c.message;
    } catch (const PrepError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
  const auto scores =
      read_scores(probes, dir.write("s.score",
                                    "     1.000    2.000    3.000      0.500000         1\n"
                                    "     4.000    5.000    6.000  -9999.000000         2\n"));
  const std::string pdb = probes_pdb(scores).text;
  EXPECT_NE(pdb.find("   1.000   2.000   3.000  1.00  0.50"), std::string::npos) << pdb;
  EXPECT_NE(pdb.find("   4.000   5.000   6.000  0.00  0.00"), std::string::npos) << pdb;
}

TEST(PrepExport, ResidueScoreIsTheBestProbeNearby) {
  const std::vector<Bead> beads = {bead_at(0, 0, 0), bead_at(30, 0, 0), bead_at(60, 0, 0)};
  const std::vector<ProbeScore> scores = {{{5, 0, 0}, 0.7},
                                          {{0, 7.9, 0}, 1.2},
                                          {{0, 0, 8.1}, 9.0},     // near bead 1 (the last too far)
                                          {{30, 4, 0}, -9999.0},  // only a mark near bead 2
                                          {{60, 0, 4}, -0.25}};
  const std::vector<double> per_bead = residue_scores(beads, scores, 8.0);
  ASSERT_EQ(per_bead.size(), 3u);
  EXPECT_EQ(per_bead[0], 1.2);
  EXPECT_TRUE(std::isnan(per_bead[1]));  // no scorable probe near: left out of the profile
  EXPECT_EQ(per_bead[2], -0.25);
}

TEST(PrepExport, Hybrid36KeepsEveryNumberDistinct) {
  const struct {
    long value;
    int width;
    const char* text;
  } cases[] = {{1, 4, "   1"},      {9999, 4, "9999"},
               {10000, 4, "A000"},  {10001, 4, "A001"},
               {10036, 4, "A010"},  {35711, 4, "AJU7"},
               {99999, 5, "99999"}, {100000, 5, "A0000"},
               {-5, 4, "  -5"},     {10000 + 26 * 46656, 4, "a000"}};
  for (const auto& c : cases) EXPECT_EQ(hybrid36(c.value, c.width), c.text) << c.value;
  // 35,712 probes: every residue number distinct and within its four columns.
  std::set<std::string> seen;
  for (long n = 1; n <= 35712; ++n) {
    const std::string text = hybrid36(n, 4);
    EXPECT_EQ(text.size(), 4u);
    seen.insert(text);
  }
  EXPECT_EQ(seen.size(), 35712u);
}

}  // namespace
}  // namespace surfdpa::prep
