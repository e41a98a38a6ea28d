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
  std::string version;       // the tool's name and version
  std::string parameters;    // the run's parameters, one per line, or empty
  std::string status;        // the scan's run report line, or empty
  std::string residues_pdb;  // the protein, residue scores as B-factors
  std::string probes_pdb;    // the probe points, scores as B-factors
  std::string profile_svg;
  std::vector<Site> sites;
  std::vector<Bead> beads;   // the beads the sites' residues refer to
  std::vector<double> per_bead;  // each bead's residue score, NaN where no probe is near
  double low = 0, high = 1;  // the colour scale of the scores
};

// The colour scale of a set of residue scores: from their 5th to their 95th percentile (of the
// finite ones), so that one extreme residue cannot wash out the rest; scores beyond take the
// end colours.
inline constexpr std::pair<double, double> scale_percentiles = {0.05, 0.95};
std::pair<double, double> score_scale(const std::vector<double>& per_bead);

// Why the ChimeraX script cannot open the files NAME_residues.cif and NAME_probes.cif by name,
// or nothing when it can: a name with a control character, a double quote or a backslash,
// which a file name in double quotes cannot hold as written. The PyMOL script carries any name.
std::string script_unfit(const std::string& name);

// PyMOL: one Python block that finds NAME_residues.cif and NAME_probes.cif beside the script
// (PyMOL names the script it runs __script__; pasted, it looks in the current folder), says so
// and loads nothing when one is not there, and loads them as the objects residue_scores and
// probe_scores. Both are coloured by score, blue (content.low) - white - red (content.high),
// grey where no probe is near (B-factor 0); ligands are sticks (the selection `ligands`), waters
// hidden; the sites up to rank `top` are spheres in the object site_centres, the first
// labelled_sites labelled in their colours, and the residues lining site N the selection
// site_N. Every name is a Python bytes literal with all but printable ASCII escaped, so no
// name can end it or become code; the comments before the block hold no ';', at which PyMOL
// splits a line.
std::string pymol_script(const ReportContent& content, std::size_t top);

// The same for ChimeraX, which opens a script's files from the script's own folder: the files
// by name in double quotes, the sites as markers, a site's lining residues the named residue
// list site_N (those of chains named by letters and digits, which such a list holds as they are).
std::string chimerax_script(const ReportContent& content, std::size_t top);

// One HTML file that needs no network: the 3D view (the 3Dmol.js library `viewer_js` embedded)
// of the protein coloured by score with the probe points, the ranked sites (a click centres
// the view on one), the profile figure, the parameters and the status.
std::string report_html(const ReportContent& content, const std::string& viewer_js);

}  // namespace surfdpa::prep
