#!/usr/bin/env bash
# The command lines of both programs as a user types them: usage errors, --version, standard
# input for '-', the network check's exit status, export's refusals and the one-command scan.
# Usage: cli.sh BUILD_DIR EXAMPLE_DIR GOLDEN_SCORE_FILE
set -uo pipefail
build=$(cd "$1" && pwd); example=$(cd "$2" && pwd); golden=$(cd "$(dirname "$3")" && pwd)/$(basename "$3")
structures=$(cd "$(dirname "$0")/structures" && pwd)
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
cd "$work"
prep="$build/surfdpa-prep"; scan="$build/surfdpa"
passed=0; failed=0

# expect NAME STATUS PATTERN COMMAND...: the exit status is STATUS and what the command wrote
# (error stream and standard output) holds PATTERN.
expect() {
  local name=$1 status=$2 pattern=$3; shift 3
  "$@" > out.txt 2> err.txt; local got=$?
  local text; text=$(cat err.txt out.txt)
  if [ "$got" = "$status" ] && grep -qF -- "$pattern" <<< "$text"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1)); echo "FAILED: $name (status $got): $text" | head -5
  fi
}

expect "no subcommand" 1 "a subcommand is needed: scan, cacrd, probes, check, deck, export, sites" "$prep"
expect "unknown subcommand" 1 "unknown subcommand 'foo'" "$prep" foo
expect "missing argument" 1 "surfdpa-prep: STRUCTURE is required" "$prep" cacrd
expect "bad number" 1 "surfdpa-prep: Could not convert" "$prep" probes --spacing x p.cacrd
expect "version" 0 "surfdpa-prep 1." "$prep" --version
expect "scan with arguments" 2 "usage: surfdpa < deck.inp" "$scan" --help
expect "structure on standard input" 0 "MET A" bash -c "zcat '$example/1ubi.pdb.gz' | '$prep' cacrd -"
cp "$example/1ubi.cacrd" "$example/1ubi.surfcrd" .
expect "protein file on standard input" 0 "16.000" bash -c "'$prep' probes --points calpha --spacing 2 - < 1ubi.cacrd"
expect "check runs" 0 "verdict: the scan runs" "$prep" check 1ubi.cacrd
expect "check fails" 1 "leave out residues A:76" "$prep" check 1ubi.cacrd --evcut 0.005
# The check's advice works in one step: each change it names, made as the user would make it
# (a cutoff on the command line, residues left out of the protein file), passes.
for failing in "--cutcc 7" "--evcut 0.005"; do
  "$prep" check 1ubi.cacrd $failing > advice.txt
  cutcc=$(grep -o -- '--cutcc [0-9.]*' advice.txt | head -1)
  exclude=$(grep -o -- 'cacrd --exclude [^)]*' advice.txt | head -1 | cut -d' ' -f3)
  [ -n "$cutcc$exclude" ] || { failed=$((failed + 1)); echo "FAILED: no advice for $failing"; }
  if [ -n "$cutcc" ]; then
    expect "check with the advised $cutcc" 0 "verdict: the scan runs" "$prep" check 1ubi.cacrd $cutcc
  fi
  if [ -n "$exclude" ]; then
    zcat "$example/1ubi.pdb.gz" | "$prep" cacrd - --exclude "$exclude" -o left_out.cacrd
    expect "check without the advised $exclude" 0 "verdict: the scan runs" \
      "$prep" check left_out.cacrd $failing
  fi
done
expect "a chain opened by its zinc ion is read, a free aspartate is named" 0 \
  "surfdpa-prep: chain D: one amino acid linked to no other, read as a ligand (ASP 1)" \
  "$prep" cacrd "$structures/zinc_first_free_asp.pdb"
[ "$(grep -c ' C$' out.txt)" = 4 ] || { failed=$((failed + 1)); echo "FAILED: chain C's beads"; }
expect "deck refuses nmode 6" 1 "--nmode 6 keeps no mode" \
  "$prep" deck --cacrd 1ubi.cacrd --surfcrd 1ubi.surfcrd --score s --nmode 6
expect "deck refuses a cutcl the probes cannot use" 1 "probes --cutoff 5" \
  "$prep" deck --cacrd 1ubi.cacrd --surfcrd 1ubi.surfcrd --score s --cutcl 5
expect "deck says what the scan will do" 0 "the scan runs" \
  "$prep" deck --cacrd 1ubi.cacrd --surfcrd 1ubi.surfcrd --score s -o deck.inp
"$scan" < deck.inp > /dev/null
cp "$example/1ubi.pdb.gz" .
export_1ubi() { "$prep" export --probes 1ubi.surfcrd --scores s --structure 1ubi.pdb.gz "$@"; }
expect "export needs the protein file" 1 "--cacrd" export_1ubi --prefix x
expect "export writes the results" 0 "rank  points" export_1ubi --cacrd 1ubi.cacrd --prefix x
expect "export refuses another selection" 1 "the structure gives 70 beads, the protein file holds 76" \
  export_1ubi --cacrd 1ubi.cacrd --exclude A:1-6 --prefix x
for radius in 0 -1 nan; do
  rm -f refused_*
  expect "export refuses --radius $radius before writing" 1 "--radius must be a distance" \
    export_1ubi --cacrd 1ubi.cacrd --prefix refused --radius "$radius"
  ! ls refused_* > /dev/null 2>&1 || { failed=$((failed + 1)); echo "FAILED: files written"; }
done
expect "scan refuses a probe rule before writing" 1 "the contact cutoff must reach" \
  "$prep" scan 1ubi.pdb.gz --out norule --max-distance 9
[ ! -e norule ] || { failed=$((failed + 1)); echo "FAILED: scan wrote its folder"; }
# Refusals that once came out as a library's own words, each one line; nothing left behind.
mkdir -p a_folder
expect "a folder as the structure" 1 "surfdpa-prep: the structure 'a_folder' is a folder, not a file" \
  "$prep" scan a_folder --out from_folder
[ ! -e from_folder ] || { failed=$((failed + 1)); echo "FAILED: a refused structure left its folder"; }
touch not_a_folder
expect "an output folder that cannot be made" 1 \
  "surfdpa-prep: cannot make the folder 'not_a_folder/out': Not a directory" \
  "$prep" scan 1ubi.pdb.gz --out not_a_folder/out
# A write that fails (here past a file-size limit of 200 kB, below the report's size) leaves no
# cut file under a final name and no temporary file; the files before it are whole.
expect "export past a file-size limit" 1 "cannot write 'cut_report.html': File too large" \
  bash -c 'ulimit -f 200; exec "$@"' limited "$prep" export --probes 1ubi.surfcrd --scores s \
  --structure 1ubi.pdb.gz --cacrd 1ubi.cacrd --prefix cut
{ [ ! -e cut_report.html ] && [ -z "$(ls -A | grep '^\.')" ] && cmp -s cut_residues.pdb x_residues.pdb; } ||
  { failed=$((failed + 1)); echo "FAILED: a cut or temporary file was left: $(ls -A)"; }
touch -d '+1 minute' 1ubi.cacrd
expect "export refuses a stale score file" 1 "is older than '1ubi.cacrd'" \
  export_1ubi --cacrd 1ubi.cacrd --prefix x
expect "scan from structure to report" 0 "[7/7] open out/1ubi_report.html" \
  "$prep" scan 1ubi.pdb.gz --out out --points calpha --spacing 2
[ -f out/1ubi_report.html ] && [ -f out/1ubi_sites.tsv ] && cmp -s out/1ubi.score "$golden" ||
  { failed=$((failed + 1)); echo "FAILED: scan wrote not every file, or other scores"; }
cp 1ubi.pdb.gz $'line\nbreak.pdb.gz'
expect "scan names its files on one line" 0 "[7/7] open linebreak/line_break_report.html" \
  "$prep" scan $'line\nbreak.pdb.gz' --out linebreak --points calpha --spacing 2
cmp -s linebreak/line_break.score "$golden" ||
  { failed=$((failed + 1)); echo "FAILED: a line break in the structure's name changed the scores"; }
expect "scan stops when the check says it fails" 1 "the scan was not run" \
  "$prep" scan 1ubi.pdb.gz --out stopped --spacing 2 --evcut 0.005
expect "scan ends with the scan's report line" 1 "the scan failed:    -1     CUTCC for protein is too small" \
  "$prep" scan 1ubi.pdb.gz --out failed --spacing 2 --evcut 0.005 --no-check
# A network without springs: the eigensolver's warning comes before the run report.
expect "scan reads the report after the eigensolver's warning" 1 \
  "the scan failed:    -1     CUTCC for protein is too small" \
  "$prep" scan 1ubi.pdb.gz --out nosprings --cutcc 3 --cutchain 3 --no-check
expect "scan refuses a structure where no probe point fits" 1 "no probe point was placed" \
  "$prep" scan 1ubi.pdb.gz --out nopoints --buriedness 13
echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
