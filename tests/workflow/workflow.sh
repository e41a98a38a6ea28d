#!/usr/bin/env bash
# The Snakemake workflow on three proteins, a structure whose network falls apart and a file
# that is no structure: first on this machine, then through a one-node Slurm cluster. Every
# result file must be byte for byte what `surfdpa-prep scan` gives for the structure alone
# (the CPU seconds of the run report aside); the summary must name both failures with their
# reasons; a second run must find nothing to do, and a changed structure must redo only itself.
# Usage: workflow.sh PROJECT_DIR BUILD_DIR
set -uo pipefail
root=$(cd "$1" && pwd); build=$(cd "$2" && pwd)
work=$(mktemp -d)
cleanup() { [ -n "${SLURM_CONF:-}" ] && LOCAL_SLURM_DIR="$work/slurm" "$root/scripts/local-slurm" stop; rm -rf "$work"; }
trap cleanup EXIT
cd "$work"
ln -s "$root/workflow" workflow  # the Slurm profile's commands are found from here
failed=0
fail() { failed=$((failed + 1)); echo "FAILED: $*"; }

mkdir in
cp "$root/examples/1ubi/1ubi.pdb.gz" "$root"/tests/workflow/structures/*.pdb.gz \
   "$root/tests/prep/structures/charmm_segments.pdb" in/
printf 'HEADER    NOTHING\nREMARK not a structure\n' > in/broken.pdb
cat > test.yaml <<YAML
structures: in
bin: $build
overrides:
  3p3w: {nmode: 106, spacing: 3.0}
YAML

# The structure alone, as a user would scan it.
declare -A options=([1ubi]="--spacing 2" [3hsy]="--spacing 2" [3p3w]="--spacing 3 --nmode 106")
for name in "${!options[@]}"; do
  # shellcheck disable=SC2086
  "$build/surfdpa-prep" scan in/$name.pdb.gz --out single/$name ${options[$name]} > /dev/null ||
    fail "surfdpa-prep scan $name"
done

# Files of RESULTS/NAME against single/NAME; the run report's seconds masked.
compare_results() {
  local results=$1 name file
  for name in "${!options[@]}"; do
    local mine=single/$name theirs=$results/$name
    local report_mine report_theirs
    report_mine=$(head -1 "$mine/run.txt"); report_theirs=$(head -1 "$theirs/run.txt" 2>/dev/null)
    for file in "$mine"/*; do
      file=$(basename "$file")
      [ -f "$theirs/$file" ] || { fail "$results: $name/$file not written"; continue; }
      cmp -s "$mine/$file" "$theirs/$file" && continue
      if ! diff -q <(sed "s|$report_mine|<report>|g" "$mine/$file") \
                   <(sed "s|$report_theirs|<report>|g" "$theirs/$file") > /dev/null; then
        fail "$results: $name/$file differs from the single scan"
      fi
    done
  done
  local summary=$results/summary.tsv
  [ "$(wc -l < "$summary")" = 6 ] || fail "$results: summary has not 5 structures"
  for name in "${!options[@]}"; do
    grep -qP "^$name\t\d+\t\d+\t0\t\t" "$summary" || fail "$results: $name not scanned"
  done
  grep -qP "^broken\t0\t0\trefused\t.*has no C-alpha atom" "$summary" || fail "$results: broken"
  grep -qP "^charmm_segments\t4\t0\trefused\t.*falls into 2 pieces" "$summary" ||
    fail "$results: charmm_segments"
  grep -q 'href="1ubi/1ubi_report.html"' "$results/index.html" || fail "$results: index links"
}

snakemake --snakefile workflow/Snakefile --configfile test.yaml --config results=local --cores 2 \
  --quiet > local.log 2>&1 || { fail "local run"; tail -20 local.log; }
compare_results local
snakemake --snakefile workflow/Snakefile --configfile test.yaml --config results=local --cores 2 \
  --dry-run > again.log 2>&1
grep -q "Nothing to be done" again.log || fail "a second run has work to do"
zcat in/1ubi.pdb.gz | gzip -1 > changed.gz && mv changed.gz in/1ubi.pdb.gz  # other bytes
snakemake --snakefile workflow/Snakefile --configfile test.yaml --config results=local --cores 2 \
  --dry-run --quiet > changed.log 2>&1
grep -qE "^scan +1 " changed.log && grep -qE "^beads +1 " changed.log ||
  { fail "a changed structure does not redo only itself"; cat changed.log; }

if cluster=$(LOCAL_SLURM_DIR="$work/slurm" "$root/scripts/local-slurm" start); then
  eval "$cluster"
  snakemake --snakefile workflow/Snakefile --configfile test.yaml --config results=cluster \
    --profile workflow/profiles/slurm --quiet > cluster.log 2>&1 ||
    { fail "Slurm run"; tail -20 cluster.log; }
  compare_results cluster
  [ "$(ls .snakemake/slurm/*.log 2>/dev/null | wc -l)" -ge 11 ] || fail "jobs did not go through Slurm"
else
  fail "the one-node Slurm cluster did not start"
fi

echo "workflow: $failed failed"
[ "$failed" = 0 ]
