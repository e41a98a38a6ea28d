// The input deck and the two coordinate files together, as the scan reads them before any
// computing: the deck's five records, the record counts, the beads and the probe points.
// The input holds the three files separated by "\n@@\n". The deck's file names are ignored:
// the files are always the fuzzer's own.
#include <cstdint>
#include <vector>

#include "common/status.hpp"
#include "driver/run_driver.hpp"
#include "fuzz_input.hpp"
#include "scan/gene_surfdpa.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace surfdpa;
  const std::vector<std::string_view> parts = fuzz::parts_of(data, size, 3);
  const std::string cacrd = fuzz::scratch_file("protein.cacrd", parts[1]);
  const std::string surfcrd = fuzz::scratch_file("points.surfcrd", parts[2]);
  try {
    TextInput deck_input(fuzz::scratch_file("deck.inp", parts[0]));
    const Deck deck = read_deck(deck_input);
    (void)clamp_nmode(deck.nmode, 10);
    const std::optional<std::int64_t> natom = initial(cacrd);
    const std::optional<std::int64_t> nsurf = initial(surfcrd);
    if (!natom || !nsurf || *natom > 100000 || *nsurf > 100000) return 0;
    Status status;
    std::vector<double> crd, probecrd;
    std::vector<char> chain;
    if (read_protein(status, cacrd, *natom, crd, chain))
      (void)read_probes(status, surfcrd, *nsurf, probecrd);
    if (status.failed() && status.errmsg.size() != 100) __builtin_trap();
  } catch (const IoError& e) {
    if (std::string(e.what()).empty()) __builtin_trap();
  }
  return 0;
}
