// The files of surfdpa-prep that other programs run: the HTML report and the PyMOL and ChimeraX
// scripts. Whatever the names (title, file name, residue labels, the embedded models, the
// run's parameters and report line), the report holds exactly the markup characters it holds
// with empty names and is valid UTF-8; the PyMOL script is printable ASCII and, with its Python
// bytes literals emptied, the same as with plain names; each ChimeraX script line is one of the
// script's own commands, with no ';' outside the quotes of a file name, and loads the files by
// their names.
// Input: title, name, residue label, residues model, probes model, parameters, status, each
// ending at "\n@@\n".
#include <cstdint>
#include <string>

#include "fuzz_input.hpp"
#include "prep/report.hpp"
#include "prep/text.hpp"

namespace {

using surfdpa::prep::ReportContent;

ReportContent content_of(const std::vector<std::string_view>& parts) {
  ReportContent c;
  c.title = parts[0];
  c.name = parts[1];
  c.residues_pdb = parts[3];
  c.probes_pdb = parts[4];
  c.parameters = parts[5];
  c.status = parts[6];
  c.profile_svg = "<svg></svg>";
  for (int i = 0; i < 3; ++i)
    c.beads.push_back({{1.0 * i, 0, 0}, "ALA", 'A', std::string(parts[2]) + std::to_string(i),
                       {std::string(parts[2]), i, parts[2].empty() ? ' ' : parts[2][0]}});
  for (std::size_t rank = 1; rank <= 12; ++rank) {
    surfdpa::prep::Site s;
    s.rank = rank;
    s.points = {rank};
    s.best = s.mean = 2.0;
    s.residues = {0, rank % 3};
    c.sites.push_back(s);
  }
  return c;
}

std::size_t count_of(const std::string& text, const std::string& characters) {
  std::size_t n = 0;
  for (const char c : text) n += characters.find(c) != std::string::npos;
  return n;
}

bool valid_utf8(const std::string& text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    const std::size_t n = c < 0x80 ? 1 : c >= 0xc2 && c < 0xe0 ? 2 : c >= 0xe0 && c < 0xf0 ? 3
                          : c >= 0xf0 && c < 0xf5                ? 4
                                                                 : 0;
    if (n == 0 || i + n > text.size()) return false;
    for (std::size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xc0) != 0x80) return false;
    i += n;
  }
  return true;
}

// Every line starts with one of the script's own words, and outside double quotes holds no ';'
// (PyMOL and ChimeraX start a new command there) and no other quote.
bool sound_script(const std::string& script, const std::vector<std::string>& words,
                  const std::string& name) {
  std::size_t start = 0, loads = 0;
  while (start < script.size()) {
    const std::size_t end = script.find('\n', start);
    if (end == std::string::npos) return false;
    const std::string line = script.substr(start, end - start);
    start = end + 1;
    bool known = false;
    for (const std::string& w : words) known = known || line.rfind(w + " ", 0) == 0;
    if (!known) return false;
    bool quoted = false;
    for (const char c : line) {
      if (c == '"') quoted = !quoted;
      if (!quoted && (c == ';' || c == '\'' || c == '`')) return false;
    }
    if (quoted) return false;
    loads += line.find("\"" + name + "_residues.cif\"") != std::string::npos ||
             line.find("\"./" + name + "_residues.cif\"") != std::string::npos;
  }
  return loads == 1;
}

// A PyMOL script with the text of every Python bytes literal b"..." left out, or nothing when
// it holds a byte that is not printable ASCII or a line break. A literal's closing quote is
// kept as it is: text such as ' b' just before it opens no literal.
std::string without_literals(const std::string& script) {
  std::string rest;
  for (std::size_t i = 0; i < script.size(); ++i) {
    const char c = script[i];
    if (c != '\n' && (c < ' ' || c > '~')) return {};
    rest += c;
    if (c == '"' && i > 0 && script[i - 1] == 'b' &&
        (i < 2 || script[i - 2] == ' ' || script[i - 2] == '(' || script[i - 2] == '{')) {
      while (i + 1 < script.size() && script[i + 1] != '"') ++i;
      if (i + 1 < script.size()) rest += script[++i];
    }
  }
  return rest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace surfdpa::prep;
  const auto parts = surfdpa::fuzz::parts_of(data, size, 7);
  const ReportContent content = content_of(parts);
  const std::string html = report_html(content, "var viewer;");
  ReportContent plain = content_of(std::vector<std::string_view>(7, ""));
  plain.title = plain.name = "x";
  const std::string expected = report_html(plain, "var viewer;");
  const std::string markup = "<>\"'";
  if (count_of(html, markup) != count_of(expected, markup) || !valid_utf8(html)) __builtin_trap();

  // The title stands in a comment, reduced to the characters safe_token keeps.
  ReportContent safe_title = plain;
  safe_title.title = safe_token(content.title);
  const std::string pymol = without_literals(pymol_script(content, 10));
  if (pymol.empty() || pymol != without_literals(pymol_script(safe_title, 10))) __builtin_trap();
  if (!script_unfit(content.name).empty()) return 0;  // left out, with its reason
  if (!sound_script(chimerax_script(content, 10),
                    {"#", "open", "hide", "cartoon", "color", "show", "style", "size", "name",
                     "marker", "label", "view"},
                    content.name))
    __builtin_trap();
  return 0;
}
