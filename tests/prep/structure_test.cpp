// Structures in: which residues become beads, how chains are labelled, and how damaged or odd
// files are read or refused. Excerpts of real files live in structures/.
#include <gtest/gtest.h>
#include <zlib.h>

#include <gemmi/pdb.hpp>
#include <gemmi/polyheur.hpp>

#include <cstdio>
#include <cstring>
#include <set>
#include <sstream>
#include <tuple>

#include "common/free_format.hpp"
#include "prep/beads.hpp"
#include "prep/export.hpp"
#include "prep/mmcif.hpp"
#include "prep/probes.hpp"
#include "prep/structure.hpp"
#include "prep/cif_support.hpp"
#include "test_support.hpp"

namespace surfdpa::prep {
namespace {

std::string structure_file(const std::string& name) {
  return std::string(SURFDPA_PREP_STRUCTURES) + "/" + name;
}

std::string atom_line(const char* record, int serial, const char* name, const char* resname,
                      char chain, int resseq, double x, double y, double z, const char* element) {
  char line[100];
  std::snprintf(line, sizeof line,
                "%-6s%5d %-4s %3s %c%4d    %8.3f%8.3f%8.3f  1.00 20.00          %2s\n", record,
                serial, name, resname, chain, resseq, x, y, z, element);
  return line;
}

// Backbone atoms N, CA, C of residue `resseq` along x, 3.8 A per residue, peptide-linked to
// the residues before and after it.
std::string backbone(const char* record, const char* resname, char chain, int resseq, double x0) {
  const int serial = 3 * resseq;
  return atom_line(record, serial, " N", resname, chain, resseq, x0 - 1.2, 0.5, 0, "N") +
         atom_line(record, serial + 1, " CA", resname, chain, resseq, x0, 0, 0, "C") +
         atom_line(record, serial + 2, " C", resname, chain, resseq, x0 + 1.3, 0.5, 0, "C");
}

std::string gzipped(const std::string& text) {
  std::string out(compressBound(static_cast<uLong>(text.size())) + 64, '\0');
  z_stream zs{};
  deflateInit2(&zs, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  zs.avail_in = static_cast<uInt>(text.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

std::vector<std::string> names_of(const std::vector<Bead>& beads) {
  std::vector<std::string> names;
  for (const Bead& b : beads) names.push_back(b.residue);
  return names;
}

bool has_note(const BeadSelection& s, const std::string& part) {
  for (const std::string& note : s.notes)
    if (note.find(part) != std::string::npos) return true;
  return false;
}

TEST(StructureBeads, LigandsAreNeverBeads) {
  // A PDB excerpt: three residues, TER, then S-adenosyl-homocysteine with N, CA and C atoms.
  const BeadSelection sah = read_beads(structure_file("3mht_sah.pdb"), {});
  EXPECT_EQ(names_of(sah.beads), (std::vector<std::string>{"A/LYS 325", "A/PRO 326", "A/TYR 327"}));
  EXPECT_TRUE(sah.notes.empty());

  // A ligand written as ATOM records with N, CA and C after the chain, without TER, away
  // from it: no bead, and the note says why.
  test::TempDir dir;
  const std::string text = backbone("ATOM", "ALA", 'A', 1, 0) +
                           backbone("ATOM", "GLY", 'A', 2, 3.8) +
                           backbone("ATOM", "LIG", 'A', 3, 30) + "END\n";
  const BeadSelection lig = read_beads(dir.write("lig.pdb", text), {});
  EXPECT_EQ(names_of(lig.beads), (std::vector<std::string>{"A/ALA 1", "A/GLY 2"}));
  EXPECT_TRUE(has_note(lig, "A/LIG 3 is not peptide-linked to its chain")) << lig.notes.size();

  // The same residue name inside the chain, linked on both sides, is a modified amino acid.
  const std::string inside = backbone("ATOM", "ALA", 'A', 1, 0) +
                             backbone("HETATM", "M3L", 'A', 2, 3.8) +
                             backbone("ATOM", "GLY", 'A', 3, 7.6) + "END\n";
  EXPECT_EQ(read_beads(dir.write("m3l.pdb", inside), {}).beads.size(), 3u);
}

TEST(StructureBeads, ChromophoreGetsABeadAtItsMiddleAlphaCarbon) {
  // ALA 64, the GFP chromophore CRO 66 (alpha carbons CA1, CA2, CA3 of Thr-Tyr-Gly), VAL 68.
  test::TempDir dir;
  int s = 100;
  std::string text = backbone("ATOM", "ALA", 'A', 64, 0);
  for (const auto& [name, x, element] : {std::tuple{" N1", 2.6, "N"},
                                         {" CA1", 3.8, "C"},
                                         {" C1", 5.1, "C"},
                                         {" N2", 6.0, "N"},
                                         {" CA2", 7.6, "C"},
                                         {" C2", 8.9, "C"},
                                         {" N3", 9.9, "N"},
                                         {" CA3", 11.4, "C"},
                                         {" C3", 12.7, "C"}})
    text +=
        atom_line("HETATM", ++s, name, "CRO", 'A', 66, x, name[1] == 'N' ? 0.5 : 0.0, 0, element);
  text += backbone("ATOM", "VAL", 'A', 68, 15.2) + "END\n";
  const BeadSelection sel = read_beads(dir.write("gfp.pdb", text), {});
  ASSERT_EQ(names_of(sel.beads), (std::vector<std::string>{"A/ALA 64", "A/CRO 66", "A/VAL 68"}));
  EXPECT_DOUBLE_EQ(sel.beads[1].xyz[0], 7.6);
  EXPECT_TRUE(has_note(sel, "A/CRO 66 has its bead at CA2"));
}

TEST(StructureBeads, PolymerResidueWithoutAlphaCarbonIsNamed) {
  test::TempDir dir;
  const std::string text = backbone("ATOM", "ALA", 'A', 1, 0) +
                           atom_line("ATOM", 90, " N", "ARG", 'A', 2, 2.6, 0.5, 0, "N") +
                           backbone("ATOM", "GLY", 'A', 3, 7.6) + "END\n";
  const BeadSelection sel = read_beads(dir.write("noca.pdb", text), {});
  EXPECT_EQ(sel.beads.size(), 2u);
  EXPECT_TRUE(has_note(sel, "A/ARG 2 has no alpha carbon: left out"));
}

// The text with a TER record after each chain's coordinate records.
std::string with_ter_records(const std::string& text) {
  std::istringstream lines(text);
  std::string out;
  char chain = 0;
  for (std::string line; std::getline(lines, line);) {
    const bool atom = line.rfind("ATOM", 0) == 0 || line.rfind("HETATM", 0) == 0;
    if ((atom && chain != 0 && line[21] != chain) || (!atom && chain != 0)) out += "TER\n";
    chain = atom ? line[21] : 0;
    out += line + "\n";
  }
  return out;
}

// The notes that name a chain.
std::vector<std::string> chain_notes(const BeadSelection& s) {
  std::vector<std::string> notes;
  for (const std::string& note : s.notes)
    if (note.rfind("chain ", 0) == 0) notes.push_back(note);
  return notes;
}

TEST(StructureBeads, ChainOpenedByAMetalIonIsReadAndAFreeAminoAcidIsALigand) {
  // Chain C opens with the HETATM record of its zinc ion, before its ATOM records (as in 1G6C);
  // chain D is one aspartate written as ATOM records and linked to nothing (the substrate of
  // 2NWL). Read as it is, without TER records, and with a TER record after each chain.
  const std::string path = structure_file("zinc_first_free_asp.pdb");
  test::TempDir dir;
  const std::vector<std::string> beads = {"A/MET 1",  "A/GLN 2",  "A/ILE 3",  "A/PHE 4",
                                          "C/GLY 10", "C/LYS 11", "C/THR 12", "C/ILE 13"};
  for (const std::string& file :
       {path, dir.write("ter.pdb", with_ter_records(test::read_file(path)))}) {
    SCOPED_TRACE(file);
    const BeadSelection sel = read_beads(file, {});
    EXPECT_EQ(names_of(sel.beads), beads);
    EXPECT_EQ(sel.notes,
              std::vector<std::string>{
                  "chain D: one amino acid linked to no other, read as a ligand (ASP 1)"});
  }
  std::vector<std::string> notes;
  const gemmi::Structure st = read_structure(path, notes);
  const gemmi::Residue& zinc = st.models.at(0).chains.at(1).residues.at(0);
  EXPECT_EQ(zinc.name, "ZN");
  EXPECT_EQ(zinc.entity_type, gemmi::EntityType::NonPolymer);
}

TEST(StructureBeads, ChainsLeftOutWholeAreNamedWithTheReason) {
  // Chain A, three linked residues, and after it (no TER records) a chain D of each kind.
  const std::string protein = backbone("ATOM", "ALA", 'A', 1, 0) +
                              backbone("ATOM", "GLY", 'A', 2, 3.8) +
                              backbone("ATOM", "SER", 'A', 3, 7.6);
  const auto without_ca = [](const char* resname, int resseq, double x0) {
    return atom_line("ATOM", 90 + resseq, " N", resname, 'D', resseq, x0 - 1.2, 0.5, 0, "N") +
           atom_line("ATOM", 95 + resseq, " C", resname, 'D', resseq, x0 + 1.3, 0.5, 0, "C");
  };
  const struct {
    const char* what;
    std::string chain_d;
    std::size_t beads_of_d;
    std::vector<std::string> notes;
  } cases[] = {
      {"one amino acid alone",
       backbone("ATOM", "ASP", 'D', 1, 40),
       0,
       {"chain D: one amino acid linked to no other, read as a ligand (ASP 1)"}},
      {"one amino acid alone, as HETATM records",
       backbone("HETATM", "ASP", 'D', 1, 40),
       0,
       {"chain D: one amino acid linked to no other, read as a ligand (ASP 1)"}},
      {"two linked amino acids",
       backbone("ATOM", "ASP", 'D', 1, 40) + backbone("ATOM", "GLY", 'D', 2, 43.8),
       2,
       {}},
      {"amino acids without alpha carbons",
       without_ca("ALA", 1, 40) + without_ca("GLY", 2, 43.8),
       0,
       {"chain D: left out, none of its 2 amino acids has an alpha carbon (ALA 1 and GLY 2)"}},
      {"standard amino acids as HETATM records",
       backbone("HETATM", "ALA", 'D', 1, 40) + backbone("HETATM", "GLY", 'D', 2, 43.8),
       0,
       {"chain D: left out, its 2 amino acids are not part of a polymer, read as ligands (ALA 1 "
        "and GLY 2)"}},
  };
  test::TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.write("d.pdb", protein + c.chain_d + "END\n");
    const BeadSelection sel = read_beads(path, {});
    EXPECT_EQ(sel.beads.size(), 3 + c.beads_of_d);
    EXPECT_EQ(chain_notes(sel), c.notes);
    // A chain the user leaves out is not named.
    BeadOptions only_a;
    only_a.exclude = parse_ranges("D");
    EXPECT_EQ(chain_notes(read_beads(path, only_a)), std::vector<std::string>{});
  }
}

TEST(StructureBeads, SegmentsNameUnnamedChains) {
  // A CHARMM-GUI excerpt: blank chain IDs, segments PROA and PROB, a chloride ion.
  const BeadSelection sel = read_beads(structure_file("charmm_segments.pdb"), {});
  ASSERT_EQ(sel.beads.size(), 4u);
  EXPECT_EQ(sel.beads[0].chain, sel.beads[1].chain);
  EXPECT_EQ(sel.beads[2].chain, sel.beads[3].chain);
  EXPECT_NE(sel.beads[0].chain, sel.beads[2].chain);
  EXPECT_EQ(sel.relabelled.at("PROA"), sel.beads[0].chain);
  EXPECT_EQ(sel.relabelled.at("PROB"), sel.beads[2].chain);
  EXPECT_TRUE(has_note(sel, "chain 'PROB' is labelled"));
  BeadOptions only_b;
  only_b.chains = {"PROB"};
  EXPECT_EQ(read_beads(structure_file("charmm_segments.pdb"), only_b).beads.size(), 2u);
}

// An mmCIF file with `chains` protein chains of two residues each.
std::string many_chains_cif(int chains) {
  std::string text =
      test::atom_table_head("many");
  int serial = 0;
  for (int c = 0; c < chains; ++c)
    for (int r = 1; r <= 2; ++r) {
      char line[160];
      std::snprintf(line, sizeof line, "ATOM %d C CA . ALA X%d 1 %d %.1f %.1f 0.0 1 20 %d C%d 1\n",
                    ++serial, c, r, 10.0 * c, 3.8 * r, r, c);
      text += line;
    }
  return text;
}

TEST(StructureBeads, NinetyChainsGetLabelsTheScanReadsBack) {
  test::TempDir dir;
  const BeadSelection sel = read_beads(dir.write("ninety.cif", many_chains_cif(90)), {});
  ASSERT_EQ(sel.beads.size(), 180u);
  std::set<char> labels;
  for (const Bead& b : sel.beads) labels.insert(b.chain);
  EXPECT_EQ(labels.size(), 90u);
  // Every label comes back from the protein file as written, through the scan's own reader.
  const std::vector<Bead> back = read_cacrd(dir.write("ninety.cacrd", cacrd_text(sel.beads)));
  ASSERT_EQ(back.size(), sel.beads.size());
  for (std::size_t i = 0; i < back.size(); ++i) EXPECT_EQ(back[i].chain, sel.beads[i].chain) << i;

  try {
    read_beads(dir.write("many.cif", many_chains_cif(91)), {});
    ADD_FAILURE() << "91 chains were labelled";
  } catch (const PrepError& e) {
    EXPECT_NE(std::string(e.what()).find("91 protein chains"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("--chains"), std::string::npos) << e.what();
  }
}

// Every protein file the tool writes is read back by the scan's reader to the same beads:
// chain IDs that are quotes or commas, residue names that are blank, hold a blank or a quote,
// or are long, coordinates at the ends of the accepted range.
TEST(StructureBeads, OddNamesAndLabelsComeBackFromTheProteinFile) {
  test::TempDir dir;
  std::string pdb;
  const struct {
    const char* resname;
    char chain;
    double x;
  } residues[] = {{"ALA", '\'', 0},        {"   ", '\'', 3.8},     {"GLY", ',', -9999.999},
                  {"GLY", ',', -9996.199}, {"ALA", '"', 9996.199}, {"ALA", '"', 9999.999}};
  int seq = 1;
  for (const auto& r : residues) pdb += backbone("ATOM", r.resname, r.chain, seq++, r.x);
  std::vector<Bead> beads = read_beads(dir.write("odd.pdb", pdb), {}).beads;
  ASSERT_EQ(beads.size(), 6u);
  for (const char* name :
       {"GL B", "A'B", "\"X", "XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX Y,Z/"}) {
    Bead odd = beads.back();
    odd.resname = name;
    odd.xyz = {50.0 + 4 * static_cast<double>(beads.size()), -0.0004, 0};
    beads.push_back(odd);
  }
  const std::vector<Bead> back = read_cacrd(dir.write("odd.cacrd", cacrd_text(beads)));
  ASSERT_EQ(back.size(), beads.size());
  for (std::size_t i = 0; i < back.size(); ++i) {
    EXPECT_EQ(back[i].chain, beads[i].chain) << i;
    for (int d = 0; d < 3; ++d)
      EXPECT_EQ(back[i].xyz[d], std::round(beads[i].xyz[d] * 1000) / 1000 + 0.0) << i;
  }
  EXPECT_EQ(back[1].resname, "UNK");
  EXPECT_EQ(back[6].resname, "GL_");
  EXPECT_EQ(back[7].resname, "A_B");
  EXPECT_EQ(back[8].resname, "_X ");  // the reader pads to three characters
}

TEST(StructureBeads, CoordinatesOutsideTheRangeAreRefused) {
  test::TempDir dir;
  for (const char* line : {"1.0 2.0 nan ALA A\n", "1e300 0 0 ALA A\n", "0 -10000 0 ALA A\n"}) {
    try {
      read_cacrd(dir.write("bad.cacrd", std::string("0 0 0 ALA A\n") + line));
      ADD_FAILURE() << line;
    } catch (const PrepError& e) {
      EXPECT_NE(std::string(e.what()).find("record 2: coordinate"), std::string::npos) << e.what();
    }
  }
  Bead far{{0, 0, 1e300}, "ALA", 'A', "A/ALA 1"};
  EXPECT_THROW(cacrd_text({far}), PrepError);
}

TEST(StructureFiles, LegacyColumns73To80AreRead) {
  // PyMOL's tutorial 1hpv: "1HPV 187" in columns 73-80, where the charge would be.
  const BeadSelection sel = read_beads(structure_file("1hpv_legacy.pdb"), {});
  EXPECT_EQ(names_of(sel.beads), (std::vector<std::string>{"A/PRO 1", "A/GLN 2", "A/ILE 3"}));
}

TEST(StructureFiles, DamagedOrOddFilesAreRefusedInOneLine) {
  test::TempDir dir;
  const std::string pdb = test::read_file(structure_file("3mht_sah.pdb"));
  const std::string gz = gzipped(pdb);
  std::string damaged = gz;
  for (std::size_t i = 20; i < 40; ++i) damaged[i] = static_cast<char>(damaged[i] ^ 0x5a);
  const struct {
    const char* name;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"empty.pdb", "", "is empty"},
      {"blank.cif", "  \n\n", "is empty"},
      {"empty.cif", "data_x\n", "holds no atoms"},
      {"cut.pdb.gz", gz.substr(0, gz.size() / 2), "is cut short"},
      {"trailer.pdb.gz", gz.substr(0, gz.size() - 4), "is cut short"},
      {"damaged.pdb.gz", damaged, "is damaged"},
      {"text.pdb", "this is no structure\n", "has no C-alpha atom"},
      {"columns.cif", "data_x\nloop_\n_atom_site.id\n_atom_site.Cartn_x\n1 0.0\n",
       "has no column _atom_site.type_symbol"},
  };
  for (const auto& c : cases) {
    const std::string path = dir.write(c.name, c.bytes);
    try {
      read_beads(path, {});
      ADD_FAILURE() << c.name << " was read";
    } catch (const PrepError& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find(c.message), std::string::npos) << c.name << ": " << message;
      EXPECT_NE(message.find(c.name), std::string::npos) << c.name << ": " << message;
    }
  }
  // The whole gzipped file, and one gzipped in two members, read as the plain one.
  EXPECT_EQ(read_beads(dir.write("whole.pdb.gz", gz), {}).beads.size(), 3u);
  const std::size_t half = pdb.find('\n', pdb.size() / 2) + 1;
  const std::string two = gzipped(pdb.substr(0, half)) + gzipped(pdb.substr(half));
  EXPECT_EQ(read_beads(dir.write("two.pdb.gz", two), {}).beads.size(), 3u);
}

TEST(StructureFiles, PdbCutInsideARecordIsReadWithAWarning) {
  test::TempDir dir;
  const std::string pdb = test::read_file(structure_file("1hpv_legacy.pdb"));
  const std::string cut = pdb.substr(0, pdb.rfind("ATOM") + 40);
  const BeadSelection sel = read_beads(dir.write("cut.pdb", cut), {});
  EXPECT_TRUE(has_note(sel, "ends inside a coordinate record")) << sel.notes.size();
  EXPECT_FALSE(has_note(read_beads(structure_file("1hpv_legacy.pdb"), {}), "ends inside"));
}

// Records shorter than their fields (connections, cell, links), the last one without a line
// end, or cut short by a NUL byte: read without touching memory past the file (the sanitizer
// build checks).
TEST(StructureFiles, ShortRecordsAreReadWithinTheFile) {
  test::TempDir dir;
  const std::string atoms = backbone("ATOM", "ALA", 'A', 1, 0) +
                            backbone("ATOM", "GLY", 'A', 2, 3.8) +
                            backbone("ATOM", "SER", 'A', 3, 7.6);
  const std::string link = "LINK         N   ALA A   1                 C   GLY A   2";
  for (const std::string& tail :
       {std::string("CONECT    2    5"), std::string("CONECT    2    5\nCONECT    1"),
        std::string("CRYST1   10"), link, link + std::string(73 - link.size(), ' ') + "i",
        link + std::string(73 - link.size(), ' ') + "n", std::string("SSBOND   1 CYS"),
        link + std::string(73 - link.size(), ' ') + "i" + std::string(1, '\0') + "  1.00\nEND"}) {
    SCOPED_TRACE(tail);
    const BeadSelection sel = read_beads(dir.write("short.pdb", atoms + tail), {});
    EXPECT_EQ(sel.beads.size(), 3u);
  }
}

// Every field of a structure that the tool, gemmi's later steps or its writers read: one line
// per model, chain, residue, atom, entity, connection and helix, and the cell.
std::vector<std::string> described(const gemmi::Structure& st) {
  std::vector<std::string> lines;
  const auto line = [&lines](const auto&... parts) {
    std::ostringstream out;
    out.precision(17);
    ((out << parts << ' '), ...);
    lines.push_back(out.str());
  };
  line("structure", st.name, st.spacegroup_hm, st.cell.a, st.cell.b, st.cell.c, st.cell.alpha,
       st.cell.beta, st.cell.gamma, st.resolution);
  for (const auto& [key, value] : st.info) line("info", key, value);
  for (const gemmi::Model& model : st.models) {
    line("model", model.name);
    for (const gemmi::Chain& chain : model.chains) {
      line("chain", chain.name);
      for (const gemmi::Residue& r : chain.residues) {
        line("residue", r.name, r.seqid.str(), r.segment, r.subchain, r.entity_id,
             r.label_seq.str(), static_cast<int>(r.entity_type), static_cast<int>(r.het_flag),
             r.is_cis, static_cast<int>(r.sifts_unp.res), static_cast<int>(r.sifts_unp.acc_index),
             r.sifts_unp.num);
        for (const gemmi::Atom& a : r.atoms)
          line("atom", a.name, static_cast<int>(a.altloc), static_cast<int>(a.charge),
               a.element.name(), static_cast<int>(a.calc_flag), a.serial, a.tls_group_id, a.pos.x,
               a.pos.y, a.pos.z, a.occ, a.b_iso, a.aniso.u11, a.aniso.u22, a.aniso.u33, a.aniso.u12,
               a.aniso.u13, a.aniso.u23);
      }
    }
  }
  for (const gemmi::Entity& e : st.entities) {
    line("entity", e.name, static_cast<int>(e.entity_type), static_cast<int>(e.polymer_type),
         e.full_sequence.size(), e.dbrefs.size());
    for (const std::string& sub : e.subchains) line("  subchain", sub);
    for (const std::string& acc : e.sifts_unp_acc) line("  uniprot", acc);
  }
  for (const gemmi::Connection& c : st.connections)
    line("connection", c.name, static_cast<int>(c.type), static_cast<int>(c.asu), c.partner1.str(),
         c.partner2.str(), c.reported_distance, c.link_id);
  for (const gemmi::Helix& h : st.helices)
    line("helix", h.start.str(), h.end.str(), static_cast<int>(h.pdb_helix_class), h.length);
  return lines;
}

// The first line where two descriptions part ("" when they are the same).
std::string first_difference(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    const std::string left = i < a.size() ? a[i] : "(nothing)";
    const std::string right = i < b.size() ? b[i] : "(nothing)";
    if (left != right) return "line " + std::to_string(i + 1) + ": " + left + " | " + right;
  }
  return "";
}

// gemmi's reading of a PDB text whose every line is padded with blanks to 80 columns, as the
// whole text once was before gemmi read it, with the entity types the tool then completes.
gemmi::Structure read_padded(const std::string& text, const std::string& path) {
  std::string padded;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    line.resize(std::max<std::size_t>(line.size(), 80), ' ');
    padded += line + '\n';
  }
  gemmi::Structure st = gemmi::read_pdb_string(padded, path);
  for (gemmi::Model& model : st.models)
    for (gemmi::Chain& chain : model.chains) gemmi::add_entity_types(chain, false);
  return st;
}

TEST(StructureFiles, RecordsAreReadAsIfPaddedTo80Columns) {
  // Coordinate records that end after the coordinates, the occupancy or the B-factor, one
  // ending in CR LF, a short ANISOU, header, remark 2, cell, sequence, helix, links, disulfide
  // and cis-peptide records shorter than 80 columns, blank lines.
  const std::string path = structure_file("short_records.pdb");
  std::vector<std::string> notes;
  const gemmi::Structure st = read_structure(path, notes);
  EXPECT_EQ(first_difference(described(st), described(read_padded(test::read_file(path), path))),
            "");
  const std::vector<gemmi::Atom>& ala = st.models.at(0).chains.at(0).residues.at(0).atoms;
  ASSERT_EQ(ala.size(), 3u);
  EXPECT_EQ(ala[0].occ, 0.0f);  // blank columns, not gemmi's defaults (1 and 20)
  EXPECT_EQ(ala[1].occ, 0.5f);
  EXPECT_EQ(ala[1].b_iso, 0.0f);
  EXPECT_EQ(ala[2].b_iso, 15.0f);
  EXPECT_FLOAT_EQ(ala[2].aniso.u22, 0.02f);
  EXPECT_DOUBLE_EQ(st.resolution, 1.9);
  EXPECT_DOUBLE_EQ(st.cell.b, 50.0);
  EXPECT_EQ(st.helices.size(), 1u);
  ASSERT_EQ(st.connections.size(), 3u);  // two links and a disulfide
  EXPECT_DOUBLE_EQ(st.connections[0].reported_distance, 1.33);
  EXPECT_TRUE(st.models[0].chains[0].residues[0].is_cis);

  // Short records that padding would make empty links, helices, sheets, disulfides, cis
  // peptides, references and matrices, and lines that are no record, add nothing.
  test::TempDir dir;
  const std::string junk =
      "LINK\nHELIX    1\nSHEET\nSSBOND   1\nCISPEP\nDBREF  9XYZ\nMTRIX1   1\nREMARK\nx\n\n  \r\n";
  const gemmi::Structure with_junk =
      read_structure(dir.write("short_records.pdb", junk + test::read_file(path)), notes);
  EXPECT_EQ(first_difference(described(with_junk), described(st)), "");
}

TEST(StructureFiles, BlankLinesAreNothingAndLinesKeepTheirNumbers) {
  test::TempDir dir;
  const std::string newlines(10'000'000, '\n');
  for (const auto& [name, bytes] : {std::pair<std::string, std::string>{"newlines.pdb", newlines},
                                    {"newlines.pdb.gz", gzipped(newlines)},
                                    {"blank.cif", " \t\r\n" + newlines + "  \r\n"}}) {
    try {
      read_beads(dir.write(name, bytes), {});
      ADD_FAILURE() << name << " was read";
    } catch (const PrepError& e) {
      EXPECT_NE(std::string(e.what()).find("'" + dir.file(name) + "' is empty: it holds no atoms"),
                std::string::npos)
          << e.what();
    }
  }
  // A structure after ten million blank lines is read, and gemmi's complaint about a record
  // there names the record's line in the file.
  const std::string atoms = backbone("ATOM", "ALA", 'A', 1, 0) +
                            backbone("ATOM", "GLY", 'A', 2, 3.8) +
                            backbone("ATOM", "SER", 'A', 3, 7.6);
  EXPECT_EQ(
      read_beads(dir.write("late.pdb", "HEADER    LATE\n" + newlines + atoms), {}).beads.size(),
      3u);
  const std::string anisou =
      "ANISOU    1  N   ALA A   1      100    200    300     10     20     30\n";
  try {
    read_beads(dir.write("anisou.pdb", "HEADER    LATE\n" + newlines + "x\n" + anisou), {});
    ADD_FAILURE() << "a lone ANISOU record was read";
  } catch (const PrepError& e) {
    EXPECT_NE(std::string(e.what()).find(": line 10000003: ANISOU record not directly after"),
              std::string::npos)
        << e.what();
  }
}

TEST(StructureFiles, CoordinateRecordWithoutItsCoordinatesIsRefused) {
  // gemmi refuses a coordinate record shorter than its coordinates; padded, it became an atom
  // made of blanks (and a file of "ATOM" lines millions of them).
  test::TempDir dir;
  const std::string atoms = backbone("ATOM", "ALA", 'A', 1, 0);
  const std::string cut = atom_line("ATOM", 9, " CB", "ALA", 'A', 1, 1, 2, 3, "C").substr(0, 40);
  for (const auto& [text, line, column] :
       {std::tuple{atoms + cut + "\n" + backbone("ATOM", "GLY", 'A', 2, 3.8), 4, 40},
        {std::string("ATOM\r\nATOM\n"), 1, 4}}) {
    try {
      read_beads(dir.write("cut.pdb", text), {});
      ADD_FAILURE() << text;
    } catch (const PrepError& e) {
      EXPECT_NE(std::string(e.what()).find("cut.pdb': the coordinate record on line " +
                                           std::to_string(line) + " ends at column " +
                                           std::to_string(column) + ", before"),
                std::string::npos)
          << e.what();
    }
  }
  // gemmi stops at END: what follows is not looked at.
  EXPECT_EQ(read_beads(dir.write("end.pdb", atoms + backbone("ATOM", "GLY", 'A', 2, 3.8) +
                                                backbone("ATOM", "SER", 'A', 3, 7.6) + "END\n" +
                                                cut + "\nATOM\n"),
                       {})
                .beads.size(),
            3u);
}

gemmi::Structure read_mmcif_text(std::string text, AtomTableReading reading) {
  return read_mmcif(text, "test.cif", "'test.cif'", reading);
}

// The one-pass reading of an mmCIF text is gemmi's own, field for field.
void expect_read_as_gemmi_reads(const std::string& what, const std::string& text) {
  SCOPED_TRACE(what);
  const std::vector<std::string> one_pass =
      described(read_mmcif_text(text, AtomTableReading::one_pass));
  const std::vector<std::string> gemmi = described(read_mmcif_text(text, AtomTableReading::gemmi));
  EXPECT_GT(one_pass.size(), 10u);
  EXPECT_EQ(first_difference(one_pass, gemmi), "");
}

TEST(MmcifFiles, AtomTableIsReadInOnePassAsGemmiReadsIt) {
  // Two models; residues whose rows are apart (gemmi merges them), an insertion code, alternate
  // locations, a hydrogen split into H and D, charges, flags, anisotropic factors, waters in the
  // protein's chain, a chain that comes back after another, connections named by subchain,
  // a cis peptide, UniProt references; the entities' subchains from the atoms, then listed.
  const std::string split = test::read_file(structure_file("split_residues.cif"));
  expect_read_as_gemmi_reads("split_residues.cif", split);
  expect_read_as_gemmi_reads("with _struct_asym",
                             split +
                                 "loop_\n_struct_asym.id\n_struct_asym.entity_id\n"
                                 "A 1\nB 2\nC 3\nD 1\nE 3\n");
  const gemmi::Structure st = read_mmcif_text(split, AtomTableReading::one_pass);
  ASSERT_EQ(st.models.size(), 2u);
  const gemmi::Model& one = st.models[0];
  ASSERT_EQ(one.chains.size(), 3u);
  const std::vector<gemmi::Residue>& a = one.chains[0].residues;
  ASSERT_EQ(a.size(), 6u);  // ALA, GLY, SER 2A, ZN, HOH 201, HOH 202
  EXPECT_EQ(a[0].atoms.size(), 4u);
  EXPECT_EQ(a[0].atoms.back().name, "CB");
  EXPECT_TRUE(a[0].is_cis);
  EXPECT_EQ(a[1].atoms.size(), 4u);
  EXPECT_EQ(a[1].sifts_unp.num, 11);
  EXPECT_EQ(a[2].seqid.icode, 'A');
  EXPECT_EQ(a[2].atoms.size(), 5u);
  EXPECT_EQ(a[4].atoms.size(), 2u);
  EXPECT_EQ(one.chains[2].name, "A");
  EXPECT_EQ(one.chains[2].residues.size(), 2u);  // its HOH 201 is another residue
  EXPECT_EQ(st.models[1].chains.at(0).residues.at(0).atoms.size(), 3u);
  ASSERT_EQ(st.connections.size(), 2u);
  EXPECT_EQ(st.connections[0].partner2.res_id.name, "ZN");
  EXPECT_EQ(st.connections[0].partner2.chain_name, "A");
  const gemmi::Entity* water = st.get_entity("3");
  ASSERT_NE(water, nullptr);
  EXPECT_EQ(water->subchains, (std::vector<std::string>{"C", "E"}));
  EXPECT_EQ(a[4].entity_type, gemmi::EntityType::Water);
  // A chain that ends with a residue that has a UniProt reference (model 2 without its last two
  // rows): gemmi reads past the chain's residues there (the sanitizer build sees it), the one
  // pass does not.
  std::string ending = split;
  for (const char* row : {"ATOM   24 ", "HETATM 25 "}) {
    const std::size_t at = ending.find(row);
    ending.erase(at, ending.find('\n', at) + 1 - at);
  }
  const gemmi::Structure ended = read_mmcif_text(ending, AtomTableReading::one_pass);
  EXPECT_EQ(ended.models.at(1).chains.at(0).residues.back().name, "GLY");
  EXPECT_EQ(ended.models.at(1).chains.at(0).residues.back().sifts_unp.num, 11);

  // Ubiquitin with its waters, as the tool writes it.
  const StructureBeads ubi = read_structure_beads(
      std::string(SURFDPA_PREP_STRUCTURES) + "/../../../examples/1ubi/1ubi.pdb.gz", {});
  expect_read_as_gemmi_reads(
      "1ubi",
      scored_structure_cif(ubi, {}, std::vector<double>(ubi.selection.beads.size(), 1.0), "1ubi"));

  // Two thousand waters in one chain, each in three rows, its hydrogens apart from its oxygen.
  std::string waters = many_chains_cif(1);
  std::string hydrogens;
  for (int w = 0; w < 2000; ++w) {
    char row[160];
    std::snprintf(row, sizeof row, "HETATM %d O O . HOH W 2 . %.1f 0 9 1 30 %d C0 1\n", 10 + 3 * w,
                  0.1 * w, 100 + w);
    waters += row;
    for (int h = 1; h <= 2; ++h) {
      std::snprintf(row, sizeof row, "HETATM %d H H%d . HOH W 2 . %.1f %d 9 1 30 %d C0 1\n",
                    10 + 3 * w + h, h, 0.1 * w, h, 100 + w);
      (h == 1 ? waters : hydrogens) += row;
    }
  }
  expect_read_as_gemmi_reads("waters", waters + hydrogens);
  const gemmi::Structure wet = read_mmcif_text(waters + hydrogens, AtomTableReading::one_pass);
  ASSERT_EQ(wet.models.at(0).chains.size(), 1u);
  const std::vector<gemmi::Residue>& residues = wet.models[0].chains[0].residues;
  ASSERT_EQ(residues.size(), 2002u);
  for (std::size_t i = 2; i < residues.size(); ++i) ASSERT_EQ(residues[i].atoms.size(), 3u) << i;
}

// Every PDB line is 80 columns or less and ends with a newline, and gemmi reads every atom
// back; what PDB's columns cannot hold leaves the PDB file out, with the reason.
void expect_sound_pdb(const PdbText& pdb, std::size_t atoms) {
  ASSERT_TRUE(pdb.unfit.empty()) << pdb.unfit;
  ASSERT_FALSE(pdb.text.empty());
  ASSERT_EQ(pdb.text.back(), '\n');
  std::istringstream lines(pdb.text);
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
  const gemmi::Structure st = gemmi::read_pdb_string(pdb.text, "exported");
  std::size_t read_back = 0;
  for (const gemmi::Chain& chain : st.models.at(0).chains)
    for (const gemmi::Residue& res : chain.residues) read_back += res.atoms.size();
  EXPECT_EQ(read_back, atoms);
}

TEST(StructureFiles, PdbExportsStayInPdbColumns) {
  test::TempDir dir;
  std::vector<ProbeScore> probes = {{{-999.999, 9999.999, 0}, 1.5}, {{1, 2, 3}, -9999.0}};
  expect_sound_pdb(probes_pdb(probes), 2);
  probes.push_back({{-1000, 0, 0}, 2.0});
  EXPECT_NE(probes_pdb(probes).unfit.find("probe point 3 lies beyond"), std::string::npos);

  const auto scored = [&](const std::string& name, const std::string& text) {
    const StructureBeads read = read_structure_beads(dir.write(name, text), {});
    return scored_structure_pdb(read, {}, std::vector<double>(read.selection.beads.size(), 2.5));
  };
  const std::string pdb = backbone("ATOM", "ALA", 'A', 1, 0) +
                          backbone("ATOM", "GLY", 'A', 2, 3.8) +
                          backbone("HETATM", "MSE", 'A', 9998, 7.6);
  expect_sound_pdb(scored("plain.pdb", pdb), 9);
  const struct {
    std::string what, cif_row, unfit;
  } odd[] = {
      {"a five-letter residue name", "ATOM 4 C CA . LONGR A 1 3 11.4 0.0 0.0 1 20 3 A 1",
       "has a name longer than PDB's 3 columns"},
      {"a coordinate beyond 9999.999", "ATOM 4 C CA . ALA A 1 3 12000.0 0.0 0.0 1 20 3 A 1",
       "lies beyond PDB's columns"},
      {"an occupancy beyond 999.99", "ATOM 4 C CA . ALA A 1 3 11.4 0.0 0.0 5000 20 3 A 1",
       "has an occupancy beyond"},
  };
  const std::string cif =
      test::atom_table_head("odd") +
      "ATOM 1 C CA . ALA A 1 1 0.0 0.0 0.0 1 20 1 A 1\n"
      "ATOM 2 C CA . GLY A 1 2 3.8 0.0 0.0 1 20 2 A 1\n"
      "ATOM 3 C CA . SER A 1 3 7.6 0.0 0.0 1 20 3 A 1\n";
  for (const auto& c : odd) {
    SCOPED_TRACE(c.what);
    const PdbText out = scored("odd.cif", cif + c.cif_row + "\n");
    EXPECT_TRUE(out.text.empty());
    EXPECT_NE(out.unfit.find(c.unfit), std::string::npos) << out.unfit;
  }
}

TEST(ResidueRanges, ParseAndSelect) {
  const std::vector<ResidueRange> r = parse_ranges("A:1-12,B:200-,C:5,D,E:-3");
  ASSERT_EQ(r.size(), 5u);
  const struct {
    std::size_t range;
    const char* chain;
    int number;
    bool holds;
  } cases[] = {{0, "A", 1, true},   {0, "A", 12, true},   {0, "A", 13, false},  {0, "B", 5, false},
               {1, "B", 200, true}, {1, "B", 9999, true}, {1, "B", 199, false}, {2, "C", 5, true},
               {2, "C", 6, false},  {3, "D", -50, true},  {4, "E", -7, true},   {4, "E", 4, false}};
  for (const auto& c : cases)
    EXPECT_EQ(r[c.range].holds(c.chain, c.number), c.holds) << c.range << " " << c.number;
  for (const char* bad : {"", "A:", ":1-2", "A:x-3", "A:1-2,", "A:--"})
    EXPECT_THROW(parse_ranges(bad), PrepError) << bad;

  BeadOptions options;
  options.exclude = parse_ranges("A:325");
  EXPECT_EQ(names_of(read_beads(structure_file("3mht_sah.pdb"), options).beads),
            (std::vector<std::string>{"A/PRO 326", "A/TYR 327"}));
  options = {};
  options.only = parse_ranges("A:326-");
  EXPECT_EQ(names_of(read_beads(structure_file("3mht_sah.pdb"), options).beads),
            (std::vector<std::string>{"A/PRO 326", "A/TYR 327"}));
}

TEST(ProbeGrid, EmptyProteinAndOversizedGridsAreRefused) {
  test::TempDir dir;
  try {
    read_cacrd(dir.write("empty.cacrd", ""));
    ADD_FAILURE() << "an empty protein file was read";
  } catch (const PrepError& e) {
    EXPECT_NE(std::string(e.what()).find("empty.cacrd' holds no beads"), std::string::npos)
        << e.what();
  }
  // A fine grid, and beads far apart (which once filled gigabytes with empty neighbour cells
  // before the grid was measured).
  for (const auto& [spacing, far] : {std::pair{0.01, 30.0}, std::pair{3.0, 3000.0}}) {
    ProbeRule rule;
    rule.placement = Placement::calpha;
    rule.spacing = spacing;
    const std::vector<Bead> beads = {Bead{{0, 0, 0}, "ALA", 'A', ""},
                                     Bead{{far, far, far}, "ALA", 'A', ""}};
    try {
      probe_points(beads, {}, rule);
      ADD_FAILURE() << "a grid of spacing " << spacing << " was sifted";
    } catch (const PrepError& e) {
      EXPECT_NE(std::string(e.what()).find("use a spacing of at least"), std::string::npos)
          << e.what();
    }
  }
}

// The message of the refusal to read `path`, or "" when it is read.
std::string refusal(const std::string& path, const BeadOptions& options = {}) {
  try {
    read_beads(path, options);
  } catch (const PrepError& e) {
    return e.what();
  }
  return "";
}

TEST(StructureFiles, PymolSavedMmcifIsReadByItsLabelNumbers) {
  // 1ubi residues 1-4 and waters 77-79 saved by PyMOL: label_* identifiers, residue numbers
  // in label_seq_id (the waters' too), no auth_seq_id.
  const std::string path = structure_file("1ubi_pymol.cif");
  const BeadSelection sel = read_beads(path, {});
  EXPECT_EQ(names_of(sel.beads),
            (std::vector<std::string>{"A/MET 1", "A/GLN 2", "A/ILE 3", "A/PHE 4"}));
  ASSERT_EQ(sel.notes.size(), 1u);
  EXPECT_NE(sel.notes[0].find("numbered by _atom_site.label_seq_id"), std::string::npos);
  std::vector<std::string> notes;
  const gemmi::Structure st = read_structure(path, notes);
  const std::vector<gemmi::Residue>& residues = st.models.at(0).chains.at(0).residues;
  ASSERT_EQ(residues.size(), 7u);
  EXPECT_EQ(residues[4].seqid.str(), "77");
  EXPECT_EQ(residues[6].seqid.str(), "79");
  EXPECT_EQ(residues[6].entity_type, gemmi::EntityType::Water);

  // The same table as a wwPDB file without its author columns gives it: the waters' and the
  // ligand's label_seq_id null. They are numbered after the chain, a residue per compound that
  // names no atom twice (a water's alternate oxygens stay one), as gemmi reads the result.
  std::string text = test::read_file(path);
  for (const char* water : {". HOH . . 77", ". HOH . . 78", ". HOH . . 79"}) {
    const std::size_t at = text.find(water);
    ASSERT_NE(at, std::string::npos) << water;
    text.replace(at + 10, std::strlen(water) - 10, ".");
  }
  const std::size_t last = text.rfind("HETATM");
  const std::string row = text.substr(last, text.find('\n', last) + 1 - last);
  std::string alternate = row;
  alternate.replace(alternate.find(" . HOH"), 6, " B HOH");
  text += alternate;
  const std::string zinc = "HETATM 99 Zn ZN . ZN . . . ? 1.0 2.0 3.0 1.00 9.00 0 A 1\n";
  text += zinc + zinc;
  expect_read_as_gemmi_reads("null label_seq_id", text);
  const gemmi::Structure nulls = read_mmcif_text(text, AtomTableReading::one_pass);
  const std::vector<gemmi::Residue>& numbered = nulls.models.at(0).chains.at(0).residues;
  std::vector<std::string> ids;
  for (const gemmi::Residue& r : numbered)
    ids.push_back(r.name + " " + r.seqid.str() + " " + std::to_string(r.atoms.size()));
  EXPECT_EQ(ids, (std::vector<std::string>{"MET 1 8", "GLN 2 9", "ILE 3 8", "PHE 4 11",
                                           "HOH 5 1", "HOH 6 1", "HOH 7 2", "ZN 8 1",
                                           "ZN 9 1"}));

  // A table with neither number is still refused, in one line.
  std::string no_numbers = test::read_file(path);
  no_numbers.replace(no_numbers.find("_atom_site.label_seq_id"), 23, "_atom_site.label_seq_xx");
  test::TempDir dir;
  EXPECT_NE(refusal(dir.write("none.cif", no_numbers)).find("no column _atom_site.auth_seq_id"),
            std::string::npos);
}

TEST(StructureFiles, PdbqtReceptorIsReadAsPdbRecords) {
  // AutoDock's receptor 1pgp_rec.pdbqt: a partial charge in columns 71-76 (where PDB keeps the
  // segment) and an AutoDock type in 78-79 (A, OA, HD: no elements); CHARMM's HSD.
  const std::string excerpt = test::read_file(structure_file("1pgp_rec_excerpt.pdbqt"));
  test::TempDir dir;
  const std::string tree = "ROOT\n" + excerpt;  // a torsion tree's record marks PDBQT too
  std::string trimmed_text;  // trailing blanks cut, Windows line ends
  {
    std::istringstream lines(excerpt);
    for (std::string line; std::getline(lines, line);) {
      while (!line.empty() && line.back() == ' ') line.pop_back();
      trimmed_text += line + "\r\n";
    }
  }
  const std::vector<std::string> expected = {"1/ASP 23",  "1/HSD 24",  "1/GLY 25",
                                             "1/HSD 471", "1/GLY 472", "1/GLY 473",
                                             "A/ASN 467", "A/TRP 468", "A/THR 469"};
  for (const auto& [name, text] : {std::pair{"rec.pdbqt", excerpt},
                                   {"rec.pdb", excerpt},
                                   {"tree.txt", tree},
                                   {"trimmed.ent", trimmed_text},
                                   {"rec.pdbqt.gz", gzipped(excerpt)}}) {
    SCOPED_TRACE(name);
    const std::string path = dir.write(name, text);
    const BeadSelection sel = read_beads(path, {});
    EXPECT_EQ(names_of(sel.beads), expected);
    EXPECT_EQ(sel.notes, std::vector<std::string>{});
    std::vector<std::string> notes;
    const gemmi::Structure st = read_structure(path, notes);
    const gemmi::Residue& trp = st.models.at(0).chains.at(1).residues.at(1);
    ASSERT_EQ(trp.name, "TRP");
    EXPECT_EQ(trp.atoms.size(), 16u);  // one residue, whatever the charges
    EXPECT_EQ(trp.segment, "");
    std::string elements;
    for (const gemmi::Atom& a : trp.atoms) elements += a.element.name();
    EXPECT_EQ(elements, "NHCCOCCCCNHCCCCC");
  }
}

TEST(StructureBeads, NotesOnManyResiduesAreOneLinePerKind) {
  test::TempDir dir;
  // ALA 1, `missing` arginines 2.. with only their N, GLY, then a ligand with N, CA and C.
  const auto notes_of = [&](int missing) {
    std::string text = backbone("ATOM", "ALA", 'A', 1, 0);
    for (int i = 0; i < missing; ++i)
      text += atom_line("ATOM", 90 + i, " N", "ARG", 'A', 2 + i, 2.6 + 3.8 * i, 0.5, 0, "N");
    text += backbone("ATOM", "GLY", 'A', 2 + missing, 3.8 * (1 + missing)) +
            backbone("ATOM", "LIG", 'A', 3 + missing, 300) + "END\n";
    return read_beads(dir.write("many.pdb", text), {}).notes;
  };
  const struct {
    int missing;
    const char* note;
  } cases[] = {
      {1, "residue A/ARG 2 has no alpha carbon: left out"},
      {2, "2 residues have no alpha carbon (left out): A/ARG 2 and A/ARG 3"},
      {3, "3 residues have no alpha carbon (left out): A/ARG 2, A/ARG 3 and A/ARG 4"},
      {4, "4 residues have no alpha carbon (left out): A/ARG 2, A/ARG 3, A/ARG 4 and 1 more"},
      {40, "40 residues have no alpha carbon (left out): A/ARG 2, A/ARG 3, A/ARG 4 and 37 more"},
  };
  for (const auto& c : cases) {
    const std::string ligand = "residue A/LIG " + std::to_string(3 + c.missing) +
                               " is not peptide-linked to its chain: left out as a ligand";
    EXPECT_EQ(notes_of(c.missing), (std::vector<std::string>{c.note, ligand}));
  }
}

TEST(StructureBeads, MissingChainNamesTheProteinChains) {
  BeadOptions b;
  b.chains = {"B"};
  const std::string segments = refusal(structure_file("charmm_segments.pdb"), b);
  EXPECT_NE(segments.find("has no protein chain 'B'; its protein chains are 'PROA', 'PROB'"),
            std::string::npos)
      << segments;
  const std::string one = refusal(structure_file("3mht_sah.pdb"), b);
  EXPECT_NE(one.find("has no protein chain 'B'; its protein chain is 'A'"), std::string::npos)
      << one;
}

TEST(StructureFiles, PqrAndAlphaCarbonOnlyFilesAreRead) {
  test::TempDir dir;
  // PQR as pdb2pqr writes it: charge and radius where PDB keeps occupancy and B factor.
  std::string pqr, spaced, alphas;
  const char* names[] = {"MET", "GLN", "ILE", "PHE"};
  for (int r = 0; r < 4; ++r) {
    char line[120];
    const double x = 3.8 * r;
    for (const auto& [atom, dx, element] :
         {std::tuple{"N", -1.2, "N"}, {"CA", 0.0, "C"}, {"C", 1.3, "C"}}) {
      std::snprintf(line, sizeof line, "ATOM  %5d  %-3s %3s A%4d    %8.3f%8.3f%8.3f %7.4f %6.4f\n",
                    3 * r + 1, atom, names[r], r + 1, x + dx, 0.0, 0.0, -0.3, 1.85);
      pqr += line;
      std::snprintf(line, sizeof line, "ATOM %d %s %s %d %.3f %.3f %.3f %.4f %.4f\n", 3 * r + 1,
                    atom, names[r], r + 1, x + dx, 0.0, 0.0, -0.3, 1.85);
      spaced += line;
    }
    alphas += atom_line("ATOM", r + 1, " CA", names[r], 'A', r + 1, x, 0, 0, "C");
  }
  const std::vector<std::string> expected = {"A/MET 1", "A/GLN 2", "A/ILE 3", "A/PHE 4"};
  for (const auto& [name, text] :
       {std::pair{"apbs.pqr", pqr + "TER\nEND\n"}, {"ca.pdb", alphas + "END\n"}}) {
    const BeadSelection sel = read_beads(dir.write(name, text), {});
    EXPECT_EQ(names_of(sel.beads), expected) << name;
    EXPECT_EQ(sel.notes, std::vector<std::string>{}) << name;
    EXPECT_DOUBLE_EQ(sel.beads.at(3).xyz[0], 11.4) << name;
  }
  // Fields apart, not in PDB's columns: refused in one line that says how PQR is read.
  const std::string path = dir.write("spaced.pqr", spaced);
  const std::string message = refusal(path);
  EXPECT_NE(message.find("'" + path + "'"), std::string::npos) << message;
  EXPECT_NE(message.find("line 1 ends at column"), std::string::npos) << message;
  EXPECT_NE(message.find("a PQR file is read only in PDB's columns"), std::string::npos)
      << message;
}

}  // namespace
}  // namespace surfdpa::prep
