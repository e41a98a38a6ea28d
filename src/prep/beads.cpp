#include "prep/beads.hpp"

#include <gemmi/gz.hpp>
#include <gemmi/mmread.hpp>
#include <gemmi/resinfo.hpp>

#include "prep/structure.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <set>

#include "common/limits.hpp"
#include "prep/error.hpp"
#include "prep/record_file.hpp"

namespace surfdpa::prep {

namespace {

// An amino acid: tabulated as one, or (unknown modified residue) carrying N, CA and C.
bool is_amino_acid(const gemmi::Residue& res) {
  const gemmi::ResidueInfo info = gemmi::find_tabulated_residue(res.name);
  if (info.found()) return info.is_amino_acid();
  return res.find_atom("N", '*') && res.find_atom("CA", '*') && res.find_atom("C", '*');
}

// The C-alpha of the first alternate location.
const gemmi::Atom* first_calpha(const gemmi::Residue& res) {
  for (const gemmi::Atom& atom : res.atoms)
    if (atom.name == "CA" && atom.element == gemmi::El::C) return &atom;
  return nullptr;
}

constexpr char label_pool[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// One character per chain: its own name when that is one free character, else the first
// unused character of the pool.
std::vector<char> chain_labels(const std::vector<std::string>& names,
                               std::map<std::string, char>& renamed) {
  std::set<char> used;
  std::vector<char> labels(names.size(), 0);
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i].size() == 1 && used.insert(names[i][0]).second) labels[i] = names[i][0];
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (labels[i] != 0) continue;
    const char* free = std::find_if(std::begin(label_pool), std::end(label_pool) - 1,
                                    [&](char c) { return !used.count(c); });
    if (free == std::end(label_pool) - 1) throw PrepError("more chains than one-character labels");
    labels[i] = *free;
    used.insert(*free);
    renamed[names[i]] = *free;
  }
  return labels;
}

double rounded(double x) { return std::round(x * 1000) / 1000; }

}  // namespace

std::vector<SelectedResidue> select_residues(gemmi::Structure& st, const std::string& path,
                                             const BeadOptions& options,
                                             std::map<std::string, char>& renamed) {
  if (options.model < 1 || options.model > static_cast<int>(st.models.size()))
    throw PrepError("'" + path + "' has " + std::to_string(st.models.size()) +
                    " model(s), no model " + std::to_string(options.model));
  gemmi::Model& model = st.models[static_cast<std::size_t>(options.model - 1)];
  std::vector<gemmi::Chain*> chains;
  for (gemmi::Chain& chain : model.chains)
    if (options.chains.empty() ||
        std::count(options.chains.begin(), options.chains.end(), chain.name))
      chains.push_back(&chain);
  for (const std::string& wanted : options.chains)
    if (std::none_of(chains.begin(), chains.end(), [&](auto* c) { return c->name == wanted; }))
      throw PrepError("'" + path + "' has no chain '" + wanted + "'");
  std::vector<SelectedResidue> selected;
  for (gemmi::Chain* chain : chains) {
    const gemmi::Residue* previous = nullptr;
    for (gemmi::Residue& res : chain->residues) {
      // A residue with alternative identities (microheterogeneity) keeps its first one.
      if (previous && previous->seqid == res.seqid) continue;
      previous = &res;
      const gemmi::Atom* ca = is_amino_acid(res) ? first_calpha(res) : nullptr;
      if (ca) selected.push_back({chain, &res, ca, 0});
    }
  }
  // Labels for the chains that have beads; parts of one chain (a PDB chain whose ligands
  // follow a TER record) share its name and so its label.
  std::vector<std::string> names;
  for (const SelectedResidue& s : selected)
    if (std::find(names.begin(), names.end(), s.chain->name) == names.end())
      names.push_back(s.chain->name);
  const std::vector<char> labels = chain_labels(names, renamed);
  for (SelectedResidue& s : selected)
    s.label = labels[static_cast<std::size_t>(std::find(names.begin(), names.end(), s.chain->name) -
                                              names.begin())];
  if (selected.empty()) throw PrepError("'" + path + "' has no C-alpha atom of an amino acid");
  return selected;
}

gemmi::Structure read_structure(const std::string& path) {
  try {
    return gemmi::read_structure(gemmi::MaybeGzipped(path));
  } catch (const std::exception& e) {
    throw PrepError("cannot read the structure '" + path + "': " + e.what());
  }
}

std::vector<Bead> read_beads(const std::string& path, const BeadOptions& options,
                             std::map<std::string, char>& renamed) {
  gemmi::Structure st = read_structure(path);
  std::vector<Bead> beads;
  for (const SelectedResidue& s : select_residues(st, path, options, renamed))
    beads.push_back({{s.ca->pos.x, s.ca->pos.y, s.ca->pos.z},
                     s.residue->name,
                     s.label,
                     s.chain->name + "/" + s.residue->name + " " + s.residue->seqid.str()});
  return beads;
}

std::string cacrd_text(const std::vector<Bead>& beads) {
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
  char line[160];
  for (const Bead& b : beads) {
    std::snprintf(line, sizeof line, "%.3f %.3f %.3f %s %c\n", b.xyz[0], b.xyz[1], b.xyz[2],
                  b.resname.c_str(), b.chain);
    text += line;
  }
  return text;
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
    if (!file.next(fields)) return beads;
    b.chain = label[0];
    b.residue = file.where();
    beads.push_back(b);
  }
}

}  // namespace surfdpa::prep
