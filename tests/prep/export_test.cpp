// The exports of a structure with odd names: every file the tool writes reads back with every
// atom, and every name a structure can hold comes back as written (control characters as '_').
#include <gtest/gtest.h>

#include <gemmi/pdb.hpp>

#include <sstream>

#include "prep/export.hpp"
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

TEST(ExportRoundTrip, OddNamesReadBackFromTheMmcifFile) {
  test::TempDir dir;
  const std::string odd = odd_structure(
      {"A\nB", "x' y\" z", "data_q", "loop_", "#c", ";s", "t\tb", "'q'", "\"", "é", "\x1b[",
       "a b'"},
      {"L\nG", "x' y\" z", "global_", "#", "é"});
  const StructureBeads read = read_structure_beads(dir.write("odd.cif", odd), {});
  ASSERT_EQ(read.selection.beads.size(), 3u);
  const std::vector<double> scores(3, 1.25);
  // The prefix's own name holds characters a CIF data block name cannot.
  const std::string cif = scored_structure_cif(read, {}, scores, "my run;\n#1");
  std::vector<std::string> notes;
  const gemmi::Structure back = read_structure(dir.write("back.cif", cif), notes);
  const std::vector<const gemmi::Atom*> before = atoms_of(read.st), after = atoms_of(back);
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(after[i]->name, printable(before[i]->name)) << i;
    EXPECT_EQ(after[i]->altloc, before[i]->altloc) << i;
    EXPECT_EQ(after[i]->pos.x, before[i]->pos.x) << i;
  }
  std::vector<std::string> expected;
  for (const std::string& name : residue_names_of(read.st)) expected.push_back(printable(name));
  EXPECT_EQ(residue_names_of(back), expected);
  EXPECT_EQ(back.models.at(0).chains.at(0).name, "P_Q");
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

TEST(ExportRoundTrip, ProbeFileWithAnOddPrefixReadsBack) {
  test::TempDir dir;
  const std::vector<ProbeScore> probes = {{{1, 2, 3}, 0.5}, {{4, 5, 6}, -9999.0}};
  const std::string cif = probes_cif(probes, "data_ x\n'y");
  std::vector<std::string> notes;
  EXPECT_EQ(atoms_of(read_structure(dir.write("probes.cif", cif), notes)).size(), 2u);
}


// The scripts load NAME_residues.cif by name: a name PyMOL or ChimeraX would read otherwise than
// as written leaves them out; any other name is loaded in double quotes.
TEST(ViewerScripts, FileNamesTheScriptsCanCarry) {
  const struct {
    std::string name;
    bool fit;
  } cases[] = {{"u;system touch PWNED;", true}, {"$(touch X)", true},  {"cost$", true},
               {"a b#c 'd'", true},             {"~root", true},       {"$HOME", false},
               {"x${HOME}", false},             {"a$_b", false},       {"a\"b", false},
               {"a\\b", false},                {"a\nb", false},       {"a\x7f", false},
               {"1ubi (copy)", true},           {"x(a);b", false},     {"x[1],b", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(script_unfit(c.name).empty(), c.fit) << script_unfit(c.name);
    if (!c.fit) continue;
    ReportContent content;
    content.name = c.name;
    const std::string path = (c.name[0] == '~' ? "./" : "") + c.name;
    EXPECT_NE(pymol_script(content, 5).find("load \"" + path + "_residues.cif\", protein\n"),
              std::string::npos);
    EXPECT_NE(chimerax_script(content, 5).find("open \"" + path + "_probes.cif\"\n"),
              std::string::npos);
  }
}

}  // namespace
}  // namespace surfdpa::prep
