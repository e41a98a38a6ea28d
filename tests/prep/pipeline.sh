#!/usr/bin/env bash
# The README's way from a structure file to the pictures, run on the shipped example.
# Usage: pipeline.sh BUILD_DIR EXAMPLE_DIR GOLDEN_SCORE_FILE GOLDEN_SITES_FILE
set -euo pipefail
build=$(cd "$1" && pwd); example=$(cd "$2" && pwd); golden=$3; golden_sites=$4
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
cd "$work"
cp "$example/1ubi.pdb.gz" .
export PATH="$build:$PATH"

surfdpa-prep cacrd 1ubi.pdb.gz -o 1ubi.cacrd
surfdpa-prep probes 1ubi.cacrd --points calpha --spacing 2 -o 1ubi.surfcrd
surfdpa-prep deck --cacrd 1ubi.cacrd --surfcrd 1ubi.surfcrd --score 1ubi.score -o deck.inp
surfdpa < deck.inp > report.txt
surfdpa-prep export --probes 1ubi.surfcrd --scores 1ubi.score --structure 1ubi.pdb.gz \
  --cacrd 1ubi.cacrd --prefix 1ubi > sites.txt

fail() { echo "pipeline: $*" >&2; exit 1; }
cmp -s 1ubi.cacrd "$example/1ubi.cacrd" || fail "protein file differs from the example's"
cmp -s 1ubi.surfcrd "$example/1ubi.surfcrd" || fail "probe points differ from the example's"
grep -q '^     0   ' report.txt || fail "run report: $(cat report.txt)"
cmp -s 1ubi.score "$golden" || fail "score file differs from the golden file"
[ "$(grep -c '^HETATM.* PRB P' 1ubi_probes.pdb)" = 316 ] || fail "probe PDB has not 316 probes"
[ "$(grep -c '^ATOM.\{8\} CA ' 1ubi_residues.pdb)" = 76 ] || fail "residue PDB has not 76 C-alphas"
[ "$(grep -c '>chain A<' 1ubi_profile.svg)" = 1 ] || fail "profile has not one panel"
# The table's first line names the version and the parameters; the rest is checked.
version=$(surfdpa-prep --version | cut -d' ' -f2)
head -1 1ubi_sites.tsv | grep -q "^# surfdpa-prep $version; .*sites: points enclosed along" ||
  fail "the sites table does not name the version and parameters: $(head -1 1ubi_sites.tsv)"
grep -v '^#' 1ubi_sites.tsv | cmp -s - "$golden_sites" ||
  fail "sites differ from the checked table: $(grep -v '^#' 1ubi_sites.tsv | diff - "$golden_sites" | head -5)"
# The tables of pocket tools: a site per row as in the sites table, a residue per bead.
[ "$(grep -vc '^#' 1ubi_predictions.csv)" = "$(grep -vc '^#' 1ubi_sites.tsv)" ] ||
  fail "predictions.csv has not a row per site"
[ "$(grep -vc '^#' 1ubi_residues.csv)" = 77 ] || fail "residues.csv has not 76 residues"
grep -q "^1,site1,.*,A_" 1ubi_predictions.csv || fail "predictions.csv names no residue ids"
# Every file names the version: PDB remarks, mmCIF items.
for f in 1ubi_probes.pdb 1ubi_residues.pdb; do
  grep -q "^REMARK 999 surfdpa-prep $version" "$f" || fail "$f does not name the version"
done
for f in 1ubi_probes.cif 1ubi_residues.cif; do
  grep -q "^_software.version $version" "$f" || fail "$f does not name the version"
done
grep -q '^   1      30' sites.txt || fail "export printed no site table: $(cat sites.txt)"
[ "$(grep -c '^HETATM.* PRB P' 1ubi_probes.cif)" = 316 ] || fail "probe mmCIF has not 316 probes"
[ "$(grep -c '^ATOM .* CA ' 1ubi_residues.cif)" = 76 ] || fail "residue mmCIF has not 76 C-alphas"
echo "1 passed, 0 failed"
