// The exports of a structure with odd names: every file the tool writes reads back with every
// atom, and every name a structure can hold comes back as written (control characters as '_').
#include <gtest/gtest.h>

#include <gemmi/pdb.hpp>

#include <sstream>

#include "prep/export.hpp"
#include "prep/mmcif.hpp"
#include "prep/report.hpp"
#include "prep/structure.hpp"
#include "prep/text.hpp"
#include "prep/cif_support.hpp"
#include "test_support.hpp"

namespace surfdpa::prep {
namespace {

// A CIF text field holding `value`: the only way for a CIF value to hold a line break.
std::string text_field(const std::string& value) { return "\n;" + value + "\n;\n"; }

// Three peptide-linked alanines in a chain whose name holds a line break, then one ligand atom
// per odd atom name and one per odd residue name.
std::string odd_structure(const std::vector<std::string>& atom_names,
                          const std::vector<std::string>& residue_names) {
  const std::string chain = text_field("P\nQ");
  std::string cif =
      test::atom_table_head("odd");
  int serial = 0;
  const auto row = [&](const std::string& group, const std::string& element,
                       const std::string& atom, const std::string& altloc,
                       const std::string& residue, const std::string& entity, int seq, double x) {
    cif += group + " " + std::to_string(++serial) + " " + element + " " + atom + " " + altloc +
           " " + residue + " " + entity + " " + std::to_string(seq) + " " + std::to_string(x) +
           " 0.5 0.0 1 20 " + std::to_string(seq) + " " + chain + " 1\n";
  };
  for (int r = 1; r <= 3; ++r) {
    row("ATOM", "N", "N", ".", "ALA", "A 1", r, 3.8 * r - 1.2);
    row("ATOM", "C", "CA", ".", "ALA", "A 1", r, 3.8 * r);
    row("ATOM", "C", "C", ".", "ALA", "A 1", r, 3.8 * r + 1.3);
  }
  int seq = 100;
  for (const std::string& name : atom_names)
    row("HETATM", "C", text_field(name), ".", "LIG", "B 2", seq, seq - 80.0), ++seq;
  for (const std::string& name : residue_names)
    row("HETATM", "C", "C1", "';'", text_field(name), "C 3", seq, seq - 80.0), ++seq;
  return cif;
}

std::vector<const gemmi::Atom*> atoms_of(const gemmi::Structure& st) {
  std::vector<const gemmi::Atom*> atoms;
  for (const gemmi::Chain& chain : st.models.at(0).chains)
    for (const gemmi::Residue& res : chain.residues)
      for (const gemmi::Atom& atom : res.atoms) atoms.push_back(&atom);
  return atoms;
}

std::vector<std::string> residue_names_of(const gemmi::Structure& st) {
  std::vector<std::string> names;
  for (const gemmi::Chain& chain : st.models.at(0).chains)
    for (const gemmi::Residue& res : chain.residues) names.push_back(res.name);
  return names;
}

// The mmCIF file reads back alike through the tool's reader and gemmi's own: every name as
// written (control characters as '_'), every number, and the run's items.
TEST(ExportRoundTrip, OddNamesReadBackFromTheMmcifFile) {
  test::TempDir dir;
  const std::string odd = odd_structure(
      {"A\nB", "x' y\" z", "data_q", "DATA_Q", "loop_", "#c", ";s", "t\tb", "'q'", "\"", "é",
       "\x1b[", "a b'", "C1'", "$x", "_x", "a;b", "?", ".", "{x}"},
      {"L\nG", "x' y\" z", "global_", "#", "é", "_r", "$r", "?"});
  const StructureBeads read = read_structure_beads(dir.write("odd.cif", odd), {});
  ASSERT_EQ(read.selection.beads.size(), 3u);
  const std::vector<double> scores(3, 1.25);
  // The prefix's own name holds characters a CIF data block name cannot.
  const std::string provenance = "surfdpa-prep; file 'a b'.cif, \"c\" #d; data_e";
  const std::string cif =
      with_cif_provenance(scored_structure_cif(read, {}, scores, "my run;\n#1"), provenance);
  EXPECT_NE(cif.find("\n_surfdpa_run.parameters\n;" + provenance + "\n;\n"), std::string::npos);
  const std::vector<const gemmi::Atom*> before = atoms_of(read.st);
  std::vector<std::string> expected;
  for (const std::string& name : residue_names_of(read.st)) expected.push_back(printable(name));
  for (const AtomTableReading reading : {AtomTableReading::one_pass, AtomTableReading::gemmi}) {
    SCOPED_TRACE(reading == AtomTableReading::gemmi ? "gemmi" : "one pass");
    std::string text = cif;
    const gemmi::Structure back = read_mmcif(text, "back.cif", "back.cif", reading);
    EXPECT_EQ(back.name, "my_run___1_residues");
    ASSERT_EQ(back.meta.software.size(), 1u);
    EXPECT_EQ(back.meta.software[0].name, "surfdpa-prep");
    EXPECT_EQ(back.meta.software[0].version, SURFDPA_VERSION);
    const std::vector<const gemmi::Atom*> after = atoms_of(back);
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
      EXPECT_EQ(after[i]->name, printable(before[i]->name)) << i;
      EXPECT_EQ(after[i]->altloc, before[i]->altloc) << i;
      EXPECT_EQ(after[i]->pos.x, before[i]->pos.x) << i;
      EXPECT_EQ(after[i]->b_iso, i < 9 ? 1.25f : 0.0f) << i;  // the three alanines are beads
    }
    EXPECT_EQ(residue_names_of(back), expected);
    ASSERT_EQ(back.models.at(0).chains.size(), 1u);
    EXPECT_EQ(back.models[0].chains[0].name, "P_Q");
  }
  EXPECT_EQ(read_structure_beads(dir.write("beads.cif", cif), {}).selection.beads.size(), 3u);
}

TEST(ExportRoundTrip, OddNamesKeepEveryPdbRecordWhole) {
  test::TempDir dir;
  // Names that fit PDB's columns: atom names of up to four characters, residue names of three.
  const std::string odd = odd_structure({"A\nB", "#c", ";s", "t\tb", "'q'", "\"", "\x1b["},
                                        {"L\nG", "#", "é"});
  const StructureBeads read = read_structure_beads(dir.write("odd.cif", odd), {});
  const PdbText pdb = scored_structure_pdb(read, {}, std::vector<double>(3, 1.25));
  ASSERT_TRUE(pdb.unfit.empty()) << pdb.unfit;
  std::istringstream lines(pdb.text);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_LE(line.size(), 80u) << line;
    EXPECT_TRUE(line.rfind("ATOM", 0) == 0 || line.rfind("HETATM", 0) == 0 || line == "END")
        << line;
  }
  const gemmi::Structure back = gemmi::read_pdb_string(pdb.text, "exported");
  const std::vector<const gemmi::Atom*> before = atoms_of(read.st), after = atoms_of(back);
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < before.size(); ++i)
    EXPECT_EQ(after[i]->name, printable(before[i]->name)) << i;
}

// A probe's score is its B-factor with occupancy 1; a mark gets 0 for both.
TEST(ExportRoundTrip, ProbeFileWithAnOddPrefixReadsBack) {
  const std::vector<ProbeScore> probes = {{{1, 2, 3}, 0.5}, {{4, 5, 6}, -9999.0}};
  std::string cif = probes_cif(probes, "data_ x\n'y");
  const gemmi::Structure back =
      read_mmcif(cif, "probes.cif", "probes.cif", AtomTableReading::gemmi);
  EXPECT_EQ(back.name, "data__x__y_probes");
  const std::vector<const gemmi::Atom*> atoms = atoms_of(back);
  ASSERT_EQ(atoms.size(), 2u);
  EXPECT_EQ(atoms[0]->pos.z, 3.0);
  EXPECT_EQ(atoms[0]->b_iso, 0.5f);
  EXPECT_EQ(atoms[0]->occ, 1.0f);
  EXPECT_EQ(atoms[1]->b_iso, 0.0f);
  EXPECT_EQ(atoms[1]->occ, 0.0f);
}

// The bytes literals b"..." of a PyMOL script, decoded, and the script with each emptied.
struct Literals {
  std::vector<std::string> values;
  std::string rest;
};

Literals bytes_literals(const std::string& script) {
  Literals out;
  std::size_t at = 0;
  for (std::size_t b = script.find("b\""); b != std::string::npos; b = script.find("b\"", b + 1)) {
    if (b < at || (b > 0 && std::string(" ({[").find(script[b - 1]) == std::string::npos)) continue;
    std::string value;
    std::size_t i = b + 2;
    for (; i < script.size() && script[i] != '"'; ++i)
      if (script[i] == '\\') {
        value += static_cast<char>(std::stoi(script.substr(i + 2, 2), nullptr, 16));
        i += 3;
      } else {
        value += script[i];
      }
    out.rest += script.substr(at, b - at) + "b\"\"";
    out.values.push_back(value);
    at = i + 1;
  }
  out.rest += script.substr(at);
  return out;
}

// Twelve sites over beads of odd chains and residues, two of them with a score.
ReportContent twelve_sites(const std::string& name, const std::string& chain) {
  ReportContent c;
  c.name = name;
  c.title = "t;i\ntle";
  c.low = 1.5;
  c.high = 9.25;
  c.beads = {{{0, 0, 0}, "ALA", 'A', "", {"A", 52, 'B'}},
             {{1, 0, 0}, "GLY", 'B', "", {chain, -3, ' '}},
             {{2, 0, 0}, "SER", 'C', "", {"b2", 7, ' '}},
             {{3, 0, 0}, "SER", 'C', "", {"b2", 9, '\x1b'}}};
  c.per_bead = {2.0, NAN, 3.0, NAN};
  for (std::size_t rank = 1; rank <= 12; ++rank) {
    Site s;
    s.rank = rank;
    s.centre = {1.0 * rank, 2.5, -3.0};
    s.residues = {0, 1, 2, 3};
    c.sites.push_back(s);
  }
  return c;
}

std::size_t count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The PyMOL script carries any file and chain name as a Python bytes literal, and nothing else
// of the names: with the literals emptied it is the script of plain names, printable ASCII,
// and no line that PyMOL reads as commands (the comments before the Python block) holds the
// ';' at which PyMOL would split it.
TEST(ViewerScripts, PymolScriptCarriesAnyNameAsBytes) {
  std::string every_byte;
  for (int c = 1; c < 256; ++c) every_byte += static_cast<char>(c);
  const std::string plain = pymol_script(twelve_sites("x", "A"), 10);
  for (const std::string& name : {every_byte, std::string("$HOME\" b\"x\\"), std::string("~")}) {
    SCOPED_TRACE(name);
    const std::string script = pymol_script(twelve_sites(name, name), 10);
    const Literals literals = bytes_literals(script);
    EXPECT_EQ(literals.rest, bytes_literals(plain).rest);
    ASSERT_GE(literals.values.size(), 2u);
    EXPECT_EQ(literals.values[0], name + "_residues.cif");
    EXPECT_EQ(literals.values[1], name + "_probes.cif");
    EXPECT_EQ(std::count(literals.values.begin(), literals.values.end(), printable(name)), 10);
    EXPECT_TRUE(std::all_of(script.begin(), script.end(),
                            [](char c) { return c == '\n' || (c >= ' ' && c < 0x7f); }));
    const std::string commands = script.substr(0, script.find("\npython\n"));
    EXPECT_EQ(commands.find(';'), std::string::npos) << commands;
    EXPECT_EQ(count(commands, "\n"), 2u) << commands;
    EXPECT_EQ(script.substr(script.size() - 12), "\npython end\n");
  }
}

// Each site of the script: its colour and label (the first ten only, the others grey and
// unlabelled), centre, and lining residues as the mmCIF file names them; the colour scale
// stated in the first comment is the one the script colours by.
TEST(ViewerScripts, PymolScriptLabelsTheTopTenAndSelectsTheirResidues) {
  const std::string script = pymol_script(twelve_sites("run", "c d"), 12);
  const std::string residues =
      R"({(b"A", b"52B"), (b"c d", b"-3"), (b"b2", b"7"), (b"b2", b"9_")})";
  for (std::size_t rank = 1; rank <= 12; ++rank) {
    SCOPED_TRACE(rank);
    const std::string colour = rank <= 10 ? site_colour(rank) : other_site_colour;
    const std::string label = rank <= 10 ? "site " + std::to_string(rank) : "";
    EXPECT_EQ(count(script, "(" + std::to_string(rank) + ", \"0x" + colour.substr(1) + "\", \"" +
                                label + "\", [" + std::to_string(rank) + ".000, 2.500, -3.000], " +
                                residues + "),\n"),
              1u);
  }
  EXPECT_EQ(count(script, "\"site "), 10u);
  EXPECT_EQ(count(pymol_script(twelve_sites("run", "c d"), 3), "\"site "), 3u);
  EXPECT_EQ(script.rfind("# surfdpa residue scores of t_i_tle: blue 1.500 (percentile 5 of the "
                         "2 residues with a probe point near) - white - red 9.250 (percentile 95)",
                         0),
            0u);
  EXPECT_EQ(count(script, "\"blue_white_red\", name + \" and not b = 0\", 1.500, 9.250)"), 1u);
}

// ChimeraX reads a file name in double quotes as written unless it holds a double quote, a
// backslash or a control character: only then is its script left out. A site's named residue
// list holds the residues of chains named by letters and digits; the first ten sites are labelled.
TEST(ViewerScripts, ChimeraxScript) {
  const struct {
    std::string name;
    bool fit;
  } cases[] = {{"u;system touch PWNED;", true}, {"$(touch X)", true}, {"$HOME x${HOME}", true},
               {"a b#c 'd'", true},             {"~root", true},      {"x(a);b[1],c", true},
               {"a\"b", false},                 {"a\\b", false},      {"a\nb", false},
               {"a\x7f", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(script_unfit(c.name).empty(), c.fit) << script_unfit(c.name);
    if (!c.fit) continue;
    const std::string path = (c.name[0] == '~' ? "./" : "") + c.name;
    EXPECT_NE(chimerax_script(twelve_sites(c.name, "A"), 10).find("\nopen \"" + path +
                                                                  "_probes.cif\"\n"),
              std::string::npos);
  }
  const std::string script = chimerax_script(twelve_sites("run", "c d"), 12);
  EXPECT_EQ(count(script, "\nname site_1 #1/A:52B/b2:7\n"), 1u);
  EXPECT_EQ(count(script, "\nname site_"), 12u);
  EXPECT_EQ(count(script, "\nlabel "), 10u);
  EXPECT_EQ(count(script, "\nmarker #22 position 12.000,2.500,-3.000 color " +
                              std::string(other_site_colour) + " radius 1.2\n"),
            1u);
  EXPECT_EQ(count(script, " palette blue:white:red range 1.500,9.250\n"), 2u);
  EXPECT_EQ(count(chimerax_script(twelve_sites("run", "A"), 12),
                  "\nname site_1 #1/A:52B,-3/b2:7\n"),
            1u);
}

}  // namespace
}  // namespace surfdpa::prep
