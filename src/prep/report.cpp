/*
 * Renders a finished scan for people: a PyMOL script, a ChimeraX script and a standalone HTML
 * page, all colouring scores blue-white-red between c.low and c.high, which score_scale takes from
 * percentiles of the finite residue scores. Each output quotes names its own way: Python bytes
 * literals for PyMOL, quoted file names and letters-and-digits residue lists for ChimeraX, markup
 * escaping, base64 and script_safe for the page. script_unfit lets a caller refuse a file name the
 * ChimeraX quoting cannot carry. The scripts load CIF files named from c.name out of their own
 * folder, while the page embeds its models.
 */
#include "prep/report.hpp"

#include "prep/text.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace surfdpa::prep {

namespace {

// Scores, centres and scale ends go out with three decimals unless another format is given.
std::string number(double x, const char* format = "%.3f") { return formatted(x, format); }

// Text placed inside a <script> element must not close it early.
std::string script_safe(std::string text) {
  // The step of 3 moves past the inserted "<\/", so the loop never finds its own replacement
  // again.
  for (std::size_t at = 0; (at = text.find("</", at)) != std::string::npos; at += 3)
    text.replace(at, 2, "<\\/");
  return text;
}

std::string residue_text(const Site& site, const std::vector<Bead>& beads) {
  std::string text;
  for (const std::size_t b : site.residues) text += (text.empty() ? "" : ", ") + beads[b].residue;
  // A site without lining residues shows as "-".
  return text.empty() ? "-" : text;
}

// " (also chains B, D)" for a site found the same in chains of one sequence.
std::string also_in_text(const Site& site) {
  std::string chains;
  // Each entry of also_in is one character, a chain name; the list is escaped as it goes into
  // HTML.
  for (const char c : site.also_in) chains += std::string(chains.empty() ? "" : ", ") + c;
  return chains.empty() ? "" : " (also chains " + markup_escaped(chains) + ")";
}

// A file name in a ChimeraX command, in double quotes so that blanks, ';' and '#' stay part of
// it; a leading '~' would name a home folder, so './' goes ahead of it.
std::string script_file(const std::string& name) {
  // rfind from position 0 tests only whether the name starts with '~'.
  return "\"" + std::string(name.rfind('~', 0) == 0 ? "./" : "") + name + "\"";
}

// Bytes as a Python bytes literal: printable ASCII as it is but for the quote and the backslash,
// every other byte as \xHH, so that no name can end the literal or the line it stands in.
std::string python_bytes(const std::string& bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string text = "b\"";
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    // Example: a byte 0x0a becomes \x0a, high nibble then low nibble taken from digits; a double
    // quote becomes \x22.
    if (byte >= 0x20 && byte < 0x7f && c != '"' && c != '\\')
      text += c;
    else
      text += {'\\', 'x', digits[byte >> 4], digits[byte & 15]};
  }
  return text + "\"";
}

// The scripts' first comment lines: what they show and how the colours read. PyMOL splits
// every line outside a Python block at ';', comments too: they hold none.
std::string script_head(const ReportContent& c, const char* selection) {
  // scored counts the residues with a finite score, the pool the scale's ends are taken from.
  const auto scored = std::count_if(c.per_bead.begin(), c.per_bead.end(),
                                    [](double x) { return std::isfinite(x); });
  // A share of 0.05 prints as percentile 5, as %g drops trailing zeros.
  const auto percentile = [](double share) { return "percentile " + formatted(share * 100, "%g"); };
  return "# surfdpa residue scores of " + safe_token(c.title) + ": blue " + number(c.low) + " (" +
         percentile(scale_percentiles.first) + " of the " + std::to_string(scored) +
         " residues with a probe point near) - white - red " + number(c.high) + " (" +
         percentile(scale_percentiles.second) +
         "), each end colour held beyond. Grey: no probe point near (B-factor 0). Probe points "
         "on the same scale.\n"
         "# Ligands as sticks, the top sites as spheres, the first " +
         std::to_string(labelled_sites) + " labelled in their colours, the others grey. The "
         "residues lining site N are the " + selection + " site_N.\n";
}

// A site's colour in the scripts, as hex digits: grey past the labelled sites.
bool labelled(const Site& site) { return site.rank <= labelled_sites; }
std::string site_hex(const Site& site) {
  // The + 1 skips the colour text's first character, its '#', as each script writes its own
  // prefix: "0x" for PyMOL, "#" for ChimeraX.
  return (labelled(site) ? site_colour(site.rank) : other_site_colour) + 1;
}

}  // namespace

std::string script_unfit(const std::string& name) {
  // An empty result means the name is usable. Control characters and the two characters that would
  // end or escape script_file's double quotes are refused.
  for (const char c : name) {
    if (is_control(c)) return "the file name holds a control character";
    if (c == '"' || c == '\\')
      return std::string("the file name holds '") + c +
             "', which ChimeraX would not read as written";
  }
  return {};
}

std::pair<double, double> score_scale(const std::vector<double>& per_bead) {
  std::vector<double> scores;
  for (const double x : per_bead)
    if (std::isfinite(x)) scores.push_back(x);
  // With no finite score the scale is 0 to 1.
  if (scores.empty()) return {0, 1};
  std::sort(scores.begin(), scores.end());
  // at picks the sorted score at floor(share × (n − 1)): with 11 scores, shares 0.25 and 0.75 give
  // indices 2 and 7.
  const auto at = [&](double share) {
    return scores[static_cast<std::size_t>(share * static_cast<double>(scores.size() - 1))];
  };
  const double low = at(scale_percentiles.first), high = at(scale_percentiles.second);
  // A flat scale, high not above low, is widened to low + 1 so the colour ramp has a length.
  return {low, high > low ? high : low + 1};
}

namespace {

// A residue as the mmCIF export names it, chain and number with its insertion code, as PyMOL
// gives them: (b"A", b"52A").
std::string pymol_residue(const Bead& bead) {
  // A blank insertion code adds nothing; chain and number with code become bytes literals, matched
  // in the script against os.fsencode of PyMOL's chain and resi.
  const std::string icode = bead.id.icode == ' ' ? "" : printable(std::string(1, bead.id.icode));
  return "(" + python_bytes(printable(bead.id.chain)) + ", " +
         python_bytes(std::to_string(bead.id.number) + icode) + ")";
}

// One site of the PyMOL script: rank, colour, label, centre, lining residues.
std::string pymol_site(const Site& s, const std::vector<Bead>& beads) {
  std::string residues;
  for (const std::size_t b : s.residues)
    residues += (residues.empty() ? "" : ", ") + pymol_residue(beads[b]);
  // One Python tuple per site: rank, colour as "0x" and hex digits, a label only for labelled
  // sites, the centre to three decimals, and the lining residues as a set of (chain, number)
  // tuples.
  return "        (" + std::to_string(s.rank) + ", \"0x" + site_hex(s) + "\", \"" +
         (labelled(s) ? "site " + std::to_string(s.rank) : "") + "\", [" + number(s.centre[0]) +
         ", " + number(s.centre[1]) + ", " + number(s.centre[2]) + "], {" + residues + "}),\n";
}

bool alphanumeric(const std::string& text) {
  // An empty text is not alphanumeric, so residues with an empty chain name drop out of the
  // ChimeraX list.
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0;
  });
}

// A site's lining residues as a ChimeraX residue list ("/A:139,140/B:12"): those whose chain
// name and insertion code are letters and digits, which such a list holds as they are.
std::string chimerax_residues(const Site& s, const std::vector<Bead>& beads) {
  std::string list, chain;
  for (const std::size_t b : s.residues) {
    const ResidueId& id = beads[b].id;
    const std::string icode = id.icode == ' ' ? "" : std::string(1, id.icode);
    // Residues whose chain or insertion code is not all letters and digits are left out rather
    // than quoted.
    if (!alphanumeric(id.chain) || !(icode.empty() || alphanumeric(icode))) continue;
    // The "/chain:" prefix is written only when the chain differs from the previous kept residue;
    // the first always gets one, as chain starts empty and empty names were skipped.
    list += (id.chain == chain ? "," : "/" + id.chain + ":") + std::to_string(id.number) + icode;
    chain = id.chain;
  }
  return list;
}

}  // namespace

// The Python block, run inside PyMOL, deletes objects of the same names first so a second run
// replaces the view, loads both CIF files as raw bytes, colours atoms with B-factor 0 grey60 and
// the rest on the blue-white-red spectrum, and selects each site's atoms by matching every atom's
// (chain, resi) against the site's residue set, or selects none. The try/finally removes the
// helper function after it runs, even when it raises.
std::string pymol_script(const ReportContent& c, std::size_t top) {
  // Only sites ranked top or better are listed, in the order of c.sites.
  std::string sites;
  for (const Site& s : c.sites)
    if (s.rank <= top) sites += pymol_site(s, c.beads);
  // The script finds its files beside itself: PyMOL names the script it runs __script__.
  return script_head(c, "selection") +
         "# Open it from any folder (pymol FOLDER/NAME_view.pml, File > Run Script, @): it loads "
         "the files the export wrote beside it.\n" +
         R"py(python
def surfdpa_view():
    import os
    from pymol import cmd, util, CmdException
    script = globals().get("__script__", "")
    folder = os.path.dirname(os.path.abspath(script)) if os.path.isfile(script) else os.getcwd()
    files = {"residue_scores": )py" + python_bytes(c.name + "_residues.cif") +
         R"py(, "probe_scores": )py" + python_bytes(c.name + "_probes.cif") + R"py(}
    paths = {name: os.path.join(os.fsencode(folder), file) for name, file in files.items()}
    for path in paths.values():
        if not os.path.isfile(path):
            raise CmdException("surfdpa: " + os.fsdecode(path) + " is not there: "
                               "keep this script in the folder of the files it shows")
    for name in ("residue_scores", "probe_scores", "site_centres"):
        cmd.delete(name)
    for name, path in paths.items():
        with open(path, "rb") as data:
            cmd.load_raw(data.read(), "cif", name)
        cmd.hide("everything", name)
        cmd.color("grey60", name)
        cmd.spectrum("b", "blue_white_red", name + " and not b = 0", )py" +
         number(c.low) + ", " + number(c.high) + R"py()
    cmd.show("cartoon", "residue_scores")
    cmd.select("ligands", "residue_scores and (organic or inorganic)", enable=0)
    cmd.show("sticks", "ligands")
    cmd.show("spheres", "ligands and inorganic")
    cmd.set("sphere_scale", 0.4, "ligands and inorganic")
    util.cbay("ligands")
    cmd.show("spheres", "probe_scores")
    cmd.set("sphere_scale", 0.25, "probe_scores")
    atoms = []
    cmd.iterate("residue_scores", "atoms.append((index, chain, resi))", space={"atoms": atoms})
    atoms = [(index, (os.fsencode(chain), os.fsencode(resi))) for index, chain, resi in atoms]
    for rank, colour, label, centre, residues in [
)py" + sites + R"py(    ]:
        index = "+".join(str(i) for i, residue in atoms if residue in residues)
        cmd.select("site_%d" % rank, "residue_scores and index " + index if index else "none",
                   enable=0)
        cmd.pseudoatom("site_centres", resi=rank, pos=centre, vdw=1.2, color=colour, label=label)
        cmd.set("label_bg_color", colour, "site_centres and resi %d" % rank)
    cmd.show_as("spheres", "site_centres")
    cmd.show("labels", "site_centres")
    for setting, value in (("float_labels", 1), ("label_color", "black"), ("label_size", 16),
                           ("label_bg_transparency", 0.15), ("label_font_id", 7),
                           ("label_position", [0, 0, 25])):
        cmd.set(setting, value, "site_centres")
    cmd.orient("residue_scores")
    cmd.clip("near", 30)
try:
    surfdpa_view()
finally:
    del surfdpa_view
python end
)py";
}

std::string chimerax_script(const ReportContent& c, std::size_t top) {
  // The same palette line serves both models: after each model is painted light grey, atoms with a
  // nonzero B-factor get the ramp, so residues and probe points without a score stay grey.
  const std::string palette =
      " palette blue:white:red range " + number(c.low) + "," + number(c.high) + "\n";
  // The script then calls the residue file #1 and the probe file #2, opened in that order.
  std::string text =
      script_head(c, "named residue list") +
      "# ChimeraX opens the files a script names from the folder of the script.\n"
      "open " + script_file(c.name + "_residues.cif") + "\nopen " +
      script_file(c.name + "_probes.cif") +
      "\nhide #1 atoms\ncartoon #1\ncolor #1 lightgray\ncolor bfactor #1@@bfactor!=0" + palette +
      "show #1&ligand atoms\nstyle #1&ligand stick\ncolor #1&ligand&C yellow\n"
      "color #1&ligand byhetero\nstyle #2 sphere\nsize #2 atomRadius 0.35\n"
      "color #2 lightgray\ncolor bfactor #2@@bfactor!=0" + palette;
  for (const Site& s : c.sites) {
    // The loop stops at the first site ranked past top, so it takes the listed order as rank
    // order.
    if (s.rank > top) break;
    // Each site's marker gets a model of its own from #11 on: rank 1 is #11, rank 3 is #13.
    const std::string rank = std::to_string(s.rank), model = "#" + std::to_string(10 + s.rank);
    // A site none of whose residues can be written as a ChimeraX list gets no name, yet still its
    // marker.
    if (const std::string residues = chimerax_residues(s, c.beads); !residues.empty())
      text += "name site_" + rank + " #1" + residues + "\n";
    text += "marker " + model + " position " + number(s.centre[0]) + "," + number(s.centre[1]) +
            "," + number(s.centre[2]) + " color #" + site_hex(s) + " radius 1.2\n";
    // Only labelled sites get a text label; the rest show as grey markers.
    if (labelled(s)) text += "label " + model + " atoms text \"site " + rank + "\" height 1.5\n";
  }
  return text + "view #1\n";
}

// Each site yields a table row and an object in the page's sites array. The page's script uses a
// row's data-site, rank − 1, as the position in that array and labels a site 'site ' + (position +
// 1), so rows and spheres agree when c.sites holds ranks 1, 2, 3 in order.
std::string report_html(const ReportContent& c, const std::string& viewer_js) {
  std::string rows;
  std::string centres = "[";
  for (const Site& s : c.sites) {
    // Sites past labelled_sites share the grey colour in the table, the spheres and the highlight.
    const bool top = s.rank <= labelled_sites;
    const std::string colour = top ? site_colour(s.rank) : other_site_colour;
    std::string ligands;
    for (const std::string& l : s.ligands) ligands += (ligands.empty() ? "" : ", ") + l;
    // Every text cell is escaped; numbers come from formatted with fixed decimals.
    rows += "<tr data-site=\"" + std::to_string(s.rank - 1) +
            "\"><td><span class=\"dot\" style=\"background:" + colour + "\"></span>" +
            std::to_string(s.rank) + "</td><td>" + number(s.combined, "%.3f") + "</td><td>" +
            number(s.best, "%.4f") + "</td><td>" + number(s.percentile, "%.1f") + "</td><td>" +
            number(s.buriedness, "%.1f") + "</td><td>" + std::to_string(s.points.size()) +
            "</td><td>" + markup_escaped(residue_text(s, c.beads)) + also_in_text(s) + "</td><td>" +
            markup_escaped(ligands.empty() ? "-" : ligands) + "</td></tr>\n";
    std::string points, residues;
    // The point indices are passed to 3Dmol as atom indices of the probe model, to restyle and
    // zoom to the site's points.
    for (const std::size_t p : s.points) points += (points.empty() ? "" : ",") + std::to_string(p);
    // Lining residues as the embedded PDB model names them: the chain's label and the number.
    for (const std::size_t b : s.residues)
      residues += std::string(residues.empty() ? "" : ",") + "[" +
                  std::to_string(static_cast<int>(static_cast<unsigned char>(c.beads[b].chain))) +
                  "," + std::to_string(c.beads[b].id.number) + "]";
    // Every entry but the first follows a comma; each residue's chain goes in as its character
    // code, turned back with String.fromCharCode in the page, so no chain character lands in
    // script text.
    centres += std::string(centres.size() > 1 ? "," : "") + "{x:" + number(s.centre[0]) +
               ",y:" + number(s.centre[1]) + ",z:" + number(s.centre[2]) + ",colour:'" + colour +
               "',labelled:" + (top ? "true" : "false") + ",points:[" + points +
               "],residues:[" + residues + "]}";
  }
  centres += "]";
  // The models travel base64-encoded in text/plain script elements and are decoded in the page
  // with atob and TextDecoder, while viewer_js goes inline through script_safe and the profile SVG
  // as it is. In the page, clamp marks atoms with B-factor 0 as unscored before pulling all values
  // just inside the scale, and show restores the base style before highlighting one site's probe
  // points and lining residues, moving the single extra label used for grey sites, and zooming to
  // the points.
  std::string html = R"(<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8">
<title>surfdpa report: )" +
                     markup_escaped(c.title) + R"(</title>
<style>
body { font-family: sans-serif; margin: 24px; color: #222; }
h1 { font-size: 22px; margin-bottom: 4px; }
#view { width: 100%; max-width: 960px; height: 560px; position: relative; border: 1px solid #ccc; }
table { border-collapse: collapse; margin-top: 8px; }
td, th { border-bottom: 1px solid #ddd; padding: 4px 10px; text-align: left; font-size: 13px; vertical-align: top; }
tr[data-site] { cursor: pointer; }
tr[data-site]:hover { background: #f0f4ff; }
tr.chosen { background: #ffe9a8; }
.sites { max-height: 420px; overflow-y: auto; max-width: 1200px; }
.dot { display: inline-block; width: 10px; height: 10px; border-radius: 5px; margin-right: 6px; }
.note { color: #555; font-size: 13px; }
pre { background: #f6f6f6; padding: 8px; font-size: 12px; white-space: pre-wrap; }
</style></head><body>
<h1>surfdpa report: )" +
                     markup_escaped(c.title) + R"(</h1>
<p class="note">Residues and probe points coloured by score, blue ()" +
                     number(c.low) + R"(, the residues' 5th percentile) - white - red ()" +
                     number(c.high) + R"(, their 95th); ligands as sticks, metal ions as
spheres, waters hidden; the top )" + std::to_string(labelled_sites) +
                     R"( sites as labelled spheres, the others grey. Click a site in the table to
zoom to it and show its points and lining residues. Drag to rotate, scroll to zoom.</p>
<div id="view"></div>
<p id="status" class="note">loading the 3D view...</p>
<h2>Ranked sites</h2>
<div class="sites"><table><tr><th>rank</th><th>combined</th><th>best score</th><th>percentile</th><th>buried</th><th>points</th><th>residues</th><th>ligands</th></tr>
)" + rows + R"(</table></div>
<h2>Profile</h2>
)" + c.profile_svg + R"(
<h2>Run</h2>
<pre>)" + markup_escaped(c.parameters.empty() ? "(parameters not given)" : c.parameters) +
                     "\n" +
                     markup_escaped(c.status.empty()
                                        ? "(run report not given)"
                                        : "run report (status, CPU seconds):" + c.status) +
                     R"(</pre>
<script type="text/plain" id="residues">)" +
                     base64(c.residues_pdb) + R"(</script>
<script type="text/plain" id="probes">)" +
                     base64(c.probes_pdb) + R"(</script>
<script>)" + script_safe(viewer_js) +
                     R"(</script>
<script>
(function () {
  var status = document.getElementById('status');
  window.addEventListener('error', function (event) {
    status.textContent = 'the 3D view failed: ' + event.message;
  });
  // The models are embedded as base64, so that no name in them can become markup.
  function model(id) {
    var bytes = atob(document.getElementById(id).textContent);
    return new TextDecoder().decode(Uint8Array.from(bytes, function (c) { return c.charCodeAt(0); }));
  }
  try {
    var low = )" + number(c.low) +
                     ", high = " + number(c.high) + R"(;
    var sites = )" + centres +
                     R"(;
    var viewer = $3Dmol.createViewer(document.getElementById('view'), {backgroundColor: 'white'});
    // 3Dmol's RWB runs red to blue from its first bound to its second: red marks high scores.
    // Scores beyond the scale take its end colours (clamped here, as 3Dmol draws them black); an
    // atom without a probe near its residue (score 0) is drawn light grey.
    var scheme = {prop: 'b', gradient: new $3Dmol.Gradient.RWB(high, low)};
    var grey = '#d9d9d9';
    function clamp(m) {
      m.selectedAtoms({}).forEach(function (a) {
        a.unscored = a.b === 0;
        // 3Dmol draws a value at the very end of its gradient black too: just inside it.
        var margin = (high - low) * 1e-6;
        a.b = Math.min(Math.max(a.b, low + margin), high - margin);
      });
    }
    function unscored(a) { return a.unscored; }
    var waters = ['HOH', 'WAT', 'DOD', 'H2O'];
    var ions = ['ZN', 'MG', 'CA', 'MN', 'FE', 'CU', 'CO', 'NI', 'NA', 'K', 'CD', 'HG', 'CL'];
    var protein = viewer.addModel(model('residues'), 'pdb');
    var probes = viewer.addModel(model('probes'), 'pdb');
    clamp(protein);
    clamp(probes);
    function baseStyle() {
      viewer.setStyle({model: protein}, {cartoon: {colorscheme: scheme}});
      viewer.setStyle({model: protein, predicate: unscored}, {cartoon: {color: grey}});
      viewer.setStyle({model: protein, hetflag: true}, {stick: {radius: 0.25}});
      viewer.setStyle({model: protein, hetflag: true, elem: ions}, {sphere: {scale: 0.5}});
      viewer.setStyle({model: protein, resn: waters}, {});
      viewer.setStyle({model: probes}, {sphere: {radius: 0.3, colorscheme: scheme}});
      viewer.setStyle({model: probes, predicate: unscored}, {sphere: {radius: 0.3, color: grey}});
    }
    baseStyle();
    var ligandAtoms = viewer.getModel(0).selectedAtoms({hetflag: true}).filter(function (a) {
      return waters.indexOf(a.resn) < 0;
    }).length;
    var chosenLabel = null;
    sites.forEach(function (s, i) {
      var centre = {x: s.x, y: s.y, z: s.z};
      viewer.addSphere({center: centre, radius: s.labelled ? 1.2 : 0.8, color: s.colour, alpha: 0.85});
      if (s.labelled)
        viewer.addLabel('site ' + (i + 1), {position: centre, fontSize: 12, backgroundOpacity: 0.6});
    });
    viewer.zoomTo({model: protein});
    viewer.render();
    function show(i, row) {
      var s = sites[i];
      baseStyle();
      viewer.setStyle({model: probes, index: s.points}, {sphere: {radius: 0.6, color: s.colour}});
      s.residues.forEach(function (r) {
        viewer.addStyle({model: protein, chain: String.fromCharCode(r[0]), resi: r[1]},
                        {stick: {radius: 0.2, colorscheme: scheme}});
      });
      if (chosenLabel) viewer.removeLabel(chosenLabel);
      chosenLabel = s.labelled ? null : viewer.addLabel('site ' + (i + 1),
          {position: {x: s.x, y: s.y, z: s.z}, fontSize: 12, backgroundOpacity: 0.6});
      document.querySelectorAll('tr.chosen').forEach(function (r) { r.classList.remove('chosen'); });
      row.classList.add('chosen');
      viewer.zoomTo({model: probes, index: s.points}, 600);
      viewer.render();
    }
    document.querySelectorAll('tr[data-site]').forEach(function (row) {
      row.addEventListener('click', function () { show(Number(row.getAttribute('data-site')), row); });
    });
    status.textContent = 'view ready: ' + viewer.getModel(0).selectedAtoms({}).length +
                         ' protein atoms, ' + ligandAtoms + ' ligand atoms, ' + sites.length +
                         ' sites';
  } catch (error) {
    status.textContent = 'the 3D view could not start: ' + error;
  }
})();
</script>
</body></html>
)";
  return html;
}

}  // namespace surfdpa::prep
