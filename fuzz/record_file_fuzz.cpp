// surfdpa-prep's readers of the scan's plain files: the protein file and the probe-point file.
#include <cstdint>
#include <string>

#include "fuzz_input.hpp"
#include "prep/beads.hpp"
#include "prep/error.hpp"
#include "prep/probes.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace surfdpa::prep;
  const std::string path =
      surfdpa::fuzz::scratch_file("records", {reinterpret_cast<const char*>(data), size});
  try {
    for (const Bead& b : read_cacrd(path))
      for (const double x : b.xyz)
        if (!(std::fabs(x) <= max_coordinate)) __builtin_trap();
  } catch (const PrepError&) {
  }
  try {
    (void)read_probes(path);
  } catch (const PrepError&) {
  }
  return 0;
}
