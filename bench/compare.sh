#!/usr/bin/env bash
# Whole-process timings of surfdpa on the shipped proteins beside LAPACK's dspevx (packed, the
# same family of method) and dsyevr (blocked), OpenBLAS on one thread; medians of RUNS runs.
# Usage: compare.sh BUILD_DIR [RUNS]
set -euo pipefail
build=$(cd "$1" && pwd); runs=${2:-3}
data=$(cd "$(dirname "$0")/../tests/data" && pwd)
export OPENBLAS_NUM_THREADS=1
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT

median() { sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
# Seconds of wall time of a command run in $work.
wall() { local t0 t1; t0=$(date +%s.%N); (cd "$work" && "$@" >/dev/null); t1=$(date +%s.%N); echo "$t1 - $t0" | bc -l; }
deck() { printf "'%s.cacrd' '%s' 'out.score'\n1.0 1.0 1.0 1.0 1.0\n10.0 8.0 8.0 10.0\n%s 0.0\n1.0e-05\n" "$1" "$2" "$3"; }

# surfdpa runs on one thread and on every CPU of the machine; the LAPACK peers on one thread.
threads="1 $(nproc)"
printf "| protein | beads | modes | threads | surfdpa reference modes (s) | dspevx (s) | dsyevr (s) | dspevx / surfdpa | dsyevr / surfdpa | surfdpa whole scan (s) |\n"
printf "|---|---|---|---|---|---|---|---|---|---|\n"
for protein in 1ubi 3hsy 3p3w; do
  cp "$data/$protein/$protein.cacrd" "$data/$protein/$protein.surfcrd" "$work/"
  : > "$work/none.surfcrd"
  beads=$(wc -l < "$data/$protein/$protein.cacrd")
  for modes in 106 0; do
    deck "$protein" none.surfcrd "$modes" > "$work/reference.inp"
    deck "$protein" "$protein.surfcrd" "$modes" > "$work/scan.inp"
    spevx=$(for r in $(seq "$runs"); do "$build/bench/lapack_peer" dspevx "$work/$protein.cacrd" "$modes"; done | median)
    syevr=$(for r in $(seq "$runs"); do "$build/bench/lapack_peer" dsyevr "$work/$protein.cacrd" "$modes"; done | median)
    label=$modes; [ "$modes" = 0 ] && label="all ($((3 * beads)))"
    for t in $threads; do
      export SURFDPA_THREADS=$t
      ref=$(for r in $(seq "$runs"); do wall sh -c "'$build/surfdpa' < reference.inp"; done | median)
      scan=$(for r in $(seq "$runs"); do wall sh -c "'$build/surfdpa' < scan.inp"; done | median)
      printf "| %s | %s | %s | %s | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f |\n" "$protein" "$beads" "$label" "$t" \
        "$ref" "$spevx" "$syevr" "$(echo "$spevx / $ref" | bc -l)" "$(echo "$syevr / $ref" | bc -l)" "$scan"
    done
  done
done
