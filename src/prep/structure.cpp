// Reading a structure file: the bytes (gzip streams checked to their end), legacy PDB columns
// made readable, then gemmi's parser; every failure becomes one line naming the file.
#include "prep/structure.hpp"

#include <gemmi/mmread.hpp>
#include <gemmi/pdb.hpp>
#include <gemmi/polyheur.hpp>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <new>
#include <optional>
#include <string_view>
#include <utility>

#include "prep/error.hpp"
#include "prep/mmcif.hpp"

namespace surfdpa::prep {

namespace {

std::string display_name(const std::string& path) {
  return path == "-" ? "standard input" : "'" + path + "'";
}

// The whole stream; `expected` bytes (a regular file's size) are allocated at once.
std::string read_all(std::istream& in, std::size_t expected) {
  std::string bytes;
  bytes.reserve(expected);
  char buffer[1 << 16];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0)
    bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
  return bytes;
}

std::string file_bytes(const std::string& path) {
  if (path == "-") return read_all(std::cin, 0);
  std::error_code error;
  if (std::filesystem::is_directory(path, error))
    throw PrepError("the structure " + display_name(path) + " is a folder, not a file");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw PrepError("cannot open the structure " + display_name(path));
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  return read_all(in, error ? 0 : static_cast<std::size_t>(size));
}

bool is_gzip(const std::string& bytes) {
  return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0x1f &&
         static_cast<unsigned char>(bytes[1]) == 0x8b;
}

// The inflated size that a gzip file's last trailer gives (modulo 2^32): for the usual file of
// one member, the size of the whole text, which is then allocated once instead of copied as it
// grows. A trailer that lies can claim no more than deflate's largest ratio, about 1032 to 1.
std::size_t inflated_size_hint(const std::string& bytes) {
  if (bytes.size() < 18) return 0;
  std::uint32_t size = 0;
  for (int i = 1; i <= 4; ++i)
    size =
        size << 8 | static_cast<unsigned char>(bytes[bytes.size() - static_cast<std::size_t>(i)]);
  return std::min<std::size_t>(size, bytes.size() * 1032);
}

// Inflates every gzip member to its end; a stream that stops early or fails its check is
// refused, so a cut download never passes for a smaller protein.
std::string gunzip(const std::string& bytes, const std::string& path) {
  z_stream zs{};
  if (inflateInit2(&zs, 15 + 16) != Z_OK) throw PrepError("cannot start zlib");
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  zs.avail_in = static_cast<uInt>(bytes.size());
  std::string out;
  try {
    out.reserve(inflated_size_hint(bytes));
  } catch (const std::bad_alloc&) {
    // only a hint: the text grows as it comes
  }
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

// Whether the line that starts at `start` is an ATOM or HETATM record.
bool is_coordinate_record(const std::string& text, std::size_t start) {
  return text.compare(start, 6, "ATOM  ") == 0 || text.compare(start, 6, "HETATM") == 0;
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
    if (stop - start > 76 && is_coordinate_record(text, start)) {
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

// AutoDock's PDBQT files are PDB records with a partial charge in columns 71-76 and an atom
// type in columns 78-79 instead of the element, segment and charge. Read as PDB, the charge
// would be the residues' segment (a residue split at every atom) and the type an element.
// The AutoDock types that are no element's symbol, by the element they stand for: aromatic
// carbon, hydrogen-bond acceptors and donors.
const char* autodock_type_element(const std::string& type) {
  static const std::pair<const char*, const char*> types[] = {
      {"A", "C"},  {"NA", "N"}, {"NS", "N"}, {"OA", "O"}, {"OS", "O"}, {"SA", "S"}, {"HD", "H"},
      {"HS", "H"}, {"G", "C"},  {"J", "C"},  {"Q", "C"},  {"Z", "C"},  {"GA", "C"}, {"W", "O"}};
  for (const auto& [name, element] : types)
    if (type == name) return element;
  // glue atoms of macrocycles: G0-G9 and their carbons CG0-CG9
  const std::size_t digit = type.compare(0, 1, "G") == 0    ? 1
                            : type.compare(0, 2, "CG") == 0 ? 2
                                                            : 0;
  if (digit > 0 && type.size() == digit + 1 &&
      std::isdigit(static_cast<unsigned char>(type[digit])))
    return "C";
  return nullptr;
}

// The element an AutoDock type names, as a PDB element field (two columns, right-justified);
// blank when the type names none, so that the element comes from the atom name.
std::string autodock_element_field(const std::string& type) {
  if (const char* element = autodock_type_element(type)) return std::string(" ") + element;
  const gemmi::Element el(type);
  if (type.empty() || el.elem == gemmi::El::X) return "  ";
  std::string symbol = el.uname();
  return symbol.size() == 1 ? " " + symbol : symbol;
}

// The line from `start` without its line end, and where the next one starts.
std::string_view line_at(const std::string& text, std::size_t start, std::size_t& next) {
  std::size_t end = text.find('\n', start);
  if (end == std::string::npos) end = text.size();
  next = end + 1;
  std::size_t stop = end;
  if (stop > start && text[stop - 1] == '\r') --stop;
  return std::string_view(text).substr(start, stop - start);
}

std::string trimmed_field(std::string_view field) {
  const auto b = field.find_first_not_of(' ');
  if (b == std::string_view::npos) return "";
  return std::string(field.substr(b, field.find_last_not_of(' ') - b + 1));
}

// Whether a coordinate record carries a partial charge and an AutoDock type: columns 71-76 a
// number with three decimals, column 77 blank, columns 78-79 a type.
bool has_autodock_columns(std::string_view line) {
  if (line.size() < 78 || line.size() > 80 || line[76] != ' ') return false;
  const std::string charge = trimmed_field(line.substr(70, 6));
  const std::size_t point = charge.find('.');
  if (point == std::string::npos || charge.size() - point != 4 || point == 0) return false;
  for (std::size_t i = 0; i < charge.size(); ++i)
    if (i != point && !std::isdigit(static_cast<unsigned char>(charge[i])) &&
        !(i == 0 && (charge[i] == '-' || charge[i] == '+')))
      return false;
  const std::string type = trimmed_field(line.substr(77));
  return !type.empty() && autodock_element_field(type) != "  ";
}

bool ends_with(const std::string& text, const std::string& end) {
  if (text.size() < end.size()) return false;
  return std::equal(end.rbegin(), end.rend(), text.rbegin(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == b;
  });
}

// A PDBQT file: named so, or with the records of a ligand's torsion tree, or with every
// coordinate record (at least one) in AutoDock's columns.
bool is_pdbqt(const std::string& text, const std::string& path) {
  if (ends_with(path, ".pdbqt") || ends_with(path, ".pdbqt.gz")) return true;
  std::size_t records = 0;
  for (std::size_t start = 0, next = 0; start < text.size(); start = next) {
    const std::string_view line = line_at(text, start, next);
    for (const char* tree : {"ROOT", "ENDROOT", "BRANCH", "ENDBRANCH", "TORSDOF"})
      if (line.substr(0, std::strlen(tree)) == tree &&
          (line.size() == std::strlen(tree) || line[std::strlen(tree)] == ' '))
        return true;
    if (!is_coordinate_record(text, start)) continue;
    if (!has_autodock_columns(line)) return false;
    ++records;
  }
  return records > 0;
}

// Makes the coordinate records of a PDBQT file PDB records: the element from the AutoDock
// type (or, for a type that names none, the atom name), columns 67-80 otherwise blank.
void read_autodock_columns(std::string& text) {
  for (std::size_t start = 0, next = 0; start < text.size(); start = next) {
    const std::string_view line = line_at(text, start, next);
    if (line.size() <= 66 || !is_coordinate_record(text, start)) continue;
    const std::string element =
        line.size() > 77 ? autodock_element_field(trimmed_field(line.substr(77))) : "  ";
    for (std::size_t c = 66; c < line.size(); ++c) text[start + c] = ' ';
    if (line.size() >= 78) text.replace(start + 76, 2, element);
  }
}

// A PDB file whose last line is a coordinate record without its line end was probably cut:
// that record is left out (it may stop anywhere) and the user is warned.
void drop_cut_record(std::string& text, const std::string& path, std::vector<std::string>& notes) {
  if (text.empty() || text.back() == '\n') return;
  const std::size_t last = text.rfind('\n') + 1;  // npos + 1 == 0: a one-line file
  if (!is_coordinate_record(text, last)) return;
  const auto line = std::count(text.begin(), text.begin() + static_cast<long>(last), '\n') + 1;
  text.erase(last);
  notes.push_back("warning: " + display_name(path) + " ends inside a coordinate record (line " +
                  std::to_string(line) + ", left out): the file may be cut short");
}

// The text as gemmi's PDB reader receives it, a line at a time straight into its line buffer:
// nothing is copied. gemmi reads a record's fields at fixed columns, and on a record shorter
// than its fields reads what an earlier line left in its buffer (or, in the connection records
// it keeps as strings, past their end). So a record is handed over without its carriage return
// and padded with blanks as far as gemmi reads it: to 80 columns, except remarks (gemmi keeps
// their text) and records it reads only within their length. Lines that gemmi would pass over
// are not handed over at all: blank lines, lines that are no record it reads, and records it
// skips below some length (links, helices, sheets), which padding would turn into empty
// entries. A file of blank lines or short junk records so costs neither memory nor gemmi's
// time. A coordinate record too short to hold its coordinates is refused, as gemmi refuses it.
// gemmi counts only the lines it is handed; file_line() gives the file's line.
class PdbLines {
 public:
  PdbLines(const std::string& text, const std::string& path) : text_(text), path_(path) {}

  // As fgets: the rest of the current line, or its next size - 1 characters. A line is looked
  // at only when gemmi asks for it (it stops at an END record).
  char* gets(char* line, int size) {
    if (column_ == length_) next_line();
    if (at_end()) return nullptr;
    read_line_ = line_number_;
    const std::size_t n = std::min(static_cast<std::size_t>(size - 1), length_ - column_);
    std::size_t k = 0;
    if (column_ < shown_) {
      k = std::min(n, shown_ - column_);
      std::memcpy(line, text_.data() + start_ + column_, k);
    }
    if (k < n) {  // padding blanks, then the line end
      std::memset(line + k, ' ', n - k);
      if (column_ + n == length_) line[n - 1] = '\n';
    }
    line[n] = '\0';
    column_ += n;
    return line;
  }

  // As fgetc (gemmi skips the rest of a line longer than its buffer so).
  int getc() {
    if (column_ == length_) next_line();
    if (at_end()) return EOF;
    const char c = column_ < shown_ ? text_[start_ + column_] : column_ + 1 < length_ ? ' ' : '\n';
    ++column_;
    return c;
  }

  // The file's line that gemmi read last, from 1.
  std::size_t file_line() const { return read_line_; }

 private:
  static constexpr std::size_t passed_over = 0;

  bool at_end() const { return start_ >= text_.size(); }

  // Moves on to the next line that gemmi is to be handed.
  void next_line() {
    for (;;) {
      start_ = next_;
      column_ = 0;
      if (at_end()) return;
      ++line_number_;
      std::size_t end = text_.find('\n', start_);
      if (end == std::string::npos) end = text_.size();
      next_ = end + 1;
      std::size_t content = end - start_;
      if (content > 0 && text_[end - 1] == '\r') --content;
      shown_ = content;
      const std::size_t width = content >= 80 ? content : handed_width(content);
      length_ = std::max(width, content) + 1;  // with the line end
      if (width != passed_over) return;
    }
  }

  // The width to which a line of `content` columns (fewer than 80) is padded, or passed_over:
  // by gemmi's record names and the lengths (with the line end) below which it skips a record,
  // as in gemmi/pdb.hpp.
  std::size_t handed_width(std::size_t content) const {
    if (content == 0) return passed_over;
    const char* line = text_.data() + start_;
    char name[4] = {' ', ' ', ' ', ' '};  // the record name, padded like the line
    std::memcpy(name, line, std::min<std::size_t>(4, content));
    const int id = gemmi::ialpha4_id(name);  // as gemmi tells records apart
    const auto is = [id](const char* record) { return id == gemmi::ialpha4_id(record); };
    const auto from = [content](std::size_t length) {
      return content + 1 >= length ? 80 : passed_over;
    };
    if (is("ATOM") || is("HETA")) {
      if (content < 54)
        throw PrepError("cannot read the structure " + display_name(path_) +
                        ": the coordinate record on line " + std::to_string(line_number_) +
                        " ends at column " + std::to_string(content) +
                        ", before the end of its coordinates (column 54)" +
                        (whitespace_separated(line, content)
                             ? "; a PQR file is read only in PDB's columns, as pdb2pqr writes it"
                             : ""));
      return 80;
    }
    if (is("REMA")) {
      // gemmi keeps the text of every remark; it reads only remarks 2 and 3 (the resolution)
      // past their length, to columns 30 and 45.
      if (content < 11) return passed_over;
      const int number = gemmi::string_to_int(line + 7, false, 3);
      return number == 2 ? 30 : number == 3 ? 45 : content;
    }
    if (is("LINK")) return from(57);
    if (is("SSBO")) return from(32);
    if (is("CISP")) return from(22);
    if (is("HELI") || is("SHEE")) return from(40);
    if (is("MTRI")) return from(46);
    if (is("DBRE")) return from(14);  // one that does not reach its chain (column 13) names none
    for (const char* record : {"ANIS", "SEQR", "HEAD", "TITL", "KEYW", "EXPD", "CRYS", "MODE",
                               "ENDM", "SCAL", "ORIG", "data", "{\"da"})
      if (is(record)) return 80;
    // TER and END (three letters, told apart as gemmi does) and AUTHOR are read within the
    // line, if at all; CONECT and what is no record are not read.
    const bool ends =
        (id & ~0xf) == gemmi::ialpha4_id("TER") || (id & ~0xf) == gemmi::ialpha4_id("END");
    return ends || is("AUTH") ? content : passed_over;
  }

  // A record of ten or more fields apart (a PQR file as APBS also reads it: record, serial,
  // atom, residue, [chain,] number, x, y, z, charge, radius).
  static bool whitespace_separated(const char* line, std::size_t content) {
    std::size_t fields = 0;
    for (std::size_t i = 0; i < content; ++i)
      fields += line[i] != ' ' && line[i] != '\t' &&
                (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t');
    return fields >= 10;
  }

  const std::string& text_;
  const std::string& path_;
  std::size_t start_ = 0;        // where the current line starts in the text
  std::size_t next_ = 0;         // where the next one starts
  std::size_t shown_ = 0;        // characters of the line handed over
  std::size_t length_ = 0;       // the line as handed over, with padding and line end
  std::size_t column_ = 0;       // how much of that gemmi has read
  std::size_t line_number_ = 0;  // of the current line
  std::size_t read_line_ = 0;    // of the line gemmi read last
};

// gemmi's message with the line it names ("Problem in line N: ...", counted among the lines
// it was handed) made the file's line.
std::string with_file_line(const std::string& message, const PdbLines& lines) {
  const std::string problem = "Problem in line ";
  const std::size_t colon = message.find(':');
  if (message.compare(0, problem.size(), problem) != 0 || colon == std::string::npos)
    return message;
  return "line " + std::to_string(lines.file_line()) + message.substr(colon);
}

// Entity types where the file gives none (a PDB file without TER records): the polymer is the
// chain's first run of residues of its kind, judged on the residues from the first that is no
// water to the next water, so that many waters cannot hide it. Ligands written before it (a
// metal ion whose HETATM record opens the chain) or after it are no polymer, nor are waters.
void mark_entities(gemmi::Chain& chain) {
  std::vector<gemmi::Residue>& residues = chain.residues;
  if (std::any_of(residues.begin(), residues.end(), [](const gemmi::Residue& r) {
        return r.entity_type != gemmi::EntityType::Unknown;
      })) {
    gemmi::add_entity_types(chain, false);
    return;
  }
  const auto is_water = [](const gemmi::Residue& r) { return r.is_water(); };
  const auto first = std::find_if_not(residues.begin(), residues.end(), is_water);
  const auto next_water = std::find_if(first, residues.end(), is_water);
  const gemmi::ResidueSpan head(residues, residues.data() + (first - residues.begin()),
                                static_cast<std::size_t>(next_water - first));
  const gemmi::PolymerType kind = gemmi::check_polymer_type(head);
  const auto of_kind = [kind](const gemmi::Residue& r) {
    return gemmi::is_polymer_residue(r, kind);
  };
  const auto start = std::find_if(residues.begin(), residues.end(), of_kind);
  const auto stop = std::find_if_not(start, residues.end(), of_kind);
  for (auto res = residues.begin(); res != residues.end(); ++res)
    res->entity_type = res >= start && res < stop ? gemmi::EntityType::Polymer
                       : res->is_water()          ? gemmi::EntityType::Water
                                                  : gemmi::EntityType::NonPolymer;
}

}  // namespace

gemmi::Structure read_structure(const std::string& path, std::vector<std::string>& notes) {
  std::string text = file_bytes(path);
  if (is_gzip(text)) text = gunzip(text, path);
  if (text.find_first_not_of(" \t\r\n") == std::string::npos)
    throw PrepError("the structure " + display_name(path) + " is empty: it holds no atoms");
  const bool pdb = gemmi::coor_format_from_content(text.data(), text.data() + text.size()) ==
                   gemmi::CoorFormat::Pdb;
  if (pdb) {
    if (is_pdbqt(text, path))
      read_autodock_columns(text);
    else
      blank_legacy_columns(text);
    drop_cut_record(text, path, notes);
    std::replace(text.begin(), text.end(), '\0', ' ');  // gemmi copies lines as C strings
  }
  gemmi::Structure st;
  std::optional<PdbLines> lines;
  try {
    if (pdb) {
      lines.emplace(text, path);
      st = gemmi::pdb_impl::read_pdb_from_stream(*lines, path, gemmi::PdbReadOptions());
    } else {
      st = read_mmcif(text, path, display_name(path), AtomTableReading::one_pass, &notes);
    }
  } catch (const PrepError&) {
    throw;
  } catch (const std::runtime_error& e) {
    throw PrepError("cannot read the structure " + display_name(path) + ": " +
                    (lines ? with_file_line(e.what(), *lines) : e.what()));
  } catch (const std::exception&) {
    throw PrepError("cannot read the structure " + display_name(path) +
                    ": not a PDB or mmCIF file that can be read");
  }
  for (gemmi::Model& model : st.models)
    for (gemmi::Chain& chain : model.chains) {
      // A chain whose residues name neither subchain nor entity (as PyMOL writes mmCIF) is one
      // subchain to gemmi, typed as a whole: its types are judged as in a PDB file without TER.
      if (!pdb &&
          std::all_of(chain.residues.begin(), chain.residues.end(), [](const gemmi::Residue& r) {
            return r.subchain.empty() && r.entity_id.empty();
          }))
        for (gemmi::Residue& res : chain.residues) res.entity_type = gemmi::EntityType::Unknown;
      mark_entities(chain);
    }
  return st;
}

}  // namespace surfdpa::prep
