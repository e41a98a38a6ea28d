// Reading a structure file: the bytes (gzip streams checked to their end), legacy PDB columns
// made readable, then gemmi's parser; every failure becomes one line naming the file.
#include "prep/structure.hpp"

#include <gemmi/mmread.hpp>
#include <gemmi/polyheur.hpp>
#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <iterator>

#include "prep/error.hpp"

namespace surfdpa::prep {

namespace {

std::string display_name(const std::string& path) {
  return path == "-" ? "standard input" : "'" + path + "'";
}

std::string file_bytes(const std::string& path) {
  if (path == "-")
    return std::string(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  std::ifstream in(path, std::ios::binary);
  if (!in) throw PrepError("cannot open the structure " + display_name(path));
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool is_gzip(const std::string& bytes) {
  return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0x1f &&
         static_cast<unsigned char>(bytes[1]) == 0x8b;
}

// Inflates every gzip member to its end; a stream that stops early or fails its check is
// refused, so a cut download never passes for a smaller protein.
std::string gunzip(const std::string& bytes, const std::string& path) {
  z_stream zs{};
  if (inflateInit2(&zs, 15 + 16) != Z_OK) throw PrepError("cannot start zlib");
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  zs.avail_in = static_cast<uInt>(bytes.size());
  std::string out;
  char buffer[1 << 16];
  int status = Z_OK;
  for (;;) {
    zs.next_out = reinterpret_cast<Bytef*>(buffer);
    zs.avail_out = sizeof buffer;
    status = inflate(&zs, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - zs.avail_out);
    if (status == Z_STREAM_END) {
      if (zs.avail_in < 2 || zs.next_in[0] != 0x1f || zs.next_in[1] != 0x8b) break;
      inflateReset(&zs);  // another gzip member follows
      continue;
    }
    if (status != Z_OK) break;
    if (zs.avail_in == 0 && zs.avail_out != 0) {
      status = Z_BUF_ERROR;  // input used up before the stream's end
      break;
    }
  }
  const std::string message = zs.msg ? zs.msg : "";
  inflateEnd(&zs);
  if (status == Z_BUF_ERROR)
    throw PrepError("the gzip file " + display_name(path) + " is cut short");
  if (status != Z_STREAM_END)
    throw PrepError("the gzip file " + display_name(path) + " is damaged" +
                    (message.empty() ? "" : ": " + message));
  return out;
}

bool is_coordinate_record(const std::string& record) {
  return record == "ATOM  " || record == "HETATM";
}

// Columns 77-80 of a coordinate record hold the element and the charge; legacy files keep an
// identifier and a line number in columns 73-80 instead. The charge is never used here and is
// blanked; an element field that names no element is blanked too, so that the element comes
// from the atom name.
void blank_legacy_columns(std::string& text) {
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::size_t stop = end;  // the line without its carriage return
    if (stop > start && text[stop - 1] == '\r') --stop;
    if (is_coordinate_record(text.substr(start, 6)) && stop - start > 76) {
      char* columns = &text[start + 76];  // columns 77-80, as far as the line reaches
      const std::size_t width = std::min<std::size_t>(4, stop - start - 76);
      const std::string element(columns, std::min<std::size_t>(2, width));
      const bool named = element.find_first_not_of(' ') == std::string::npos ||
                         gemmi::find_element(element.c_str()) != gemmi::El::X;
      for (std::size_t c = named ? 2 : 0; c < width; ++c) columns[c] = ' ';
    }
    start = end + 1;
  }
}

// Every line padded with blanks to 80 columns, NUL bytes made blanks: gemmi reads a record's
// fields at fixed columns and, on a record shorter than its fields (or one a NUL cuts short when
// gemmi copies it as a C string), reads past its end.
void pad_records(std::string& text) {
  std::replace(text.begin(), text.end(), '\0', ' ');
  std::string padded;
  padded.reserve(text.size() + text.size() / 8);
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::size_t stop = end;
    if (stop > start && text[stop - 1] == '\r') --stop;
    padded.append(text, start, stop - start);
    if (stop - start < 80) padded.append(80 - (stop - start), ' ');
    padded += '\n';
    start = end + 1;
  }
  text = std::move(padded);
}

// A PDB file whose last line is a coordinate record without its line end was probably cut:
// that record is left out (it may stop anywhere) and the user is warned.
void drop_cut_record(std::string& text, const std::string& path, std::vector<std::string>& notes) {
  if (text.empty() || text.back() == '\n') return;
  const std::size_t last = text.rfind('\n') + 1;  // npos + 1 == 0: a one-line file
  if (!is_coordinate_record(text.substr(last, 6))) return;
  const auto line = std::count(text.begin(), text.begin() + static_cast<long>(last), '\n') + 1;
  text.erase(last);
  notes.push_back("warning: " + display_name(path) + " ends inside a coordinate record (line " +
                  std::to_string(line) + ", left out): the file may be cut short");
}

// Entity types where the file gives none (a PDB file without TER records): the polymer is
// the chain's leading run of residues of its kind, judged on the residues before the first
// water so that many waters cannot hide it; ligands and waters follow it.
void mark_entities(gemmi::Chain& chain) {
  std::vector<gemmi::Residue>& residues = chain.residues;
  if (std::any_of(residues.begin(), residues.end(), [](const gemmi::Residue& r) {
        return r.entity_type != gemmi::EntityType::Unknown;
      })) {
    gemmi::add_entity_types(chain, false);
    return;
  }
  const auto first_water = std::find_if(residues.begin(), residues.end(),
                                        [](const gemmi::Residue& r) { return r.is_water(); });
  const gemmi::ResidueSpan head(residues, residues.data(),
                                static_cast<std::size_t>(first_water - residues.begin()));
  const gemmi::PolymerType kind = gemmi::check_polymer_type(head);
  bool polymer = true;
  for (gemmi::Residue& res : residues) {
    polymer = polymer && gemmi::is_polymer_residue(res, kind);
    res.entity_type = polymer          ? gemmi::EntityType::Polymer
                      : res.is_water() ? gemmi::EntityType::Water
                                       : gemmi::EntityType::NonPolymer;
  }
}

// gemmi's mmCIF reader needs these columns of _atom_site and does not survive their absence.
constexpr const char* needed_atom_site_columns[] = {
    "id",      "type_symbol", "label_atom_id", "label_alt_id", "label_comp_id",  "label_asym_id",
    "Cartn_x", "Cartn_y",     "Cartn_z",       "occupancy",    "B_iso_or_equiv", "auth_seq_id"};

gemmi::Structure checked_mmcif(std::string& text, const std::string& path) {
  gemmi::cif::Document doc = gemmi::cif::read_memory(text.data(), text.size(), path.c_str());
  if (!doc.blocks.empty() && doc.blocks[0].find_mmcif_category("_atom_site.").ok())
    for (const char* column : needed_atom_site_columns)
      if (!doc.blocks[0].has_tag("_atom_site." + std::string(column)))
        throw PrepError("cannot read the structure " + display_name(path) +
                        ": its atom table has no column _atom_site." + column);
  return gemmi::make_structure_from_doc(doc, true);
}

}  // namespace

gemmi::Structure read_structure(const std::string& path, std::vector<std::string>& notes) {
  std::string text = file_bytes(path);
  if (is_gzip(text)) text = gunzip(text, path);
  if (text.find_first_not_of(" \t\r\n") == std::string::npos)
    throw PrepError("the structure " + display_name(path) + " is empty");
  const bool pdb = gemmi::coor_format_from_content(text.data(), text.data() + text.size()) ==
                   gemmi::CoorFormat::Pdb;
  if (pdb) {
    blank_legacy_columns(text);
    drop_cut_record(text, path, notes);
    pad_records(text);
  }
  gemmi::Structure st;
  try {
    st = pdb ? gemmi::read_structure_from_char_array(text.data(), text.size(), path)
             : checked_mmcif(text, path);
  } catch (const PrepError&) {
    throw;
  } catch (const std::runtime_error& e) {
    throw PrepError("cannot read the structure " + display_name(path) + ": " + e.what());
  } catch (const std::exception&) {
    throw PrepError("cannot read the structure " + display_name(path) +
                    ": not a PDB or mmCIF file that can be read");
  }
  for (gemmi::Model& model : st.models)
    for (gemmi::Chain& chain : model.chains) mark_entities(chain);
  return st;
}

}  // namespace surfdpa::prep
