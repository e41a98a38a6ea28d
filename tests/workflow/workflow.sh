#!/usr/bin/env bash
# The Snakemake workflow on three proteins, a structure whose network falls apart, a file that
# is no structure, a file cut inside a record and structures with odd file names: first on this
# machine, then through a one-node Slurm cluster, both run from a folder of their own. Every
# result file must be byte for byte what `surfdpa-prep scan` gives for the structure alone with
# the same options (the CPU seconds of the run report aside), a structure without parameters
# must get none; the summary must name every failure with its reason, the tool's warnings, the
# options, the network's parameters and the version; a second run must find nothing to do, a
# fixed setting must redo what it refused, and a changed structure must redo only itself. A
# setting the schema refuses must stop the run before any job, naming the key. A name or a
# parameter that looks like shell code must be taken as text, in the jobs and at their
# submission. A failure that is not the structure's (a full disk, a cancelled Slurm job) must
# leave no result, so that the run after the fix redoes it, and a summary all the same.
# scripts/local-slurm must touch no folder but its own, and remove only its own files.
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
cd "$work" || exit 1  # not the project folder: the workflow finds its own files
snakefile=$root/workflow/Snakefile
failed=0
fail() { failed=$((failed + 1)); echo "FAILED: $*"; }
version=$("$build/surfdpa-prep" --version)
version=${version#surfdpa-prep }

mkdir in
cp "$root/examples/1ubi/1ubi.pdb.gz" "$root"/tests/workflow/structures/*.pdb.gz \
   "$root/tests/prep/structures/charmm_segments.pdb" in/
printf 'HEADER    NOTHING\nREMARK not a structure\n' > in/broken.pdb
# A file that ends inside an atom record: surfdpa-prep warns that it may be cut short.
zcat in/1ubi.pdb.gz | head -c 40000 > in/cut.pdb
# Names that a shell would run or split: taken as text. The first is scanned with parameters of
# its own; the second, with a blank, is named as surfdpa-prep names it (every extension off) and
# scanned with none.
# shellcheck disable=SC2016
odd='$(touch X)'
cp in/1ubi.pdb.gz "in/$odd.pdb.gz"
cp in/1ubi.pdb.gz "in/1blu copy.cif.pdb.gz"
# Names that the summary or Snakemake cannot carry: refused with the reason, the others go on.
for name in $'tab\tname' $'new\nline' "it's \$(touch Y)" '{x},y'; do
  cp in/broken.pdb "in/$name.pdb"
done
# cut is refused for a chain that is shell code; fixed.yaml sets the right one.
cat > test.yaml <<YAML
structures: in
bin: $build
overrides:
  1ubi: {spacing: 2}
  3hsy: {spacing: 2}
  3p3w: {nmode: 106, spacing: 3.0}
  "\$(touch X)": {spacing: 3.0, chains: "A"}
  cut: {chains: "\$(touch\${IFS}Z)"}
YAML
printf 'overrides:\n  cut: {chains: "A"}\n' > fixed.yaml

# The structure alone, as a user would scan it.
declare -A options=([1ubi]="--spacing 2" [3hsy]="--spacing 2" [3p3w]="--spacing 3.0 --nmode 106"
                    [$odd]="--chains A --spacing 3.0" ["1blu copy"]="")
for name in "${!options[@]}"; do
  structure=("in/$name".*)
  # shellcheck disable=SC2086
  "$build/surfdpa-prep" scan "${structure[0]}" --out "single/$name" ${options[$name]} > /dev/null ||
    fail "surfdpa-prep scan $name"
done

# The cell of one structure's line of a summary, by the column's name.
cell() {  # SUMMARY NAME COLUMN
  awk -F'\t' -v name="$2" -v column="$3" \
    'NR == 1 { for (i = 1; i <= NF; i++) c[$i] = i } NR > 1 && $1 == name { print $c[column] }' "$1"
}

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
  [ "$(wc -l < "$summary")" = 13 ] || fail "$results: summary has not 12 structures"
  for name in "${!options[@]}"; do
    grep -qP "^\Q$name\E\t\d+\t\d+\t0\t\t" "$summary" || fail "$results: $name not scanned"
    [ "$(cell "$summary" "$name" options)" = "${options[$name]}" ] ||
      fail "$results: the options of $name are not those passed"
    [ "$(cell "$summary" "$name" version)" = "$version" ] || fail "$results: $name's version"
  done
  cell "$summary" 3p3w network | grep -q "^kcc=1 .* nmode=106 evcut=1e-05$" ||
    fail "$results: the network of 3p3w"
  grep -qP "^broken\t0\t0\trefused\t.*has no C-alpha atom" "$summary" || fail "$results: broken"
  grep -qP "^charmm_segments\t4\t0\trefused\t.*falls into 2 pieces" "$summary" ||
    fail "$results: charmm_segments"
  grep -qP "^cut\t0\t0\trefused\t.*has no protein chain '\Q\$(touch\${IFS}Z)\E'" "$summary" ||
    fail "$results: cut is not refused for its chain"
  grep -qP '^tab_name\t0\t0\trefused\t.*not printable' "$summary" || fail "$results: a tab"
  grep -qP '^new_line\t0\t0\trefused\t.*not printable' "$summary" || fail "$results: a line break"
  grep -qP "^\Qit's \$(touch Y)\E\t0\t0\trefused\t.*a quote" "$summary" || fail "$results: a quote"
  grep -qP '^\{x\},y\t0\t0\trefused\t.*a brace' "$summary" || fail "$results: a brace"
  grep -q 'href="1ubi/1ubi_report.html"' "$results/index.html" || fail "$results: index links"
  grep -q 'href="%24%28touch%20X%29/%24%28touch%20X%29_report.html"' "$results/index.html" ||
    fail "$results: index link of an odd name"
  local ran
  for ran in X Y Z; do [ ! -e "$ran" ] || fail "$results: a name or parameter ran as code ($ran)"; done
}

# Settings the schema or the checks refuse: the run stops before any job, naming the key.
while IFS='|' read -r setting said; do
  if snakemake --snakefile "$snakefile" --configfile test.yaml --cores 2 \
       --config results=refused "$setting" < /dev/null > refused.log 2>&1; then
    fail "the setting $setting is taken"
  fi
  grep -qF "config: $said" refused.log || { fail "the refusal of $setting"; cat refused.log; }
  [ ! -e refused ] || { fail "a job ran with the setting $setting"; rm -rf refused; }
done <<CASES
spacng=3|Additional properties are not allowed ('spacng' was unexpected)
overrides={1ubi: {spacng: 3}}|overrides: 1ubi: Additional properties are not allowed ('spacng'
overrides={4OYN: {chains: A}}|overrides: 4OYN: no structure of the set has this name
spacing=abc|spacing: 'abc' is not of type 'number'
nmode=[1,2]|nmode: ['1', '2'] is not of type 'integer'
nmode=3|nmode: 3 should not be valid
evcut=0|evcut: 0 is less than or equal to the minimum of 0
points=grid|points: 'grid' is not one of ['atoms', 'calpha']
bin=$work|bin: $work holds no program surfdpa-prep
structures=nowhere|structures: nowhere is no file or folder
CASES

start=$SECONDS
snakemake --snakefile "$snakefile" --configfile test.yaml --config results=local --cores 2 \
  --quiet > local.log 2>&1 || { fail "local run"; tail -20 local.log; }
echo "workflow: the local run took $((SECONDS - start)) s"
compare_results local
snakemake --snakefile "$snakefile" --configfile test.yaml --config results=local --cores 2 \
  --dry-run > again.log 2>&1
grep -q "Nothing to be done" again.log || fail "a second run has work to do"
# The fixed chain redoes cut alone, which then carries the tool's warning.
snakemake --snakefile "$snakefile" --configfile test.yaml fixed.yaml --config results=local \
  --cores 2 > fixed.log 2>&1 || { fail "the run with the fixed chain"; tail -20 fixed.log; }
grep -qE "^beads +1 " fixed.log && grep -qE "^scan +1 " fixed.log ||
  { fail "the fixed chain does not redo only cut"; cat fixed.log; }
grep -qP "^cut\t\d+\t\d+\t0\t" local/summary.tsv || fail "cut is not scanned with its chain"
cell local/summary.tsv cut warnings | grep -q "'in/cut.pdb' ends inside .*may be cut short" ||
  { fail "the summary does not carry the warning of cut"; cat local/summary.tsv; }
zcat in/1ubi.pdb.gz | gzip -1 > changed.gz && mv changed.gz in/1ubi.pdb.gz  # other bytes
snakemake --snakefile "$snakefile" --configfile test.yaml fixed.yaml --config results=local \
  --cores 2 --dry-run > changed.log 2>&1
grep -qE "^scan +1 " changed.log && grep -qE "^beads +1 " changed.log ||
  { fail "a changed structure does not redo only itself"; cat changed.log; }
grep -qP "^    resources: .*mem_mb=\d+.*runtime=\d+" changed.log ||
  { fail "a dry run does not show the scan's memory and time"; cat changed.log; }

# A failure that is not the structure's: the disk is full for one export of u2, then it has
# room again. The failed job leaves no result, so that the next run redoes it; the summary is
# written all the same, the failure named.
mkdir in-setup
cp in/1ubi.pdb.gz in-setup/u1.pdb.gz
cp in/1ubi.pdb.gz in-setup/u2.pdb.gz
setup_run() {  # LOG [snakemake options...]
  local log=$1; shift
  snakemake --snakefile "$snakefile" --cores 2 --keep-going --quiet \
    --config structures=in-setup results=setup bin="$build" "$@" > "$log" 2>&1
}
row() { grep -P "^$1\t" setup/summary.tsv 2>/dev/null; }
mkdir -p setup/u2
ln -s /dev/full setup/u2/u2_profile.svg  # a full disk for this one file
if setup_run full.log; then fail "a run whose export fails succeeds"; fi
row u1 | grep -qP '^u1\t76\t\d+\t0\t\t' || { fail "u1 is not scanned"; cat setup/summary.tsv full.log; }
[ -s setup/u2/run.txt ] || fail "u2 was not scanned before its export"
[ ! -e setup/u2/status.tsv ] || fail "a failed export leaves a result of u2"
export_failed='the scan ran, then surfdpa-prep scan failed: cannot write .*u2_profile.svg'
row u2 | grep -qP "^u2\t0\t0\tfailed\t.*$export_failed" ||
  { fail "the summary does not name the failed export"; cat setup/summary.tsv full.log; }
rm setup/u2/u2_profile.svg
setup_run room.log || { fail "the run after the fix"; tail -20 room.log; }
grep -qE "^scan +1 " room.log && ! grep -qE "^beads " room.log ||
  { fail "the run after the fix does not redo only the scan of u2"; cat room.log; }
row u2 | grep -qP '^u2\t76\t\d+\t0\t\t' || fail "u2 is not scanned once the disk has room"
[ ! -e setup/u2/failure.txt ] || fail "u2's failure outlives its result"
setup_run nothing.log --dry-run
grep -q "Nothing to be done" nothing.log || fail "the run after the fix leaves work to do"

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

# Through Slurm, with the profile found from this folder by its path: only the scans are
# submitted, the bead counts and the summary run here.
if cluster=$(LOCAL_SLURM_DIR="$work/slurm" "$root/scripts/local-slurm" start); then
  eval "$cluster"
  start=$SECONDS
  snakemake --snakefile "$snakefile" --configfile test.yaml --config results=cluster \
    --profile "$root/workflow/profiles/slurm" --quiet > cluster.log 2>&1 ||
    { fail "Slurm run"; tail -20 cluster.log; }
  echo "workflow: the Slurm run took $((SECONDS - start)) s"
  compare_results cluster
  # Job names from the rule and the structure's name made safe: a scan for each usable name.
  scontrol show jobs --oneliner | grep -o 'JobName=[^ ]*' | sort > job-names.txt
  [ "$(grep -c '^JobName=surfdpa-scan-' job-names.txt)" = 8 ] &&
    grep -qx 'JobName=surfdpa-scan-__touch_X_' job-names.txt &&
    ! grep -vqxE 'JobName=surfdpa-scan-[A-Za-z0-9_.-]+' job-names.txt ||
    { fail "Slurm jobs"; cat job-names.txt; }

  # A scan cancelled while it runs: the run fails, and the summary names it beside the others.
  mkdir in-cancel
  cp in/1ubi.pdb.gz in-cancel/u1.pdb.gz
  cp in/3p3w.pdb.gz in-cancel/
  snakemake --snakefile "$snakefile" --profile "$root/workflow/profiles/slurm" --quiet \
    --config structures=in-cancel results=cancel bin="$build" > cancel.log 2>&1 &
  run=$!
  for _ in $(seq 600); do
    job=$(squeue -h -n surfdpa-scan-3p3w -t RUNNING -o %i)
    [ -z "$job" ] || { scancel "$job"; break; }
    sleep 0.2
  done
  if wait "$run"; then fail "a run with a cancelled job succeeds"; fi
  grep -qP '^u1\t\d+\t\d+\t0\t\t' cancel/summary.tsv 2> /dev/null &&
    grep -qP '^3p3w\t0\t0\tfailed\tno result: ' cancel/summary.tsv ||
    { fail "the summary after a cancelled job"; cat cancel/summary.tsv cancel.log; }

  LOCAL_SLURM_DIR="$work/slurm" "$root/scripts/local-slurm" stop && unset SLURM_CONF ||
    fail "local-slurm stop"
  [ ! -e slurm ] || { fail "local-slurm stop leaves the folder it made"; ls -A slurm; }
else
  fail "the one-node Slurm cluster did not start"
fi

echo "workflow: $failed failed"
[ "$failed" = 0 ]
