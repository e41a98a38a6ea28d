#pragma once
// What the scan accepts: the distances, contact counts and name lengths it refuses beyond, and
// the score that marks a probe point. The scan and the companion tool both read them here, so
// the tool never writes a file the scan would refuse.
#include <cstddef>
#include <cstdint>

namespace surfdpa::limits {

// Two protein beads closer than this are refused (-5000): the single-precision 0.3, widened.
inline constexpr double min_bead_distance = static_cast<double>(0.3f);

// A probe bead closer than this to a protein bead or another probe bead is refused (-5100).
inline constexpr double min_probe_distance = 1.0;

// A probe point may touch at most this many protein beads (-2000): the perturbation it adds is
// held among the contact coordinates, 600 at most.
inline constexpr std::int64_t max_contact_beads = 200;
inline constexpr std::int64_t max_contact_coordinates = 3 * max_contact_beads;

// Fewer contact beads than this cannot hold a probe in all three directions (-9).
inline constexpr std::int64_t min_contact_beads = 3;

// The file names of the input deck are texts of this many characters.
inline constexpr std::size_t file_name_length = 100;

// The score of a probe point at which a perturbed eigenvalue falls below evcut.
inline constexpr double unscorable_score = -9999.0;

}  // namespace surfdpa::limits
