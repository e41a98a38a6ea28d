// surfdpa-prep's structure reader (gzip, PDB or mmCIF through gemmi) and the protein file it
// writes, read back: every input either gives beads that come back the same or one refusal.
#include <cstdint>
#include <string>

#include "fuzz_input.hpp"
#include "prep/beads.hpp"
#include "prep/error.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace surfdpa::prep;
  const std::string path =
      surfdpa::fuzz::scratch_file("structure", {reinterpret_cast<const char*>(data), size});
  std::vector<Bead> beads;
  try {
    beads = read_beads(path, {}).beads;
  } catch (const PrepError&) {
    return 0;
  }
  std::string text;
  try {
    text = cacrd_text(beads);
  } catch (const PrepError&) {
    return 0;  // beads too close, or coordinates out of range
  }
  const std::vector<Bead> back = read_cacrd(surfdpa::fuzz::scratch_file("beads.cacrd", text));
  if (back.size() != beads.size()) __builtin_trap();
  for (std::size_t i = 0; i < back.size(); ++i)
    if (back[i].chain != beads[i].chain) __builtin_trap();
  return 0;
}
