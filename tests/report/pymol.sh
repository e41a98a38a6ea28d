#!/usr/bin/env bash
# The scan's PyMOL script as a structural biologist runs it (Debian's PyMOL, headless, system
# Python), on hemoglobin (four hemes, more than ten sites) under a file name that PyMOL reads
# otherwise in a command ('$HOME', quotes, a backslash, brackets with ';'):
# - run from another folder, and from a third one after its folder was moved, it loads both
#   models with no error, draws every heme atom as sticks, labels exactly the top ten sites and
#   holds one selection site_N per labelled site with the residues the site table names;
# - with a file missing beside it, it says which and loads nothing.
# Usage: pymol.sh BUILD_DIR HEMOGLOBIN.pdb.gz
set -euo pipefail
build=$(cd "$1" && pwd); structure=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
cd "$work"
fail() { echo "pymol: $*" >&2; exit 1; }
name='hb $HOME "x" \y (a;b) '"'c'"
mkdir elsewhere
cp "$structure" "$name.pdb.gz"
"$build/surfdpa-prep" scan "$name.pdb.gz" --out results > scan.log 2>&1 || { cat scan.log; fail "scan refused"; }
[ ! -e "results/${name}_view.cxc" ] && grep -q "_view.cxc not written" scan.log ||
  fail "the ChimeraX script was written for a name ChimeraX cannot read"
# PyMOL reads its command line's script name as a command: the script runs under a plain name,
# beside the files it loads; the names inside it are what is tested.
mv "results/${name}_view.pml" results/view.pml

# Prints what the script made, one fact a line.
cat > report.py <<'PY'
from pymol import cmd
heme = "resn HEM"
print("heme", cmd.count_atoms(heme), cmd.count_atoms(heme + " and rep sticks"))
labels = []
cmd.iterate("all", "labels.append(label)", space={"labels": labels})
print("labels", sorted(text for text in labels if text))
for name in sorted(cmd.get_names("selections")):
    if name.startswith("site_"):
        residues = set()
        cmd.iterate(name, "residues.add('%s/%s' % (chain, resi))", space={"residues": residues})
        print(name, " ".join(sorted(residues)))
PY
# The same facts as the site table gives them: ten labels, each site's residues.
python3 - results/"${name}"_sites.tsv > expected.txt <<'PY'
import sys
rows = [line.rstrip("\n").split("\t") for line in open(sys.argv[1]) if not line.startswith("#")]
column = rows[0].index("residues")
print("labels", sorted("site %d" % rank for rank in range(1, 11)))
for row in sorted(rows[1:11], key=lambda row: "site_" + row[0]):
    residues = (r.split("/")[0] + "/" + r.split(" ")[-1] for r in row[column].split(","))
    print("site_" + row[0], " ".join(sorted(residues)))
PY
[ "$(($(grep -vc '^#' "results/${name}_sites.tsv") - 1))" -gt 10 ] || fail "fewer than 11 sites"

run() {  # FOLDER SCRIPT LOG: runs the script from the folder, then report.py
  (cd "$1" && PATH=/usr/bin:$PATH timeout 120 pymol -cq "$2" -d "run $work/report.py") > "$3" 2>&1 ||
    { cat "$3"; fail "PyMOL failed"; }
}
check() {  # LOG
  # PyMOL echoes the script's lines: what it says itself is on the others.
  ! grep -vE '^(PyMOL>| *[0-9]+:)' "$1" | grep -E "Error|Traceback|Exception|not there" ||
    fail "PyMOL reported an error ($1)"
  grep -qx "heme 172 172" "$1" || { grep heme "$1"; fail "the hemes are not all sticks ($1)"; }
  diff expected.txt <(grep -E "^(labels|site_)" "$1") || fail "labels or site selections ($1)"
}
run elsewhere ../results/view.pml elsewhere.log
check elsewhere.log
mv results moved
run elsewhere "$work/moved/view.pml" moved.log
check moved.log

rm "moved/${name}_probes.cif"
run elsewhere ../moved/view.pml missing.log
grep -qF "surfdpa: $work/moved/${name}_probes.cif is not there" missing.log ||
  { cat missing.log; fail "no message naming the missing file"; }
grep -qx "heme 0 0" missing.log || fail "a model was loaded although a file is missing"
echo "1 passed, 0 failed"
