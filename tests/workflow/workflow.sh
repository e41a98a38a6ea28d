#!/usr/bin/env bash
# The Snakemake workflow on three proteins, a structure whose network falls apart, a file that
# is no structure and structures with odd file names: first on this machine, then through a
# one-node Slurm cluster. Every result file must be byte for byte what `surfdpa-prep scan` gives
# for the structure alone (the CPU seconds of the run report aside); the summary must name every
# failure with its reason; a second run must find nothing to do, and a changed structure must
# redo only itself. A name or a parameter that looks like shell code must be taken as text, in
# the jobs and at their submission. A failure that is not the structure's (no surfdpa-prep, a
# full disk) must leave no result, so that the run after the fix redoes it. scripts/local-slurm
# must touch no folder but its own, and remove only its own files.
# Usage: workflow.sh PROJECT_DIR BUILD_DIR
set -uo pipefail
root=$(cd "$1" && pwd); build=$(cd "$2" && pwd)
work=$(mktemp -d)
cleanup() {
  [ -n "${SLURM_CONF:-}" ] && LOCAL_SLURM_DIR="$work/slurm" "$root/scripts/local-slurm" stop
  [ -n "${other:-}" ] && kill "$other" 2> /dev/null
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"
ln -s "$root/workflow" workflow  # the Slurm profile's commands are found from here
failed=0
fail() { failed=$((failed + 1)); echo "FAILED: $*"; }

mkdir in
cp "$root/examples/1ubi/1ubi.pdb.gz" "$root"/tests/workflow/structures/*.pdb.gz \
   "$root/tests/prep/structures/charmm_segments.pdb" in/
printf 'HEADER    NOTHING\nREMARK not a structure\n' > in/broken.pdb
# Names that a shell would run or split: taken as text, the first scanned with parameters of its
# own, the second refused for a parameter that would be shell code.
# shellcheck disable=SC2016
odd='$(touch X)'
cp in/1ubi.pdb.gz "in/$odd.pdb.gz"
cp in/1ubi.pdb.gz "in/1blu copy.pdb.gz"
# Names that the summary or Snakemake cannot carry: refused with the reason, the others go on.
for name in $'tab\tname' $'new\nline' "it's \$(touch Y)" '{x},y'; do
  cp in/broken.pdb "in/$name.pdb"
done
cat > test.yaml <<YAML
structures: in
bin: $build
overrides:
  3p3w: {nmode: 106, spacing: 3.0}
  "\$(touch X)": {spacing: 3.0, chains: "A"}
  "1blu copy": {spacing: "3 \$(touch Z)"}
YAML

# The structure alone, as a user would scan it.
declare -A options=([1ubi]="--spacing 2" [3hsy]="--spacing 2" [3p3w]="--spacing 3 --nmode 106"
                    [$odd]="--spacing 3 --chains A")
for name in "${!options[@]}"; do
  # shellcheck disable=SC2086
  "$build/surfdpa-prep" scan "in/$name.pdb.gz" --out "single/$name" ${options[$name]} > /dev/null ||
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
  [ "$(wc -l < "$summary")" = 12 ] || fail "$results: summary has not 11 structures"
  for name in "${!options[@]}"; do
    grep -qP "^\Q$name\E\t\d+\t\d+\t0\t\t" "$summary" || fail "$results: $name not scanned"
  done
  grep -qP "^broken\t0\t0\trefused\t.*has no C-alpha atom" "$summary" || fail "$results: broken"
  grep -qP "^charmm_segments\t4\t0\trefused\t.*falls into 2 pieces" "$summary" ||
    fail "$results: charmm_segments"
  grep -qP "^1blu copy\t76\t0\trefused\t.*--spacing = \Q3 \$(touch Z)\E" "$summary" ||
    fail "$results: 1blu copy is not refused for its spacing"
  grep -qP '^tab\\tname\t0\t0\trefused\t.*not printable' "$summary" || fail "$results: a tab"
  grep -qP '^new\\nline\t0\t0\trefused\t.*not printable' "$summary" || fail "$results: a line break"
  grep -qP "^\Qit's \$(touch Y)\E\t0\t0\trefused\t.*a quote" "$summary" || fail "$results: a quote"
  grep -qP '^\{x\},y\t0\t0\trefused\t.*a brace' "$summary" || fail "$results: a brace"
  grep -q 'href="1ubi/1ubi_report.html"' "$results/index.html" || fail "$results: index links"
  grep -q 'href="%24%28touch%20X%29/%24%28touch%20X%29_report.html"' "$results/index.html" ||
    fail "$results: index link of an odd name"
  local ran
  for ran in X Y Z; do [ ! -e "$ran" ] || fail "$results: a name or parameter ran as code ($ran)"; done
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

# Failures that are not the structure's. Two small structures: first with a bin folder that
# lacks the programs, then with the right one while the disk is full for one export of u2, then
# with room again. A failed job leaves no result, so that the next run redoes it; the summary is
# written all the same, the failure named.
mkdir in-setup nobin
cp in/1ubi.pdb.gz in-setup/u1.pdb.gz
cp in/1ubi.pdb.gz in-setup/u2.pdb.gz
setup_run() {  # LOG [config...]
  local log=$1; shift
  snakemake --snakefile workflow/Snakefile --configfile test.yaml --cores 2 --keep-going --quiet \
    --config structures=in-setup results=setup "$@" > "$log" 2>&1
}
row() { grep -P "^$1\t" setup/summary.tsv 2>/dev/null; }
if setup_run nobin.log bin="$work/nobin"; then fail "a run without surfdpa-prep succeeds"; fi
[ ! -e setup/u1/beads.count ] && [ ! -e setup/u1/status.tsv ] ||
  fail "a run without surfdpa-prep leaves a result of u1"
row u1 | grep -qP '^u1\t0\t0\tfailed\t.*surfdpa-prep cannot be run: .*/nobin/surfdpa-prep' ||
  { fail "the summary does not name the missing surfdpa-prep"; cat setup/summary.tsv nobin.log; }
mkdir -p setup/u2
ln -s /dev/full setup/u2/u2_profile.svg  # a full disk for this one file
if setup_run full.log; then fail "a run whose export fails succeeds"; fi
row u1 | grep -qP '^u1\t76\t\d+\t0\t\t' ||
  { fail "u1 is not scanned once surfdpa-prep is there"; cat setup/summary.tsv full.log; }
[ -s setup/u2/run.txt ] || fail "u2 was not scanned before its export"
[ ! -e setup/u2/status.tsv ] || fail "a failed export leaves a result of u2"
export_failed='the scan ran, then surfdpa-prep scan failed: cannot write .*u2_profile.svg'
row u2 | grep -qP "^u2\t0\t0\tfailed\t.*$export_failed" ||
  { fail "the summary does not name the failed export"; cat setup/summary.tsv full.log; }
rm setup/u2/u2_profile.svg
setup_run room.log bin="$build" || { fail "the run after the fixes"; tail -20 room.log; }
grep -qE "^scan +1 " room.log && ! grep -qE "^beads " room.log ||
  { fail "the run after the fixes does not redo only the scan of u2"; cat room.log; }
row u2 | grep -qP '^u2\t76\t\d+\t0\t\t' || fail "u2 is not scanned once the disk has room"
[ ! -e setup/u2/failure.txt ] || fail "u2's failure outlives its result"
setup_run nothing.log --dry-run
grep -q "Nothing to be done" nothing.log || fail "the run after the fixes leaves work to do"

# scripts/local-slurm touches no folder but its own. A folder with files of its own is refused,
# by stop and by start, with one line; a cluster's folder loses only the cluster's files; a daemon's
# pid file that names another process does not end that process.
mkdir mine && echo "keep me" > mine/notes.txt
for command in stop start; do
  if LOCAL_SLURM_DIR="$work/mine" "$root/scripts/local-slurm" "$command" > /dev/null \
       2> refused.txt; then
    fail "local-slurm $command takes a folder with files of its own"
    [ "$command" = stop ] || LOCAL_SLURM_DIR="$work/mine" "$root/scripts/local-slurm" stop
  fi
  [ "$(wc -l < refused.txt)" = 1 ] && grep -q "^local-slurm: .*mine" refused.txt ||
    { fail "local-slurm $command does not say in one line why it refuses"; cat refused.txt; }
  [ "$(ls -A mine)" = notes.txt ] && [ "$(cat mine/notes.txt)" = "keep me" ] ||
    fail "local-slurm $command changes a folder with files of its own"
done
sleep 300 & other=$!
mkdir -p marked/state
echo "made by start" > marked/.local-slurm
touch marked/slurm.conf marked/slurmctld.log marked/state/job_state marked/mine.txt
echo "$other" > marked/slurmd.pid
LOCAL_SLURM_DIR="$work/marked" "$root/scripts/local-slurm" stop 2> /dev/null ||
  fail "local-slurm stop refuses the folder of a cluster"
[ "$(ls -A marked)" = mine.txt ] ||
  { fail "local-slurm stop leaves its files or takes others"; ls -A marked; }
kill -0 "$other" 2> /dev/null || fail "local-slurm stop ends a process that is not its daemon"
kill "$other" 2> /dev/null

if cluster=$(LOCAL_SLURM_DIR="$work/slurm" "$root/scripts/local-slurm" start); then
  eval "$cluster"
  snakemake --snakefile workflow/Snakefile --configfile test.yaml --config results=cluster \
    --profile workflow/profiles/slurm --quiet > cluster.log 2>&1 ||
    { fail "Slurm run"; tail -20 cluster.log; }
  compare_results cluster
  [ "$(ls .snakemake/slurm/*.log 2>/dev/null | wc -l)" -ge 15 ] || fail "jobs did not go through Slurm"
  # Job names from the rule and the structure's name made safe.
  scontrol show jobs --oneliner | grep -o 'JobName=[^ ]*' | sort -u > job-names.txt
  grep -qx 'JobName=surfdpa-scan-__touch_X_' job-names.txt &&
    ! grep -vqxE 'JobName=surfdpa-(beads|scan|summary)(-[A-Za-z0-9_.-]+)?' job-names.txt ||
    { fail "Slurm job names"; cat job-names.txt; }
  LOCAL_SLURM_DIR="$work/slurm" "$root/scripts/local-slurm" stop && unset SLURM_CONF ||
    fail "local-slurm stop"
  [ ! -e slurm ] || { fail "local-slurm stop leaves the folder it made"; ls -A slurm; }
else
  fail "the one-node Slurm cluster did not start"
fi

echo "workflow: $failed failed"
[ "$failed" = 0 ]
