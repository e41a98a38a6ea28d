#include "prep/report.hpp"

#include "prep/text.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace surfdpa::prep {

namespace {

std::string number(double x, const char* format = "%.3f") { return formatted(x, format); }

// Text placed inside a <script> element must not close it early.
std::string script_safe(std::string text) {
  for (std::size_t at = 0; (at = text.find("</", at)) != std::string::npos; at += 3)
    text.replace(at, 2, "<\\/");
  return text;
}

std::string residue_text(const Site& site, const std::vector<Bead>& beads) {
  std::string text;
  for (const std::size_t b : site.residues) text += (text.empty() ? "" : ", ") + beads[b].residue;
  return text.empty() ? "-" : text;
}

// A file name in a PyMOL or ChimeraX command, in double quotes so that blanks, ';' and '#'
// stay part of it; a leading '~' would name a home folder, so './' goes ahead of it.
std::string script_file(const std::string& name) {
  return "\"" + std::string(name.rfind('~', 0) == 0 ? "./" : "") + name + "\"";
}

}  // namespace

std::string script_unfit(const std::string& name) {
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (is_control(c))
      return "the file name holds a control character";
    if (c == '"' || c == '\\')
      return std::string("the file name holds '") + c +
             "', which PyMOL or ChimeraX would not read as written";
    const char next = i + 1 < name.size() ? name[i + 1] : ' ';
    if (c == '$' && (std::isalnum(static_cast<unsigned char>(next)) || next == '_' || next == '{'))
      return "the file name holds '$" + std::string(1, next) +
             "', which PyMOL reads as a variable";
  }
  if (name.find_first_of("()[]{}") != std::string::npos &&
      name.find_first_of(";,") != std::string::npos)
    return "the file name holds a bracket and a ';' or ',', which PyMOL then splits at even "
           "inside quotes";
  return {};
}

std::pair<double, double> score_scale(const std::vector<double>& per_bead) {
  double low = INFINITY, high = -INFINITY;
  for (const double x : per_bead)
    if (std::isfinite(x)) low = std::min(low, x), high = std::max(high, x);
  if (!std::isfinite(low)) return {0, 1};
  return {std::min(low, 0.0), high > low ? high : low + 1};
}

std::string pymol_script(const ReportContent& c, std::size_t top) {
  const std::string range = "minimum=" + number(c.low) + ", maximum=" + number(c.high);
  std::string text =
      "# surfdpa scores of " + safe_token(c.title) + ": residue and probe colours run blue (" +
      number(c.low) + ") - white - red (" + number(c.high) +
      "), the top sites labelled spheres\n"
      "load " +
      script_file(c.name + "_residues.cif") + ", protein\nload " +
      script_file(c.name + "_probes.cif") + ", probes\n"
      "hide everything\nshow cartoon, protein\nspectrum b, blue_white_red, protein, " +
      range +
      "\nshow spheres, probes\nset sphere_scale, 0.25, probes\n"
      "spectrum b, blue_white_red, probes, " +
      range + "\n";
  for (const Site& s : c.sites) {
    if (s.rank > top) break;
    const std::string id = "site" + std::to_string(s.rank);
    text += "pseudoatom " + id + ", pos=[" + number(s.centre[0]) + ", " + number(s.centre[1]) +
            ", " + number(s.centre[2]) + "], label=\"site " + std::to_string(s.rank) + "\"\n" +
            "show spheres, " + id + "\nset sphere_scale, 1.2, " + id + "\ncolor 0x" +
            std::string(site_colour(s.rank) + 1) + ", " + id + "\n";
  }
  return text + "set label_size, 20\norient protein\n";
}

std::string chimerax_script(const ReportContent& c, std::size_t top) {
  const std::string palette =
      "palette blue:white:red range " + number(c.low) + "," + number(c.high);
  std::string text = "# surfdpa scores of " + safe_token(c.title) +
                     ": residue and probe colours run blue (" + number(c.low) + ") - white - red (" +
                     number(c.high) +
                     "), the top sites labelled spheres\n"
                     "open " +
                     script_file(c.name + "_residues.cif") + "\nopen " +
                     script_file(c.name + "_probes.cif") + "\n"
                     "hide #1 atoms\ncartoon #1\ncolor bfactor #1 " +
                     palette + "\nstyle #2 sphere\nsize #2 atomRadius 0.35\ncolor bfactor #2 " +
                     palette + "\n";
  for (const Site& s : c.sites) {
    if (s.rank > top) break;
    const std::string model = "#" + std::to_string(10 + s.rank);
    text += "marker " + model + " position " + number(s.centre[0]) + "," + number(s.centre[1]) +
            "," + number(s.centre[2]) + " color " + site_colour(s.rank) + " radius 1.2\nlabel " +
            model + " atoms text \"site " + std::to_string(s.rank) + "\" height 1.5\n";
  }
  return text + "view #1\n";
}

std::string report_html(const ReportContent& c, const std::string& viewer_js) {
  std::string rows;
  std::string centres = "[";
  for (const Site& s : c.sites) {
    rows += "<tr data-site=\"" + std::to_string(s.rank - 1) +
            "\"><td><span class=\"dot\" style=\"background:" + site_colour(s.rank) + "\"></span>" +
            std::to_string(s.rank) + "</td><td>" + std::to_string(s.points.size()) + "</td><td>" +
            number(s.best, "%.4f") + "</td><td>" + number(s.mean, "%.4f") + "</td><td>" +
            number(s.centre[0], "%.2f") + " " + number(s.centre[1], "%.2f") + " " +
            number(s.centre[2], "%.2f") + "</td><td>" + markup_escaped(residue_text(s, c.beads)) +
            "</td></tr>\n";
    std::string points;
    for (const std::size_t p : s.points) points += (points.empty() ? "" : ",") + std::to_string(p);
    centres += std::string(centres.size() > 1 ? "," : "") + "{x:" + number(s.centre[0]) +
               ",y:" + number(s.centre[1]) + ",z:" + number(s.centre[2]) + ",colour:'" +
               site_colour(s.rank) + "',points:[" + points + "]}";
  }
  centres += "]";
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
.dot { display: inline-block; width: 10px; height: 10px; border-radius: 5px; margin-right: 6px; }
.note { color: #555; font-size: 13px; }
pre { background: #f6f6f6; padding: 8px; font-size: 12px; white-space: pre-wrap; }
</style></head><body>
<h1>surfdpa report: )" +
                     markup_escaped(c.title) + R"(</h1>
<p class="note">Residues and probe points coloured by score, blue ()" +
                     number(c.low) + R"() - white - red ()" + number(c.high) +
                     R"(); the ranked sites as
coloured spheres. Click a site in the table to centre the view on it. Drag to rotate, scroll to
zoom.</p>
<div id="view"></div>
<p id="status" class="note">loading the 3D view...</p>
<h2>Ranked sites</h2>
<table><tr><th>rank</th><th>points</th><th>best score</th><th>mean score</th><th>centre (x y z)</th><th>residues</th></tr>
)" + rows + R"(</table>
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
    var scheme = {prop: 'b', gradient: new $3Dmol.Gradient.RWB(high, low)};
    var protein = viewer.addModel(model('residues'), 'pdb');
    viewer.setStyle({model: protein}, {cartoon: {colorscheme: scheme}});
    var probes = viewer.addModel(model('probes'), 'pdb');
    viewer.setStyle({model: probes}, {sphere: {radius: 0.3, colorscheme: scheme}});
    sites.forEach(function (s, i) {
      var centre = {x: s.x, y: s.y, z: s.z};
      viewer.addSphere({center: centre, radius: 1.2, color: s.colour, alpha: 0.85});
      viewer.addLabel('site ' + (i + 1), {position: centre, fontSize: 12, backgroundOpacity: 0.6});
    });
    viewer.zoomTo({model: protein});
    viewer.render();
    document.querySelectorAll('tr[data-site]').forEach(function (row) {
      row.addEventListener('click', function () {
        var s = sites[Number(row.getAttribute('data-site'))];
        viewer.center({model: probes, index: s.points}, 600);
      });
    });
    status.textContent = 'view ready: ' + viewer.getModel(0).selectedAtoms({}).length +
                         ' protein atoms, ' + sites.length + ' sites';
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
