// mmCIF files read as gemmi reads them, in time linear in the atom table. gemmi builds the
// structure from the document's first block; here it builds it from that block with the rows of
// _atom_site (and the connections, which it resolves through the models) set aside, and the
// rows are then read with gemmi's own rules, each residue found through an index of its chain
// instead of gemmi's search through all of the chain's residues. What gemmi derives from the
// models once it has read them is then derived again, with its own functions (the UniProt
// references with a copy of gemmi's that does not read past a chain).
#include "prep/mmcif.hpp"

#include <gemmi/mmread.hpp>

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <unordered_set>
#include <vector>

#include "prep/error.hpp"

namespace surfdpa::prep {

namespace {

namespace cif = gemmi::cif;

// gemmi's mmCIF reader needs these columns of _atom_site and does not survive their absence.
constexpr const char* needed_atom_site_columns[] = {
    "id",      "type_symbol", "label_atom_id", "label_alt_id", "label_comp_id",  "label_asym_id",
    "Cartn_x", "Cartn_y",     "Cartn_z",       "occupancy",    "B_iso_or_equiv", "auth_seq_id"};

// The columns of _atom_site that gemmi reads, in its order ('?': may be absent).
enum AtomSiteColumn {
  kId = 0,
  kGroupPdb,
  kSymbol,
  kLabelAtomId,
  kAltId,
  kLabelCompId,
  kLabelAsymId,
  kLabelEntityId,
  kLabelSeqId,
  kInsCode,
  kX,
  kY,
  kZ,
  kOcc,
  kBiso,
  kCharge,
  kAuthSeqId,
  kAuthCompId,
  kAuthAsymId,
  kAuthAtomId,
  kModelNum,
  kCalcFlag,
  kTlsGroupId,
  kHdMixture
};
const std::vector<std::string> atom_site_columns = {"id",
                                                    "?group_PDB",
                                                    "type_symbol",
                                                    "?label_atom_id",
                                                    "label_alt_id",
                                                    "?label_comp_id",
                                                    "label_asym_id",
                                                    "?label_entity_id",
                                                    "?label_seq_id",
                                                    "?pdbx_PDB_ins_code",
                                                    "Cartn_x",
                                                    "Cartn_y",
                                                    "Cartn_z",
                                                    "occupancy",
                                                    "B_iso_or_equiv",
                                                    "?pdbx_formal_charge",
                                                    "auth_seq_id",
                                                    "?auth_comp_id",
                                                    "?auth_asym_id",
                                                    "?auth_atom_id",
                                                    "?pdbx_PDB_model_num",
                                                    "?calc_flag",
                                                    "?pdbx_tls_group_id",
                                                    "?ccp4_hd_mixture"};

// The residues of the chain being read, found by their identity as gemmi compares them
// (ResidueId::matches: number, insertion code in either case, segment, name): a set of their
// places in the chain, hashed and compared through the residues themselves. A residue numbered
// past all before it in its chain (rows in the usual order) is new without a look-up, and goes
// into the set only when a later one is looked up.
class ResidueIndex {
 public:
  explicit ResidueIndex(gemmi::Chain* const& chain)
      : places_(0, Hash{&chain}, Match{&chain}), chain_(chain) {}

  void clear() {
    places_.clear();
    indexed_ = 0;
  }

  // The chain's residue `rid`, added at its end if the chain has none.
  gemmi::Residue& find_or_add(const gemmi::ResidueId& rid) {
    std::vector<gemmi::Residue>& residues = chain_->residues;
    const int number = *rid.seqid.num;
    if (residues.empty() || number > highest_) {
      highest_ = number;
      residues.emplace_back(rid);
      return residues.back();
    }
    for (; indexed_ < residues.size(); ++indexed_) places_.insert(indexed_);
    residues.emplace_back(rid);
    const auto [place, added] = places_.insert(residues.size() - 1);
    if (added)
      ++indexed_;
    else
      residues.pop_back();
    return residues[*place];
  }

 private:
  struct Hash {
    gemmi::Chain* const* chain;
    std::size_t operator()(std::size_t place) const {
      const gemmi::ResidueId& r = (*chain)->residues[place];
      const auto number = static_cast<std::uint32_t>(*r.seqid.num);
      const auto icode = static_cast<unsigned char>(r.seqid.icode | 0x20);
      const std::uint64_t seqid = (std::uint64_t{number} << 8 | icode) * 0x9e3779b97f4a7c15u;
      const std::hash<std::string> text;
      return static_cast<std::size_t>(seqid >> 32 ^ seqid) ^ text(r.name) ^ (text(r.segment) << 1);
    }
  };
  struct Match {
    gemmi::Chain* const* chain;
    bool operator()(std::size_t a, std::size_t b) const {
      return (*chain)->residues[a].matches((*chain)->residues[b]);
    }
  };
  std::unordered_set<std::size_t, Hash, Match> places_;
  gemmi::Chain* const& chain_;
  std::size_t indexed_ = 0;  // residues in the set: the chain's first ones
  int highest_ = 0;          // the highest residue number in the chain
};

// The atom table's rows as gemmi's loop in impl::make_structure_from_block reads them, with the
// same fields set and the same failures.
void read_atom_rows(cif::Table& table, cif::Block& block, gemmi::Structure& st) {
  if (table.length() == 0) return;
  const int kAsymId = table.first_of(kAuthAsymId, kLabelAsymId);
  const int kCompId = table.first_of(kAuthCompId, kLabelCompId);
  const int kAtomId = table.first_of(kAuthAtomId, kLabelAtomId);
  if (!table.has_column(kCompId))
    gemmi::fail("Neither _atom_site.label_comp_id nor auth_comp_id found");
  if (!table.has_column(kAtomId))
    gemmi::fail("Neither _atom_site.label_atom_id nor auth_atom_id found");
  const auto aniso = gemmi::impl::get_anisotropic_u(block);
  gemmi::Model* model =
      &st.find_or_add_model(table.has_column(kModelNum) ? table[0].str(kModelNum) : "1");
  gemmi::Chain* chain = nullptr;
  gemmi::Residue* resi = nullptr;
  ResidueIndex residues(chain);
  for (auto row : table) {
    if (row.has(kModelNum) && row[kModelNum] != model->name) {
      model = &st.find_or_add_model(row.str(kModelNum));
      chain = nullptr;
    }
    if (!chain || cif::as_string(row[kAsymId]) != chain->name) {
      model->chains.emplace_back(cif::as_string(row[kAsymId]));
      chain = &model->chains.back();
      resi = nullptr;
      residues.clear();
    }
    gemmi::ResidueId rid =
        gemmi::impl::make_resid(cif::as_string(row[kCompId]), cif::as_string(row[kAuthSeqId]),
                                row.has(kInsCode) ? &row[kInsCode] : nullptr);
    if (!resi || !resi->matches(rid)) {
      resi = &residues.find_or_add(rid);
      if (resi->atoms.empty()) {
        if (row.has2(kLabelSeqId)) resi->label_seq = cif::as_int(row[kLabelSeqId]);
        resi->subchain = row.str(kLabelAsymId);
        if (row.has2(kLabelEntityId)) resi->entity_id = row.str(kLabelEntityId);
        if (row.has2(kGroupPdb))
          for (int i = 0; i < 2; ++i) {  // the first character could be a quote
            const char c = gemmi::alpha_up(row[kGroupPdb][static_cast<std::size_t>(i)]);
            if (c == 'A' || c == 'H' || c == '\0') resi->het_flag = c;
          }
      }
    }
    gemmi::Atom atom;
    atom.name = cif::as_string(row[kAtomId]);
    atom.altloc = cif::as_char(row[kAltId], '\0');
    atom.charge = static_cast<signed char>(row.has2(kCharge) ? cif::as_int(row[kCharge]) : 0);
    atom.element = gemmi::Element(cif::as_string(row[kSymbol]));
    atom.serial = gemmi::string_to_int(row[kId], false);
    if (row.has2(kCalcFlag)) {
      const std::string& flag = row[kCalcFlag];
      if (flag[0] == 'c') atom.calc_flag = gemmi::CalcFlag::Calculated;
      if (flag[0] == 'd')
        atom.calc_flag = flag[1] == 'u' ? gemmi::CalcFlag::Dummy : gemmi::CalcFlag::Determined;
    }
    if (row.has2(kTlsGroupId)) {
      const char* str = row[kTlsGroupId].c_str();
      const char* end;
      const int tls_id = gemmi::no_sign_atoi(str, &end);
      if (end != str) atom.tls_group_id = static_cast<short>(tls_id);
    }
    atom.pos.x = cif::as_number(row[kX]);
    atom.pos.y = cif::as_number(row[kY]);
    atom.pos.z = cif::as_number(row[kZ]);
    atom.occ = static_cast<float>(cif::as_number(row[kOcc], 1.0));
    atom.b_iso = static_cast<float>(cif::as_number(row[kBiso], 50.0));
    if (!aniso.empty()) {
      const auto u = aniso.find(row[kId]);
      if (u != aniso.end()) atom.aniso = u->second;
    }
    resi->atoms.emplace_back(atom);
    if (row.has(kHdMixture) && atom.element.elem == gemmi::El::H)
      gemmi::impl::apply_hd_mixture(resi, cif::as_number(row[kHdMixture]));
  }
}

// The UniProt references of the residues, as gemmi's impl::read_sifts_unp sets them, except
// that the end of a subchain is checked before its residue is read: gemmi reads one residue
// past the subchain when a referenced residue ends it, past the chain's storage when that is
// the chain's last residue.
void read_sifts_unp(cif::Block& block, gemmi::Structure& st) {
  enum { kEntityId = 0, kAsymId, kSeqIdOrdinal, kSeqId, kObserved, kUnpRes, kUnpNum, kUnpAcc };
  cif::Table table =
      block.find("_pdbx_sifts_xref_db.", {"entity_id", "asym_id", "seq_id_ordinal", "seq_id",
                                          "observed", "unp_res", "unp_num", "unp_acc"});
  if (!table.ok()) return;
  for (gemmi::Model& model : st.models) {
    gemmi::Entity* ent = nullptr;
    gemmi::ResidueSpan polymer;
    gemmi::Residue* res = nullptr;
    std::string unp_acc;
    gemmi::SiftsUnpResidue unp;
    for (const auto row : table) {
      if (row[kSeqIdOrdinal] != "1" || row[kObserved][0] != 'y') continue;
      if (cif::is_null(row[kUnpAcc]) || cif::is_null(row[kUnpNum])) continue;
      bool update_acc_index = false;
      if (!ent || row[kEntityId] != ent->name) {
        ent = st.get_entity(row[kEntityId]);
        if (!ent) gemmi::fail("_pdbx_sifts_xref_db: entity_id not found: " + row[kEntityId]);
        update_acc_index = true;
      }
      if (row[kUnpAcc] != unp_acc) {
        unp_acc = row.str(kUnpAcc);
        update_acc_index = true;
      }
      if (update_acc_index) {
        auto& accessions = ent->sifts_unp_acc;
        const auto it = std::find(accessions.begin(), accessions.end(), unp_acc);
        unp.acc_index = static_cast<std::uint8_t>(it - accessions.begin());
        if (it == accessions.end()) accessions.push_back(unp_acc);
      }
      if (!polymer || row[kAsymId] != polymer.front().subchain) {
        polymer = model.get_subchain(row[kAsymId]);
        if (!polymer) gemmi::fail("_pdbx_sifts_xref_db: asym_id not found: " + row[kAsymId]);
        res = polymer.begin();
      } else if (res == polymer.end()) {
        res = polymer.begin();
      }
      const int label_seq = cif::as_int(row[kSeqId]);
      if (res->label_seq != label_seq) {
        res = polymer.begin();
        while (res->label_seq != label_seq)
          if (++res == polymer.end())
            gemmi::fail("_pdbx_sifts_xref_db: seq_id not found: " + row[kSeqId]);
      }
      unp.res = cif::as_char(row[kUnpRes], '\0');
      const int num = cif::as_int(row[kUnpNum]);
      unp.num = static_cast<std::uint16_t>(num);
      if (num != static_cast<int>(unp.num))
        gemmi::fail("_pdbx_sifts_xref_db.unp_num: " + row[kUnpNum]);
      for (; res != polymer.end() && res->label_seq == label_seq; ++res) res->sifts_unp = unp;
    }
  }
}

// What impl::make_structure_from_block derives from the models after reading the atoms:
// the entities' subchains where _struct_asym does not list them, the residues' entity types,
// cis peptides, the connections (from `links`, which may name atoms by subchain and sequence
// number) and the UniProt references.
void derive_from_models(cif::Block& block, cif::Block& links, gemmi::Structure& st) {
  if (!block.find("_struct_asym.", {"id", "entity_id"}).ok() && !st.models.empty())
    for (const gemmi::Chain& chain : st.models[0].chains)
      for (const gemmi::ConstResidueSpan& sub : chain.subchains()) {
        const gemmi::Residue& r = sub.front();
        if (gemmi::Entity* ent = st.get_entity(r.entity_id))
          if (!gemmi::in_vector(r.subchain, ent->subchains)) ent->subchains.push_back(r.subchain);
      }
  gemmi::impl::fill_residue_entity_type(st);
  for (auto row : block.find("_struct_mon_prot_cis.",
                             {"pdbx_PDB_model_num", "auth_asym_id", "auth_seq_id",
                              "?pdbx_PDB_ins_code", "?label_comp_id", "?auth_comp_id"}))
    if (row.has2(0) && row.has2(1) && row.has2(2) && (row.has2(4) || row.has2(5)))
      if (gemmi::Model* model = st.find_model(row[0])) {
        const std::string comp = row.str(row.has2(4) ? 4 : 5);
        const gemmi::ResidueId rid = gemmi::impl::make_resid(comp, row.str(2), row.ptr_at(3));
        if (gemmi::Residue* res = model->find_residue(row[1], rid)) res->is_cis = true;
      }
  gemmi::impl::read_connectivity(links, st);
  read_sifts_unp(block, st);
}

// Moves the rows of the block's atom table into `aside` (the table stays, empty) with the
// connection items; false when there is no atom table in a loop (a one-atom table of pairs
// gemmi reads fast enough).
bool set_aside_atom_rows(cif::Block& block, cif::Block& aside) {
  cif::Item* atoms = block.find_loop("_atom_site.id").item();
  if (!atoms) return false;
  cif::Item rows(cif::LoopArg{});
  rows.loop.tags = atoms->loop.tags;
  rows.loop.values.swap(atoms->loop.values);
  aside.items.push_back(std::move(rows));
  for (cif::Item& item : block.items)
    if (item.has_prefix("_struct_conn.")) {
      aside.items.push_back(std::move(item));
      item.erase();
    }
  return true;
}

// The residue numbers of an atom table that gives only the label_* identifiers (PyMOL writes
// mmCIF so; the dictionary makes the auth_* ones optional): a column auth_seq_id that repeats
// label_seq_id, so that the table is read as any other. Where label_seq_id is null (a ligand or
// a water, which the dictionary numbers only by author), the rows are numbered after the
// highest number of their chain, a residue per run of rows of one compound and subchain that
// names no atom twice. False when the table has no label_seq_id either.
bool number_by_label_seq(cif::Block& block) {
  const std::string seq = "_atom_site.label_seq_id";
  if (cif::Item* item = block.find_loop("_atom_site.id").item()) {
    cif::Loop& loop = item->loop;
    const int label_seq = loop.find_tag(seq);
    if (label_seq < 0) return false;
    const auto column = [&loop](const char* first, const char* second) {
      const int c = loop.find_tag(std::string("_atom_site.") + first);
      return c >= 0 ? c : second ? loop.find_tag(std::string("_atom_site.") + second) : -1;
    };
    const int chain = column("auth_asym_id", "label_asym_id");
    const int subchain = column("label_asym_id", nullptr);
    const int comp = column("auth_comp_id", "label_comp_id");
    const int atom = column("auth_atom_id", "label_atom_id");
    const int alt = column("label_alt_id", nullptr);
    const int model = column("pdbx_PDB_model_num", nullptr);
    const std::size_t width = loop.width();
    const std::size_t rows = loop.length();
    const auto at = [&](std::size_t row, int c) -> const std::string& {
      static const std::string none = ".";
      return c < 0 ? none : loop.values[row * width + static_cast<std::size_t>(c)];
    };
    // The highest number of each chain, then the numbers of the rows without one.
    std::map<std::string, long> highest;
    for (std::size_t r = 0; r < rows; ++r)
      if (!cif::is_null(at(r, label_seq))) {
        long& h = highest.try_emplace(at(r, chain), 0).first->second;
        h = std::max(h, static_cast<long>(cif::as_int(at(r, label_seq))));
      }
    std::map<std::string, long> next = highest;
    std::vector<std::string> numbers(rows);
    std::vector<bool> numbered(rows, false);  // numbered here, not by the file
    std::set<std::string> atoms;              // atoms of the residue being numbered
    for (std::size_t r = 0; r < rows; ++r) {
      if (!cif::is_null(at(r, label_seq))) {
        numbers[r] = at(r, label_seq);
        continue;
      }
      numbered[r] = true;
      const bool same = r > 0 && numbered[r - 1] && at(r, chain) == at(r - 1, chain) &&
                        at(r, subchain) == at(r - 1, subchain) && at(r, comp) == at(r - 1, comp) &&
                        at(r, model) == at(r - 1, model) &&
                        atoms.insert(at(r, atom) + " " + at(r, alt)).second;
      if (!same) {
        if (r > 0 && at(r, model) != at(r - 1, model)) next = highest;
        atoms = {at(r, atom) + " " + at(r, alt)};
        numbers[r] = std::to_string(++next.try_emplace(at(r, chain), 0).first->second);
      } else {
        numbers[r] = numbers[r - 1];
      }
    }
    std::vector<std::string> values;
    values.reserve(rows * (width + 1));
    for (std::size_t r = 0; r < rows; ++r) {
      for (std::size_t c = 0; c < width; ++c)
        values.push_back(std::move(loop.values[r * width + c]));
      values.push_back(std::move(numbers[r]));
    }
    loop.values.swap(values);
    loop.tags.push_back("_atom_site.auth_seq_id");
    return true;
  }
  const std::string* number = block.find_value(seq);
  if (!number) return false;
  block.set_pair("_atom_site.auth_seq_id", cif::is_null(*number) ? "1" : *number);
  return true;
}

}  // namespace

gemmi::Structure read_mmcif(std::string& text, const std::string& source, const std::string& shown,
                            AtomTableReading reading, std::vector<std::string>* notes) {
  cif::Document doc = cif::read_memory(text.data(), text.size(), source.c_str());
  std::string().swap(text);
  if (!doc.blocks.empty() && doc.blocks[0].find_mmcif_category("_atom_site.").ok() &&
      !doc.blocks[0].has_tag("_atom_site.auth_seq_id") && number_by_label_seq(doc.blocks[0]) &&
      notes)
    notes->push_back("note: " + shown +
                     " gives no _atom_site.auth_seq_id (as PyMOL writes mmCIF): residues are "
                     "numbered by _atom_site.label_seq_id");
  if (!doc.blocks.empty() && doc.blocks[0].find_mmcif_category("_atom_site.").ok())
    for (const char* column : needed_atom_site_columns)
      if (!doc.blocks[0].has_tag("_atom_site." + std::string(column)))
        throw PrepError("cannot read the structure " + shown +
                        ": its atom table has no column _atom_site." + column);
  cif::Block aside;
  if (reading == AtomTableReading::gemmi || doc.blocks.empty() ||
      gemmi::check_chemcomp_block_number(doc) != -1 || !set_aside_atom_rows(doc.blocks[0], aside))
    return gemmi::make_structure_from_doc(doc, true);
  gemmi::Structure st = gemmi::make_structure(doc);
  cif::Table rows = aside.find("_atom_site.", atom_site_columns);
  read_atom_rows(rows, doc.blocks[0], st);
  derive_from_models(doc.blocks[0], aside, st);
  return st;
}

}  // namespace surfdpa::prep
