#!/usr/bin/env bash
# The programs as installed (`cmake --install` into a new prefix) and as copied into a folder of
# their own need nothing of the source or build tree: a scan run from another folder writes its
# HTML report with the 3Dmol.js viewer in it, and neither program names a file of build-deps/.
# The README and the workflow are installed too, the workflow's settings pointing at the
# installed programs: the installed workflow scans the structure from another folder (where
# Snakemake is installed).
# Usage: install.sh BUILD_DIR STRUCTURE VIEWER_JS
set -uo pipefail
build=$(cd "$1" && pwd); structure=$(cd "$(dirname "$2")" && pwd)/$(basename "$2"); viewer=$3
name=$(basename "$structure"); name=${name%%.*}
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
passed=0; failed=0

# check WHAT COMMAND...: the command succeeds.
check() {
  local what=$1; shift
  if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED: $what"; fi
}

# scans WHERE BIN: surfdpa-prep of the folder BIN, run from a new folder, scans the structure and
# writes the report, which holds the viewer (its first line, the library's banner); the
# programs read nothing of build-deps/ at run time.
scans() {
  local where=$1 bin=$2
  mkdir "$work/run-$where" && cd "$work/run-$where" || exit 1
  "$bin/surfdpa-prep" scan "$structure" --out res > out.txt 2> err.txt
  local status=$?
  check "$where: scan exits 0, not $status: $(tail -n 2 err.txt out.txt)" [ "$status" = 0 ]
  check "$where: report res/${name}_report.html written" [ -s "res/${name}_report.html" ]
  check "$where: the report holds the 3Dmol.js viewer" \
    grep -qF -- "$(head -n 1 "$viewer")" "res/${name}_report.html"
  check "$where: the programs name no file of build-deps/" \
    bash -c '! grep -q build-deps/ "$1/surfdpa-prep" "$1/surfdpa"' _ "$bin"
}

prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" > "$work/install.txt" || { cat "$work/install.txt"; exit 1; }
scans installed "$prefix/bin"
check "README installed" [ -f "$prefix/share/doc/surfdpa/README.md" ]
check "the Slurm profile's commands installed executable" \
  [ -x "$prefix/share/surfdpa/workflow/profiles/slurm/slurm-submit" ]
if command -v snakemake > /dev/null; then
  mkdir "$work/workflow" && cd "$work/workflow" || exit 1
  snakemake -s "$prefix/share/surfdpa/workflow/Snakefile" --cores 1 \
    --config structures="$structure" results=results > log.txt 2>&1
  check "the installed workflow runs: $(tail -n 3 log.txt)" [ -s "results/${name}/${name}_report.html" ]
  check "the installed workflow sums up" grep -q "^${name}	" results/summary.tsv
else
  echo "snakemake not found: the installed workflow is not run (scripts/setup --test installs it)"
fi

mkdir "$work/copy"
cp "$build/surfdpa-prep" "$build/surfdpa" "$work/copy/"
scans copied "$work/copy"

echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
