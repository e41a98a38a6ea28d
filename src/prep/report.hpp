#pragma once
// What a scientist opens: PyMOL and ChimeraX scripts, and one self-contained HTML report.
#include <string>
#include <vector>

#include "prep/sites.hpp"

namespace surfdpa::prep {

// Everything a report shows, as texts already made by the export.
struct ReportContent {
  std::string name;          // the output prefix's file name: NAME_residues.cif ...
  std::string title;         // the structure
  std::string parameters;    // the run's constants and cutoffs, or empty
  std::string status;        // the scan's run report line, or empty
  std::string residues_pdb;  // the protein, residue scores as B-factors
  std::string probes_pdb;    // the probe points, scores as B-factors
  std::string profile_svg;
  std::vector<Site> sites;
  std::vector<Bead> beads;   // the beads the sites' residues refer to
  double low = 0, high = 1;  // the colour scale of the scores
};

// The colour scale of a set of residue scores: their lowest and highest finite values.
std::pair<double, double> score_scale(const std::vector<double>& per_bead);

// Why the scripts cannot load the files NAME_residues.cif and NAME_probes.cif by name, or
// nothing when they can: a name with a control character, a double quote, a backslash, or a '$'
// before a letter, digit, '_' or '{' (PyMOL reads $NAME and ${NAME} in a file name as a
// variable and offers no way to escape it), or a bracket together with a ';' or ',' (after a
// bracket PyMOL splits a line there even inside quotes).
std::string script_unfit(const std::string& name);

// PyMOL: loads NAME_residues.cif and NAME_probes.cif, colours both by score (blue-white-red
// over the stated range) and shows the top sites as labelled spheres.
std::string pymol_script(const ReportContent& content, std::size_t top);

// The same for ChimeraX.
std::string chimerax_script(const ReportContent& content, std::size_t top);

// One HTML file that needs no network: the 3D view (the 3Dmol.js library `viewer_js` embedded)
// of the protein coloured by score with the probe points, the ranked sites (a click centres
// the view on one), the profile figure, the parameters and the status.
std::string report_html(const ReportContent& content, const std::string& viewer_js);

}  // namespace surfdpa::prep
