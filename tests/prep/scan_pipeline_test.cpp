// The scan's steps that the program and the Python package share: the names of a run's files,
// the deck it writes, and the run report it reads back.
#include <gtest/gtest.h>

#include "driver/run_driver.hpp"
#include "prep/error.hpp"
#include "prep/scan_pipeline.hpp"
#include "test_support.hpp"

namespace surfdpa::prep {
namespace {

TEST(ScanPipeline, StructureNames) {
  const struct {
    const char* path;
    const char* name;
  } cases[] = {
      {"1ubi.pdb.gz", "1ubi"},         {"data/4hhb.cif", "4hhb"},
      {"x/1abc.ent.gz", "1abc"},       {"model.mmcif", "model"},
      {"lig.pdbqt", "lig"},            {"charged.pqr", "charged"},
      {".pdb", ".pdb"},                {"a.pdb.pdb", "a.pdb"},
      {"my protein.pdb", "my protein"}, {"line\nbreak.pdb", "line_break"},
      {"1ubi.PDB", "1ubi.PDB"},        {"folder.pdb/file", "file"},
  };
  for (const auto& c : cases) EXPECT_EQ(structure_name(c.path), c.name) << c.path;
}

// The scan's own report lines, success and failure, read back; anything else is refused.
TEST(ScanPipeline, RunReportsAsTheScanWritesThem) {
  const RunReport done = parse_run_report(success_report(0, 12.5f));
  EXPECT_EQ(done.status, 0);
  EXPECT_EQ(done.text, "12.500");
  Status status;
  status.fail(failures::beads_too_close);
  const RunReport failed = parse_run_report(failure_report(status));
  EXPECT_EQ(failed.status, -5000);
  EXPECT_EQ(failed.text, "Input Protein CRD error: Pair distance < 0.3");
  EXPECT_EQ(failed.line, " -5000     Input Protein CRD error: Pair distance < 0.3");
  for (const char* line : {"", "0 1.0", "   ab   1.0", "ERRSTP> CAN NOT ALLOCATE", "     0x  1.0"})
    EXPECT_THROW(parse_run_report(line), PrepError) << line;
}

// The deck of a scan names the run's files after the structure and keeps every setting, and the
// scan reads it back as written.
TEST(ScanPipeline, DeckNamesTheFilesAndKeepsTheSettings) {
  test::TempDir dir;
  ScanSettings settings;
  settings.deck.protein.cutchain = 12;
  settings.deck.probe.kll = 0.5;
  settings.deck.nmode = 40;
  const Deck deck = scan_deck("it's 1ubi", settings);
  TextInput input(dir.write("deck.inp", deck_text(deck)));
  const Deck read = read_deck(input);
  EXPECT_EQ(file_name(read.cacrd), "it's 1ubi.cacrd");
  EXPECT_EQ(file_name(read.surfcrd), "it's 1ubi.surfcrd");
  EXPECT_EQ(file_name(read.score), "it's 1ubi.score");
  EXPECT_EQ(read.protein.cutchain, 12);
  EXPECT_EQ(read.probe.kll, 0.5);
  EXPECT_EQ(read.nmode, 40);
  EXPECT_EQ(network_text(read), network_text(deck));
}

}  // namespace
}  // namespace surfdpa::prep
