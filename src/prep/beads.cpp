#include "prep/beads.hpp"

#include <gemmi/resinfo.hpp>

#include "prep/structure.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <set>
#include <string_view>

#include "common/limits.hpp"
#include "prep/error.hpp"
#include "prep/record_file.hpp"
#include "prep/text.hpp"

namespace surfdpa::prep {

namespace {

// Labels the protein file reads back safely: printable, and not a blank, a quote, a comma or
// a slash (those end or start a text in the free-format reader). Letters and digits first.
constexpr std::string_view label_pool =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"
    "!#$%&()*+-.:;<=>?@[\\]^_`{|}~";

// A residue name as one token the free-format reader takes whole: characters outside the
// label pool (blanks, quotes, commas, slashes) become '_', and a blank name is UNK.
std::string residue_token(const std::string& name) {
  std::string token;
  for (const char c : name) token += label_pool.find(c) != std::string_view::npos ? c : '_';
  return token.empty() ? "UNK" : token;
}

bool is_safe_label(const std::string& name) {
  return name.size() == 1 && label_pool.find(name[0]) != std::string_view::npos;
}

// One character per chain: its own name when that is one free safe character, else the first
// unused character of the pool.
std::vector<char> chain_labels(const std::vector<std::string>& names,
                               std::map<std::string, char>& relabelled) {
  if (names.size() > label_pool.size())
    throw PrepError("the structure has " + std::to_string(names.size()) +
                    " protein chains, more than the " + std::to_string(label_pool.size()) +
                    " one-character labels of the protein file; choose some with --chains");
  std::set<char> used;
  std::vector<char> labels(names.size(), 0);
  for (std::size_t i = 0; i < names.size(); ++i)
    if (is_safe_label(names[i]) && used.insert(names[i][0]).second) labels[i] = names[i][0];
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (labels[i] != 0) continue;
    const auto free =
        std::find_if(label_pool.begin(), label_pool.end(), [&](char c) { return !used.count(c); });
    labels[i] = *free;
    used.insert(*free);
    relabelled[names[i]] = *free;
  }
  return labels;
}

std::string trimmed(const std::string& text) {
  const auto b = text.find_first_not_of(' ');
  return b == std::string::npos ? "" : text.substr(b, text.find_last_not_of(' ') - b + 1);
}

std::string residue_label(const std::string& chain_name, const gemmi::Residue& res) {
  return printable(chain_name + "/" + res.name + " " + res.seqid.str());
}

// The alpha carbon of the first alternate location: the atom CA, or for a residue made of
// several (a chromophore with CA1, CA2, CA3) the middle one.
const gemmi::Atom* alpha_carbon(const gemmi::Residue& res) {
  std::vector<const gemmi::Atom*> numbered;
  for (const gemmi::Atom& atom : res.atoms) {
    if (atom.element != gemmi::El::C) continue;
    if (atom.name == "CA") return &atom;
    if (atom.name.size() == 3 && atom.name.rfind("CA", 0) == 0 && std::isdigit(atom.name[2]) &&
        std::none_of(numbered.begin(), numbered.end(),
                     [&](const gemmi::Atom* a) { return a->name == atom.name; }))
      numbered.push_back(&atom);
  }
  if (numbered.empty()) return nullptr;
  std::sort(numbered.begin(), numbered.end(),
            [](const gemmi::Atom* a, const gemmi::Atom* b) { return a->name < b->name; });
  return numbered[(numbered.size() - 1) / 2];
}

// A peptide bond from a to b: a carbon of a (C, or C3 of a chromophore) within bonding
// distance of a nitrogen of b.
bool peptide_linked(const gemmi::Residue& a, const gemmi::Residue& b) {
  for (const gemmi::Atom& c : a.atoms) {
    if (c.element != gemmi::El::C || c.name[0] != 'C') continue;
    for (const gemmi::Atom& n : b.atoms)
      if (n.element == gemmi::El::N && c.pos.dist_sq(n.pos) < 1.341 * 1.5 * (1.341 * 1.5))
        return true;
  }
  return false;
}

bool in_any(const std::vector<ResidueRange>& ranges, const std::string& chain, int number) {
  return std::any_of(ranges.begin(), ranges.end(),
                     [&](const ResidueRange& r) { return r.holds(chain, number); });
}

// Whether the options keep residue `number` of the chain named `chain`: --chains, --only and
// --exclude.
bool chosen(const BeadOptions& options, const std::string& chain, int number) {
  return (options.chains.empty() ||
          std::find(options.chains.begin(), options.chains.end(), chain) != options.chains.end()) &&
         (options.only.empty() || in_any(options.only, chain, number)) &&
         !in_any(options.exclude, chain, number);
}

bool is_amino_acid(const gemmi::Residue& res) {
  return gemmi::find_tabulated_residue(res.name).is_amino_acid();
}

// A chain's name in notes.
std::string chain_called(const std::string& name) {
  return "chain " + (name.empty() ? "without a name" : printable(name));
}

// A chain as its name gathers it: the parts a file splits it into (ligands after a TER record,
// another chain's records in between) are one chain.
struct NamedChain {
  std::string name;
  std::vector<const gemmi::Residue*> residues;
};

std::vector<NamedChain> chains_by_name(const gemmi::Model& model) {
  std::vector<NamedChain> chains;
  std::map<std::string, std::size_t> at;
  for (const gemmi::Chain& chain : model.chains)
    for (const gemmi::Residue& res : chain.residues) {
      const std::string name = chain_name_of(chain, res);
      const auto [place, added] = at.emplace(name, chains.size());
      if (added) chains.push_back({name, {}});
      chains[place->second].residues.push_back(&res);
    }
  return chains;
}

// The chain's free amino acid, or null: its only amino acid, peptide-linked (a C atom within
// 2.0 A of an N atom, either way, as peptide_linked) to no other residue of the chain. Such a
// residue (the substrate L-aspartate of 2NWL, written as ATOM records in a chain of its own) is
// a ligand, not a protein of one residue; a chain of two or more amino acids stays a protein.
const gemmi::Residue* free_amino_acid(const NamedChain& chain) {
  const gemmi::Residue* alone = nullptr;
  for (const gemmi::Residue* res : chain.residues)
    if (is_amino_acid(*res)) {
      if (alone) return nullptr;
      alone = res;
    }
  if (!alone) return nullptr;
  for (const gemmi::Residue* res : chain.residues)
    if (res != alone && (peptide_linked(*alone, *res) || peptide_linked(*res, *alone)))
      return nullptr;
  return alone;
}

using FreeAminoAcids = std::set<const gemmi::Residue*>;

FreeAminoAcids free_amino_acids(const std::vector<NamedChain>& chains) {
  FreeAminoAcids free;
  for (const NamedChain& chain : chains)
    if (const gemmi::Residue* res = free_amino_acid(chain)) free.insert(res);
  return free;
}

// Notes about residues, one line per kind however many residues it names: the kinds in the
// order they first apply, each with its count and its first residues in file order.
class ResidueNotes {
 public:
  struct Kind {
    std::string one;   // what is said of one residue: "has no alpha carbon: left out"
    std::string many;  // of several, before their list: "have no alpha carbon (left out)"
  };

  void add(const Kind& kind, const std::string& residue) {
    auto group = std::find_if(groups_.begin(), groups_.end(),
                              [&](const Group& g) { return g.kind.one == kind.one; });
    if (group == groups_.end()) group = groups_.insert(groups_.end(), Group{kind, {}, 0});
    if (group->named.size() < named) group->named.push_back(residue);
    ++group->count;
  }

  void write_to(std::vector<std::string>& notes) const {
    for (const Group& g : groups_) {
      if (g.count == 1) {
        notes.push_back("residue " + g.named[0] + " " + g.kind.one);
        continue;
      }
      notes.push_back(std::to_string(g.count) + " residues " + g.kind.many + ": " +
                      listed(g.named, g.count));
    }
  }

  static constexpr std::size_t named = 3;  // residues named per kind

  // "A/ARG 2, A/ARG 3, A/ARG 4 and 9 more": the first `named` of `count` residues.
  static std::string listed(const std::vector<std::string>& first, std::size_t count) {
    std::string list;
    for (std::size_t i = 0; i < first.size(); ++i)
      list += (i == 0                                           ? ""
               : i + 1 == first.size() && count == first.size() ? " and "
                                                                : ", ") +
              first[i];
    if (count > first.size()) list += " and " + std::to_string(count - first.size()) + " more";
    return list;
  }

 private:
  struct Group {
    Kind kind;
    std::vector<std::string> named;
    std::size_t count;
  };
  std::vector<Group> groups_;
};

// The residues of one chain of the model that become beads. A residue is a bead when it is
// part of the chain's polymer (gemmi's entity type: TER records, entities, or the chain's first
// run of amino acids) and an amino acid: a tabulated one, or a modified one that is
// peptide-linked to a neighbour, so that a ligand (a free amino acid too) is never a bead
// whatever its atom names. Polymer residues left out are named in `notes`.
void select_chain(gemmi::Chain& chain, const BeadOptions& options, const FreeAminoAcids& free,
                  std::vector<SelectedResidue>& selected, ResidueNotes& residue_notes,
                  std::vector<std::string>& notes) {
  std::vector<gemmi::Residue*> polymer;
  for (gemmi::Residue& res : chain.residues) {
    // A residue with alternative identities (microheterogeneity) keeps its first one.
    if (!polymer.empty() && polymer.back()->seqid == res.seqid &&
        polymer.back()->segment == res.segment)
      continue;
    if (res.entity_type == gemmi::EntityType::Polymer && !free.count(&res)) polymer.push_back(&res);
  }
  std::size_t nucleic = 0;
  for (std::size_t i = 0; i < polymer.size(); ++i) {
    gemmi::Residue& res = *polymer[i];
    const std::string name = chain_name_of(chain, res);
    if (!chosen(options, name, *res.seqid.num)) continue;
    const gemmi::ResidueInfo info = gemmi::find_tabulated_residue(res.name);
    if (info.found() && !info.is_amino_acid()) {
      nucleic += info.is_nucleic_acid() ? 1 : 0;
      continue;
    }
    const bool linked = (i > 0 && peptide_linked(*polymer[i - 1], res)) ||
                        (i + 1 < polymer.size() && peptide_linked(res, *polymer[i + 1]));
    const gemmi::Atom* ca = alpha_carbon(res);
    if (!info.found() && !linked) {
      if (ca)  // looks like an amino acid: say why it is no bead
        residue_notes.add({"is not peptide-linked to its chain: left out as a ligand",
                           "are not peptide-linked to their chain (left out as ligands)"},
                          residue_label(name, res));
      continue;
    }
    if (!ca) {
      residue_notes.add({"has no alpha carbon: left out", "have no alpha carbon (left out)"},
                        residue_label(name, res));
      continue;
    }
    if (ca->name != "CA")
      residue_notes.add(
          {"has its bead at " + printable(ca->name), "have their bead at " + printable(ca->name)},
          residue_label(name, res));
    selected.push_back({&chain, &res, ca, name});
  }
  if (nucleic > 0)
    notes.push_back(chain_called(chain.name) + ": " + std::to_string(nucleic) +
                    " nucleic-acid residues left out (the network holds proteins only)");
}

// Why a chain that holds amino acids the options keep gives no bead, or "" when it gives one:
// its amino acid is free, its amino acids have no alpha carbon, or they are not part of a
// polymer (ligands of a nucleic-acid chain, HETATM records of a chain without TER).
std::string why_no_bead(const NamedChain& chain, const BeadOptions& options,
                        const FreeAminoAcids& free, const std::set<std::string>& with_beads) {
  if (with_beads.count(chain.name)) return "";
  std::vector<const gemmi::Residue*> kept;
  for (const gemmi::Residue* res : chain.residues)
    if (is_amino_acid(*res) && chosen(options, chain.name, *res->seqid.num)) kept.push_back(res);
  if (kept.empty()) return "";
  std::vector<std::string> first;
  for (std::size_t i = 0; i < kept.size() && i < ResidueNotes::named; ++i)
    first.push_back(printable(kept[i]->name + " " + kept[i]->seqid.str()));
  const std::string list = " (" + ResidueNotes::listed(first, kept.size()) + ")";
  if (free.count(kept[0])) return "one amino acid linked to no other, read as a ligand" + list;
  const bool one = kept.size() == 1;
  const std::string many = std::to_string(kept.size());
  if (std::any_of(kept.begin(), kept.end(), [](const gemmi::Residue* r) {
        return r->entity_type == gemmi::EntityType::Polymer;
      }))
    return "left out, " +
           (one ? "its amino acid has no" : "none of its " + many + " amino acids has an") +
           " alpha carbon" + list;
  return "left out, " + (one ? "its amino acid is" : "its " + many + " amino acids are") +
         " not part of a polymer, read as " + (one ? "a ligand" : "ligands") + list;
}

// ", its protein chains: A, C" (the chains that have beads when none is chosen), or that it
// has none.
std::string protein_chains_of(gemmi::Model& model, const FreeAminoAcids& free) {
  std::vector<SelectedResidue> all;
  ResidueNotes unused_notes;
  std::vector<std::string> unused;
  for (gemmi::Chain& chain : model.chains) select_chain(chain, {}, free, all, unused_notes, unused);
  std::vector<std::string> names;
  for (const SelectedResidue& s : all)
    if (std::find(names.begin(), names.end(), s.chain_name) == names.end())
      names.push_back(s.chain_name);
  if (names.empty()) return "; it has no protein chain";
  std::string list;
  for (const std::string& name : names)
    list += (list.empty() ? "'" : ", '") + printable(name) + "'";
  return names.size() == 1 ? "; its protein chain is " + list : "; its protein chains are " + list;
}

std::vector<SelectedResidue> select_residues(gemmi::Structure& st, const std::string& path,
                                             const BeadOptions& options, BeadSelection& selection) {
  if (st.models.empty()) throw PrepError("'" + path + "' holds no atoms");
  if (options.model < 1 || options.model > static_cast<int>(st.models.size()))
    throw PrepError("'" + path + "' has " + std::to_string(st.models.size()) +
                    " model(s), no model " + std::to_string(options.model));
  gemmi::Model& model = st.models[static_cast<std::size_t>(options.model - 1)];
  const std::vector<NamedChain> chains = chains_by_name(model);
  const FreeAminoAcids free = free_amino_acids(chains);
  std::vector<SelectedResidue> selected;
  ResidueNotes residue_notes;
  for (gemmi::Chain& chain : model.chains)
    select_chain(chain, options, free, selected, residue_notes, selection.notes);
  for (const std::string& wanted : options.chains)
    if (std::none_of(selected.begin(), selected.end(),
                     [&](const SelectedResidue& s) { return s.chain_name == wanted; }))
      throw PrepError("'" + path + "' has no protein chain '" + printable(wanted) + "'" +
                      protein_chains_of(model, free));
  std::set<std::string> with_beads;
  for (const SelectedResidue& s : selected) with_beads.insert(s.chain_name);
  for (const NamedChain& chain : chains) {
    const std::string why = why_no_bead(chain, options, free, with_beads);
    if (!why.empty()) selection.notes.push_back(chain_called(chain.name) + ": " + why);
  }
  residue_notes.write_to(selection.notes);
  if (selected.empty()) throw PrepError("'" + path + "' has no C-alpha atom of an amino acid");
  // Labels for the chains that have beads; parts of one chain (a PDB chain whose ligands
  // follow a TER record) share its name and so its label.
  std::vector<std::string> names;
  for (const SelectedResidue& s : selected)
    if (std::find(names.begin(), names.end(), s.chain_name) == names.end())
      names.push_back(s.chain_name);
  const std::vector<char> labels = chain_labels(names, selection.relabelled);
  for (const auto& [name, label] : selection.relabelled)
    selection.notes.push_back("chain '" + name + "' is labelled '" + std::string(1, label) + "'");
  for (const SelectedResidue& s : selected) {
    const auto at = std::find(names.begin(), names.end(), s.chain_name) - names.begin();
    selection.beads.push_back({{s.ca->pos.x, s.ca->pos.y, s.ca->pos.z},
                               s.residue->name,
                               labels[static_cast<std::size_t>(at)],
                               residue_label(s.chain_name, *s.residue),
                               {s.chain_name, *s.residue->seqid.num,
                                s.residue->seqid.icode == '\0' ? ' ' : s.residue->seqid.icode}});
  }
  return selected;
}

double rounded(double x) { return std::round(x * 1000) / 1000; }

}  // namespace

std::string chain_name_of(const gemmi::Chain& chain, const gemmi::Residue& res) {
  const std::string name = trimmed(chain.name);
  return name.empty() ? trimmed(res.segment) : name;
}

std::string_view protein_file_labels() { return label_pool; }

bool ResidueRange::holds(const std::string& chain_name, int number) const {
  return chain_name == chain && (!first || number >= *first) && (!last || number <= *last);
}

std::vector<ResidueRange> parse_ranges(const std::string& text) {
  std::vector<ResidueRange> ranges;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(',', start);
    if (end == std::string::npos) end = text.size();
    const std::string item = text.substr(start, end - start);
    const auto bad = [&] {
      return PrepError("residue range '" + item +
                       "': expected CHAIN, CHAIN:N, CHAIN:FROM-TO, CHAIN:FROM- or CHAIN:-TO");
    };
    const std::size_t colon = item.find(':');
    ResidueRange r{item.substr(0, colon), std::nullopt, std::nullopt};
    if (r.chain.empty()) throw bad();
    if (colon != std::string::npos) {
      const std::string span = item.substr(colon + 1);
      const std::size_t dash = span.find('-');
      const auto number = [&](const std::string& digits) -> std::optional<int> {
        if (digits.empty()) return std::nullopt;
        if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 9)
          throw bad();
        return std::stoi(digits);
      };
      r.first = number(span.substr(0, dash));
      r.last = dash == std::string::npos ? r.first : number(span.substr(dash + 1));
      if (!r.first && !r.last) throw bad();
    }
    ranges.push_back(r);
    start = end + 1;
  }
  return ranges;
}

StructureBeads read_structure_beads(const std::string& path, const BeadOptions& options) {
  StructureBeads out;
  out.st = read_structure(path, out.selection.notes);
  out.residues = select_residues(out.st, path, options, out.selection);
  return out;
}

std::vector<std::array<double, 3>> protein_atoms(const StructureBeads& structure) {
  std::vector<std::array<double, 3>> atoms;
  for (const SelectedResidue& s : structure.residues)
    for (const gemmi::Atom& a : s.residue->atoms)
      if (!a.is_hydrogen()) atoms.push_back({a.pos.x, a.pos.y, a.pos.z});
  return atoms;
}

bool has_side_chains(const StructureBeads& structure) {
  // A residue with a side chain has at least five heavy atoms (glycine four: N, CA, C, O);
  // a C-alpha trace has one per residue.
  return protein_atoms(structure).size() >= 3 * structure.residues.size();
}

BeadSelection read_beads(const std::string& path, const BeadOptions& options) {
  return read_structure_beads(path, options).selection;
}

void check_coordinates(const std::array<double, 3>& xyz, const std::string& where) {
  for (int d = 0; d < 3; ++d)
    if (!(std::fabs(xyz[d]) <= max_coordinate))
      throw PrepError(where + ": coordinate " + "xyz"[d] + " is " + formatted(xyz[d], "%g") +
                      "; coordinates must be numbers from -" + formatted(max_coordinate, "%.3f") +
                      " to " + formatted(max_coordinate, "%.3f") + " A");
}

std::string cacrd_text(const std::vector<Bead>& beads) {
  for (const Bead& b : beads) check_coordinates(b.xyz, b.residue);
  // Pairs closer than the scan accepts are found by sweeping along x.
  std::vector<std::size_t> order(beads.size());
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(),
            [&](auto a, auto b) { return rounded(beads[a].xyz[0]) < rounded(beads[b].xyz[0]); });
  const double limit = limits::min_bead_distance;
  for (std::size_t i = 0; i < order.size(); ++i)
    for (std::size_t j = i + 1; j < order.size(); ++j) {
      const Bead& a = beads[order[i]];
      const Bead& b = beads[order[j]];
      if (rounded(b.xyz[0]) - rounded(a.xyz[0]) >= limit) break;
      double r2 = 0;
      for (int k = 0; k < 3; ++k) r2 += std::pow(rounded(b.xyz[k]) - rounded(a.xyz[k]), 2);
      if (std::sqrt(r2) < limit)
        throw PrepError("C-alpha atoms of " + a.residue + " and " + b.residue +
                        " are closer than " + angstroms(limit));
    }
  std::string text;
  for (const Bead& b : beads)
    text += formatted(b.xyz[0], "%.3f") + " " + formatted(b.xyz[1], "%.3f") + " " +
            formatted(b.xyz[2], "%.3f") + " " + residue_token(b.resname) + " " + b.chain + "\n";
  return text;
}

void name_residues(std::vector<Bead>& network, const std::vector<Bead>& from_structure) {
  if (network.size() != from_structure.size())
    throw PrepError("the structure gives " + std::to_string(from_structure.size()) +
                    " beads, the protein file holds " + std::to_string(network.size()));
  for (std::size_t b = 0; b < network.size(); ++b) {
    bool same = network[b].chain == from_structure[b].chain;
    for (int d = 0; d < 3; ++d)
      same = same && std::fabs(network[b].xyz[d] - from_structure[b].xyz[d]) <= same_coordinate;
    if (!same)
      throw PrepError("bead " + std::to_string(b + 1) + " of the protein file is not " +
                      from_structure[b].residue + " of the structure");
    network[b].residue = from_structure[b].residue;
    network[b].id = from_structure[b].id;
  }
}

std::vector<Bead> read_cacrd(const std::string& path) {
  RecordFile file(path, "protein file");
  std::vector<Bead> beads;
  for (;;) {
    Bead b{};
    std::string label;
    const Field fields[] = {{"x", &b.xyz[0]},
                            {"y", &b.xyz[1]},
                            {"z", &b.xyz[2]},
                            {"residue name", TextField{&b.resname, 3}},
                            {"chain label", TextField{&label, 1}}};
    if (!file.next(fields)) {
      if (beads.empty()) throw PrepError("the " + file.name() + " holds no beads");
      return beads;
    }
    b.chain = label[0];
    b.residue = file.where();
    check_coordinates(b.xyz, b.residue);
    beads.push_back(b);
  }
}

}  // namespace surfdpa::prep
