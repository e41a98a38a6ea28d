#!/usr/bin/env bash
# A structure whose names are hostile: its file name holds PyMOL command separators and markup,
# its chain name an <img onerror=...> element, and three ligand atoms whose names, in the columns
# of a PDB record, spell an end tag of the report's script element followed by new elements.
# The scan's PyMOL script must load both models and run nothing (Debian's PyMOL, system
# Python); the HTML report, opened in headless Chromium, must start its 3D view with every atom
# and hold no element and run no handler that the names brought in.
# Usage: untrusted.sh BUILD_DIR FIXTURE_DIR
set -euo pipefail
build=$(cd "$1" && pwd); fixtures=$(cd "$2" && pwd)
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
cd "$work"
fail() { echo "untrusted: $*" >&2; exit 1; }
name='u;system touch PWNED;<svg onload=document.title=666>'
cp "$fixtures/hostile_names.cif" "$name.cif"
# C-alpha probe points, whose sites on ubiquitin are several: the site table shows the names.
"$build/surfdpa-prep" scan "$name.cif" --out out --points calpha > scan.log 2>&1 || { cat scan.log; fail "scan refused"; }

# PyMOL's command line splits its own arguments at ';', so the script is run under a plain name;
# the names inside it are what is tested.
cp "out/${name}_view.pml" out/view.pml
(cd out && PATH=/usr/bin:$PATH timeout 120 pymol -cq view.pml \
   -d 'print("loaded", cmd.count_atoms("residue_scores"), cmd.count_atoms("probe_scores"))') > pymol.log 2>&1 ||
  { cat pymol.log; fail "PyMOL failed"; }
[ -z "$(find "$work" -name 'PWNED*')" ] || fail "the PyMOL script ran a command from the file name"
grep -q "^loaded 605 [1-9]" pymol.log || { cat pymol.log; fail "PyMOL did not load both models"; }

chrome=(chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run
        --disable-background-networking --disable-component-update --disable-sync
        --user-data-dir="$work/profile" --proxy-server=127.0.0.1:9
        --host-resolver-rules="MAP * ~NOTFOUND" --virtual-time-budget=10000)
cp "out/${name}_report.html" report.html
timeout 120 "${chrome[@]}" --dump-dom "file://$work/report.html" > dom.html 2> /dev/null || true
# Elements counted outside the script elements, as the browser built the page.
sites=$(($(grep -vc '^#' "out/${name}_sites.tsv") - 1))
python3 - dom.html "$sites" <<'PY' || fail "the report's page holds what its names brought in"
import sys
from html.parser import HTMLParser

class Count(HTMLParser):
    def __init__(self):
        super().__init__()
        self.tags, self.title, self.status, self.where = {}, "", "", None
        self.tags_seen = set()
    def handle_starttag(self, tag, attrs):
        self.tags[tag] = self.tags.get(tag, 0) + 1
        first_title = tag == "title" and "title" not in self.tags_seen
        self.tags_seen.add(tag)
        self.where = "title" if first_title else "status" if ("id", "status") in attrs else None
    def handle_data(self, data):
        if self.where == "title": self.title += data
        if self.where == "status": self.status += data
    def handle_endtag(self, tag):
        self.where = None

page = Count()
page.feed(open(sys.argv[1], encoding="utf-8", errors="replace").read())
problems = []
# 3Dmol draws the first alternate location only: the atom at location 'r' is left out.
# Of the three ligand atoms, the one at location 'r' is left out too.
if page.status != f"view ready: 604 protein atoms, 2 ligand atoms, {sys.argv[2]} sites":
    problems.append(f"status line '{page.status}'")
for tag, most in (("b", 0), ("i", 0), ("img", 0), ("svg", 1)):
    if page.tags.get(tag, 0) > most:
        problems.append(f"{page.tags[tag]} <{tag}> elements")
if page.title.strip() == "666":
    problems.append(f"a handler ran: the title is '{page.title}'")
print("\n".join(problems))
sys.exit(1 if problems else 0)
PY
echo "1 passed, 0 failed"
