// Google Benchmark cases for surfdpa-prep's mmCIF reader: an atom table of a short protein and
// N waters in its chain, read in one pass and by gemmi's own loop (which looks every new
// residue up among all residues of the chain before it). `prep_bench --waters N` writes such a
// file instead, for timing the whole tool (bench/prep_files.sh).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <tuple>

#include "prep/mmcif.hpp"

namespace {

using surfdpa::prep::AtomTableReading;

// Ten alanines (N, CA, C; 3.8 A apart) in chain A, then `waters` waters in the same chain
// (subchain B), on a 3.1 A grid beside them, numbered from 1001.
std::string waters_cif(long waters) {
  std::string text =
      "data_waters\nloop_\n_atom_site.group_PDB\n_atom_site.id\n_atom_site.type_symbol\n"
      "_atom_site.label_atom_id\n_atom_site.label_alt_id\n_atom_site.label_comp_id\n"
      "_atom_site.label_asym_id\n_atom_site.label_entity_id\n_atom_site.label_seq_id\n"
      "_atom_site.pdbx_PDB_ins_code\n_atom_site.Cartn_x\n_atom_site.Cartn_y\n_atom_site.Cartn_z\n"
      "_atom_site.occupancy\n_atom_site.B_iso_or_equiv\n_atom_site.auth_seq_id\n"
      "_atom_site.auth_asym_id\n_atom_site.pdbx_PDB_model_num\n";
  text.reserve(text.size() + static_cast<std::size_t>(waters) * 72 + 4096);
  char row[160];
  long serial = 0;
  for (int r = 1; r <= 10; ++r)
    for (const auto& [name, dx, dy] :
         {std::tuple{"N", -1.2, 0.5}, {"CA", 0.0, 0.0}, {"C", 1.3, 0.5}}) {
      std::snprintf(row, sizeof row,
                    "ATOM %ld %c %s . ALA A 1 %d ? %.3f %.3f 0.000 1.00 20.00 %d A 1\n", ++serial,
                    name[0], name, r, 3.8 * r + dx, dy, r);
      text += row;
    }
  for (long w = 0; w < waters; ++w) {
    std::snprintf(row, sizeof row,
                  "HETATM %ld O O . HOH B 2 . ? %.3f %.3f %.3f 1.00 30.00 %ld A 1\n", ++serial,
                  3.1 * static_cast<double>(w % 100), 3.1 * static_cast<double>(w / 100 % 100),
                  20 + 3.1 * static_cast<double>(w / 10000), 1001 + w);
    text += row;
  }
  return text;
}

void read_waters(benchmark::State& state, AtomTableReading reading) {
  const long waters = state.range(0);
  const std::string text = waters_cif(waters);
  std::size_t residues = 0;
  for (auto _ : state) {
    std::string copy = text;  // the reader releases its text
    const gemmi::Structure st =
        surfdpa::prep::read_mmcif(copy, "waters.cif", "'waters.cif'", reading);
    residues = st.models.at(0).chains.at(0).residues.size();
  }
  if (residues != static_cast<std::size_t>(waters) + 10) state.SkipWithError("wrong residue count");
  state.SetItemsProcessed(state.iterations() * (waters + 30));  // atom rows
  state.counters["rows"] = static_cast<double>(waters + 30);
}

void BM_MmcifOnePass(benchmark::State& state) { read_waters(state, AtomTableReading::one_pass); }
void BM_MmcifGemmiLoop(benchmark::State& state) { read_waters(state, AtomTableReading::gemmi); }

BENCHMARK(BM_MmcifOnePass)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond);
// Growing with the square of the waters: 10^6 would take hours.
BENCHMARK(BM_MmcifGemmiLoop)
    ->Arg(10'000)
    ->Arg(30'000)
    ->Arg(100'000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--waters") == 0) {
    std::cout << waters_cif(std::atol(argv[2]));
    return std::cout ? 0 : 1;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
