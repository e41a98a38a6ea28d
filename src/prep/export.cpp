/*
 * Checks a scan's score file against the probe points it scored, then writes the scores out: probe
 * points as PDB or mmCIF atoms, and each bead's best nearby score as the B-factor of its residue's
 * atoms in the chosen model. read_scores yields the ProbeScore list that every other function
 * reads; residue_scores reduces it to one value per bead, which the scored-structure writers map
 * back onto residues. The PDB writers return a PdbText that holds either the text or a reason why
 * PDB's fixed columns cannot hold the data, and no text is built past the first misfit. Sites get
 * the names of nearby ligands, and provenance becomes REMARK lines or a '#' comment line.
 */
#include "prep/export.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>

#include "common/limits.hpp"
#include "prep/cif_writer.hpp"
#include "prep/error.hpp"
#include "prep/sites.hpp"
#include "prep/record_file.hpp"
#include "prep/structure.hpp"
#include "prep/text.hpp"

namespace surfdpa::prep {

namespace {

// A one-character field (alternate location, insertion code) of a CIF row.
std::string cif_char(char c, const char* none) {
  // An unset or blank character becomes the given placeholder ("?" or "."); any other goes through
  // cif_value.
  return c == '\0' || c == ' ' ? none : cif_value(std::string(1, c));
}

// A one-character field of a PDB record: blank when unset, control characters made '_'.
char pdb_char(char c) { return c == '\0' ? ' ' : is_control(c) ? '_' : c; }

// PDB's coordinate columns (8.3) hold -999.999 to 9999.999.
bool fits_pdb(const double xyz[3]) {
  // The negated comparison also refuses NaN, since every comparison with NaN is false.
  for (int d = 0; d < 3; ++d)
    if (!(xyz[d] >= -999.999 && xyz[d] <= 9999.999)) return false;
  return true;
}

}  // namespace

// Refuses the whole file on the first bad record; returns scores in probe order, the i-th matching
// the i-th probe point.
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
    if (!std::isfinite(s.score))
      throw PrepError(file.where() + ": the score is " + formatted(s.score, "%g") +
                      ", not a number a scan writes");
    // Serial numbers must run 1, 2, 3 … with no gap or repeat.
    if (serial != static_cast<std::int32_t>(scores.size()) + 1)
      throw PrepError(file.where() + ": serial number " + std::to_string(serial) + " out of order");
    // Checked before probes[scores.size()] is read, which keeps that index in range.
    if (scores.size() >= probes.size())
      throw PrepError(file.where() + ": more scores than the " + std::to_string(probes.size()) +
                      " probe points");
    for (std::size_t d = 0; d < 3; ++d)
      if (std::fabs(s.xyz[d] - probes[scores.size()][d]) > same_coordinate)
        throw PrepError(file.where() + ": coordinates differ from probe point " +
                        std::to_string(serial));
    scores.push_back(s);
  }
  // A file that ends early, with fewer scores than probe points, is refused here.
  if (scores.size() != probes.size())
    throw PrepError("score file '" + scores_path + "' has " + std::to_string(scores.size()) +
                    " lines for " + std::to_string(probes.size()) + " probe points");
  return scores;
}

// The first number that hybrid-36 cannot write in `width` columns: 10^width decimal values, then
// 26 upper-case and 26 lower-case blocks of 36^(width-1). For width 4: 10000 + 52 × 46656 =
// 2,436,112; for width 5: 100000 + 52 × 1,679,616 = 87,440,032.
long hybrid36_limit(int width) {
  long decimal = 1, block = 1;
  for (int i = 0; i < width; ++i) decimal *= 10;
  for (int i = 1; i < width; ++i) block *= 36;
  return decimal + 2 * 26 * block;
}

std::string hybrid36(long value, int width) {
  long decimal_limit = 1;
  for (int i = 0; i < width; ++i) decimal_limit *= 10;
  // Negative numbers also take this path, so -999 prints in four columns as " -99" does not;
  // snprintf gives "-999".
  if (value < decimal_limit) {
    char text[32];
    std::snprintf(text, sizeof text, "%*ld", width, value);
    return text;
  }
  // Past the decimal range: A000..ZZZZ (upper-case base 36 from 10 * 36^(width-1)), then
  // a000..zzzz, as PDB readers of hybrid-36 expect.
  long block = 1;
  for (int i = 1; i < width; ++i) block *= 36;
  value -= decimal_limit;
  const char* digits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  bool lower = false;
  // The upper-case block holds 26 × block values; beyond it counting restarts in lower case.
  if (value >= 26 * block) {
    value -= 26 * block;
    lower = true;
  }
  if (value >= 26 * block)
    throw PrepError("number " + std::to_string(value) + " too large for PDB");
  // Offsetting by 10 × block makes the leading digit at least 'A'. Width 4, value 10000: 0 +
  // 466560 = 10 × 36^3, written "A000"; 10001 gives "A001".
  value += 10 * block;
  std::string text(static_cast<std::size_t>(width), '0');
  for (int i = width - 1; i >= 0; --i, value /= 36) {
    char c = digits[value % 36];
    // Digits 0–9 stay; only letters are lowered, so the lower block starts at "a000".
    if (lower && c >= 'A') c = static_cast<char>(c - 'A' + 'a');
    text[static_cast<std::size_t>(i)] = c;
  }
  return text;
}

// Each probe point becomes one HETATM line, residue PRB in chain P, its index serving as atom
// serial (5 columns) and residue number (4 columns).
PdbText probes_pdb(const std::vector<ProbeScore>& scores) {
  std::string text;
  char line[120];
  for (std::size_t i = 0; i < scores.size(); ++i) {
    const ProbeScore& s = scores[i];
    if (!fits_pdb(s.xyz.data()))
      return {{}, "probe point " + std::to_string(i + 1) + " lies beyond PDB's coordinate columns"};
    // An exact match with the unscorable marker: such points get occupancy 0 and B-factor 0.
    const bool marked = s.score == limits::unscorable_score;
    // Clamped to what the %6.2f B-factor column holds.
    const double b = marked ? 0.0 : std::clamp(s.score, -999.99, 9999.99);
    const auto serial = static_cast<long>(i + 1);
    // The 4-column residue number runs out before the 5-column serial, so this one check covers
    // both: 2,436,112 points and beyond are refused.
    if (serial >= hybrid36_limit(4))
      return {{}, "more probe points than PDB's residue numbers can count"};
    std::snprintf(line, sizeof line,
                  "HETATM%5s  C   PRB P%4s    %8.3f%8.3f%8.3f%6.2f%6.2f           C\n",
                  hybrid36(serial, 5).c_str(), hybrid36(serial, 4).c_str(), s.xyz[0], s.xyz[1],
                  s.xyz[2], marked ? 0.0 : 1.0, b);
    text += line;
  }
  return {text + "END\n", {}};
}

// The same rows as probes_pdb in mmCIF, 18 values per atom; with no column widths to fit, nothing
// is refused and scores keep six decimals.
std::string probes_cif(const std::vector<ProbeScore>& scores, const std::string& name) {
  std::vector<std::string> values;
  for (std::size_t i = 0; i < scores.size(); ++i) {
    const ProbeScore& s = scores[i];
    const bool marked = s.score == limits::unscorable_score;
    const std::string serial = std::to_string(i + 1);
    values.insert(values.end(), {"HETATM", serial, "C", "C", ".", "PRB", "P", "1", ".", "?",
                                 formatted(s.xyz[0], "%.3f"), formatted(s.xyz[1], "%.3f"),
                                 formatted(s.xyz[2], "%.3f"), formatted(marked ? 0.0 : 1.0, "%.2f"),
                                 formatted(marked ? 0.0 : s.score, "%.6f"), serial, "P", "1"});
  }
  return atom_table_cif(safe_token(name) + "_probes", std::move(values));
}

std::vector<double> residue_scores(const std::vector<Bead>& beads,
                                   const std::vector<ProbeScore>& scores, double radius) {
  std::vector<Point> points;
  for (const ProbeScore& s : scores) points.push_back(s.xyz);
  std::vector<double> per_bead(beads.size(), NAN);
  // With no probe points every bead stays NaN and no cell list is built.
  if (points.empty()) return per_bead;
  // Each bead keeps the largest score among the scored probes within `radius`; probes at 2.5 and
  // -1.0 both in reach give 2.5.
  const CellList cells(points, radius);
  for (std::size_t b = 0; b < beads.size(); ++b)
    cells.near(beads[b].xyz, radius, [&](std::size_t p, double) {
      // Unscorable points are skipped, so the marker can never become a residue's score.
      if (scores[p].score == limits::unscorable_score) return;
      per_bead[b] =
          std::isnan(per_bead[b]) ? scores[p].score : std::max(per_bead[b], scores[p].score);
    });
  return per_bead;
}

namespace {

// The B-factor of a residue's atoms: its score, 0 where no probe is near.
double b_factor(double score) { return std::isnan(score) ? 0.0 : score; }

// The residue score of every residue of the chosen model (NaN where it is no bead or no probe
// is near), keyed by the residue.
std::map<const gemmi::Residue*, double> scores_by_residue(const StructureBeads& structure,
                                                          const std::vector<double>& per_bead) {
  // Residues and per-bead scores are paired by index, so both lists must have one entry per bead.
  if (structure.residues.size() != per_bead.size())
    throw PrepError("the structure has " + std::to_string(structure.residues.size()) +
                    " beads, the scores are for " + std::to_string(per_bead.size()));
  // Keyed by the residue's address: the writers look up &res while walking structure.st, so the
  // residues must be that model's own.
  std::map<const gemmi::Residue*, double> score;
  for (std::size_t i = 0; i < structure.residues.size(); ++i)
    score[structure.residues[i].residue] = per_bead[i];
  return score;
}

// The PDB chain ID of every chain of the model: the protein file's label for chains with beads,
// an unused label for the others; empty when the labels run out.
std::map<std::string, char> pdb_chain_ids(const StructureBeads& structure,
                                          const gemmi::Model& model) {
  std::map<std::string, char> ids;
  std::set<char> used;
  for (std::size_t i = 0; i < structure.residues.size(); ++i) {
    // Chains with beads keep the protein file's label, so the PDB export and the protein file name
    // chains alike.
    ids[structure.residues[i].chain_name] = structure.selection.beads[i].chain;
    used.insert(structure.selection.beads[i].chain);
  }
  std::size_t next = 0;
  const std::string_view pool = protein_file_labels();
  for (const gemmi::Chain& chain : model.chains)
    for (const gemmi::Residue& res : chain.residues) {
      // Every residue's chain name gets an entry, because the writer later looks each one up with
      // ids.at.
      const std::string name = chain_name_of(chain, res);
      if (ids.count(name)) continue;
      while (next < pool.size() && used.count(pool[next])) ++next;
      // An empty map signals that the labels ran out; the caller refuses the PDB export.
      if (next == pool.size()) return {};
      ids[name] = pool[next];
      used.insert(pool[next]);
    }
  return ids;
}

// Why the model cannot be written in PDB's columns, or nothing when it can.
std::string pdb_misfit(const gemmi::Model& model) {
  long atoms = 0;
  for (const gemmi::Chain& chain : model.chains)
    for (const gemmi::Residue& res : chain.residues) {
      const std::string where = "residue " + res.name + " " + res.seqid.str();
      if (res.name.size() > 3) return where + " has a name longer than PDB's 3 columns";
      // A residue with no number, one below -999 (four columns with the sign), or one that
      // hybrid-36 cannot write is refused.
      if (!res.seqid.num || *res.seqid.num < -999 || *res.seqid.num >= hybrid36_limit(4))
        return where + " has a number beyond PDB's 4 columns";
      for (const gemmi::Atom& atom : res.atoms) {
        const double xyz[3] = {atom.pos.x, atom.pos.y, atom.pos.z};
        if (atom.name.size() > 4) return where + ": atom " + atom.name + " has a long name";
        if (!fits_pdb(xyz)) return where + ": atom " + atom.name + " lies beyond PDB's columns";
        // Written in the negated form so that a NaN occupancy is refused too.
        if (!(atom.occ >= 0 && atom.occ <= 999.99))
          return where + ": atom " + atom.name + " has an occupancy beyond PDB's columns";
        // Counts atoms across the whole model; 87,440,032 atoms exceed the 5-column hybrid-36
        // serials.
        if (++atoms >= hybrid36_limit(5)) return "more atoms than PDB's serial numbers can count";
      }
    }
  return {};
}

}  // namespace

PdbText scored_structure_pdb(const StructureBeads& structure, const BeadOptions& options,
                             const std::vector<double>& per_bead) {
  // options.model counts from 1.
  const gemmi::Model& model = structure.st.models[static_cast<std::size_t>(options.model - 1)];
  const auto score = scores_by_residue(structure, per_bead);
  const std::map<std::string, char> ids = pdb_chain_ids(structure, model);
  // Every check runs before any line is written, so a refused model yields only the reason.
  if (ids.empty()) return {{}, "more chains than PDB chain IDs"};
  if (const std::string misfit = pdb_misfit(model); !misfit.empty()) return {{}, misfit};
  std::string text;
  char line[120];
  long serial = 0;
  for (const gemmi::Chain& chain : model.chains)
    for (const gemmi::Residue& res : chain.residues) {
      const auto found = score.find(&res);
      // Residues outside the selection, and beads with no probe near, get B-factor 0.
      const double b = found == score.end() ? 0.0 : b_factor(found->second);
      for (const gemmi::Atom& atom : res.atoms) {
        // Atom names of one-letter elements start in column 14.
        const std::string element = atom.element.uname();
        // Under 4 characters with a one-letter element, a space goes in front: carbon CA is
        // written " CA"; a two-letter element such as FE starts in column 13.
        const std::string name = (atom.name.size() < 4 && element.size() == 1)
                                     ? " " + printable(atom.name)
                                     : printable(atom.name);
        std::snprintf(line, sizeof line,
                      "%-6s%5s %-4.4s%c%3.3s %c%4s%c   %8.3f%8.3f%8.3f%6.2f%6.2f          %2s\n",
                      res.het_flag == 'H' ? "HETATM" : "ATOM", hybrid36(++serial, 5).c_str(),
                      name.c_str(), pdb_char(atom.altloc), printable(res.name).c_str(),
                      ids.at(chain_name_of(chain, res)), hybrid36(*res.seqid.num, 4).c_str(),
                      pdb_char(res.seqid.icode), atom.pos.x, atom.pos.y, atom.pos.z, atom.occ,
                      std::clamp(b, -999.99, 9999.99), element.c_str());
        text += line;
      }
    }
  return {text + "END\n", {}};
}

// mmCIF twin of scored_structure_pdb with the same B-factors; it keeps the structure's own chain
// names, using the subchain as label_asym_id when set, else the chain name.
std::string scored_structure_cif(const StructureBeads& structure, const BeadOptions& options,
                                 const std::vector<double>& per_bead, const std::string& name) {
  const gemmi::Model& model = structure.st.models[static_cast<std::size_t>(options.model - 1)];
  const auto score = scores_by_residue(structure, per_bead);
  std::vector<std::string> values;
  std::size_t serial = 0;
  for (const gemmi::Chain& chain : model.chains)
    for (const gemmi::Residue& res : chain.residues) {
      const auto found = score.find(&res);
      const std::string b = formatted(found == score.end() ? 0.0 : b_factor(found->second), "%.2f");
      const std::string group = res.het_flag == 'H' ? "HETATM" : "ATOM";
      const std::string comp = cif_value(res.name);
      const std::string asym = cif_value(res.subchain.empty() ? chain.name : res.subchain);
      const std::string seq = res.label_seq ? std::to_string(*res.label_seq) : ".";
      const std::string icode = cif_char(res.seqid.icode, "?");
      const std::string auth_seq = std::to_string(*res.seqid.num);
      const std::string auth_asym = cif_value(chain_name_of(chain, res));
      for (const gemmi::Atom& atom : res.atoms)
        values.insert(values.end(), {group, std::to_string(++serial), atom.element.uname(),
                                     cif_value(atom.name), cif_char(atom.altloc, "."), comp, asym,
                                     "1", seq, icode, formatted(atom.pos.x, "%.3f"),
                                     formatted(atom.pos.y, "%.3f"), formatted(atom.pos.z, "%.3f"),
                                     formatted(atom.occ, "%.2f"), b, auth_seq, auth_asym, "1"});
    }
  return atom_table_cif(safe_token(name) + "_residues", std::move(values));
}

// Each non-polymer, non-water residue is named "RES chain/number" and added to every site with any
// of its heavy atoms within ligand_reach of any of that site's probe points; one ligand can join
// several sites.
void name_site_ligands(std::vector<Site>& sites, const std::vector<ProbeScore>& scores,
                       const StructureBeads& structure, const BeadOptions& options) {
  const gemmi::Model& model = structure.st.models[static_cast<std::size_t>(options.model - 1)];
  for (const gemmi::Chain& chain : model.chains)
    for (const gemmi::Residue& res : chain.residues) {
      if (res.entity_type == gemmi::EntityType::Polymer || res.is_water()) continue;
      const std::string name =
          printable(res.name) + " " + printable(chain_name_of(chain, res)) + "/" + res.seqid.str();
      for (Site& site : sites)
        if (std::any_of(res.atoms.begin(), res.atoms.end(), [&](const gemmi::Atom& a) {
              return !a.is_hydrogen() &&
                     std::any_of(site.points.begin(), site.points.end(), [&](std::size_t p) {
                       return distance(scores[p].xyz, {a.pos.x, a.pos.y, a.pos.z}) <= ligand_reach;
                     });
            }))
          site.ligands.push_back(name);
    }
}

// Cuts the provenance into pieces of 69 characters, so that "REMARK 999 " (11) plus a piece fills
// at most 80 columns: 150 characters give lines of 69, 69 and 12; an empty text gives none.
std::string pdb_remarks(const std::string& provenance) {
  constexpr std::size_t width = 80 - 11;
  std::string text;
  for (std::size_t at = 0; at < provenance.size(); at += width)
    text += "REMARK 999 " + provenance.substr(at, width) + "\n";
  return text;
}

// One '#' line, however long the provenance.
std::string table_comment(const std::string& provenance) { return "# " + provenance + "\n"; }

}  // namespace surfdpa::prep
