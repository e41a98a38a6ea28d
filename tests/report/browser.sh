#!/usr/bin/env bash
# Opens the HTML report of the shipped example in headless Chromium with the network off: the
# page must start its 3D view without an error and show the molecule (a screenshot whose view
# area is not blank); and a kinase's report, whose ligands must all be drawn.
# Usage: browser.sh BUILD_DIR EXAMPLE_DIR KINASE.pdb.gz [SCREENSHOT.png]
set -euo pipefail
build=$(cd "$1" && pwd); example=$(cd "$2" && pwd); kinase=$(cd "$(dirname "$3")" && pwd)/$(basename "$3")
keep=${4:-}
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
cd "$work"
cp "$example/1ubi.pdb.gz" "$example/1ubi.cacrd" "$example/1ubi.surfcrd" .
export PATH="$build:$PATH"
surfdpa-prep deck --cacrd 1ubi.cacrd --surfcrd 1ubi.surfcrd --score 1ubi.score -o deck.inp 2>/dev/null
surfdpa < deck.inp > run.txt
surfdpa-prep export --probes 1ubi.surfcrd --scores 1ubi.score --structure 1ubi.pdb.gz \
  --cacrd 1ubi.cacrd --deck deck.inp --report run.txt --prefix 1ubi > /dev/null
fail() { echo "browser: $*" >&2; exit 1; }
[ -f 1ubi_report.html ] || fail "no report written"
grep -q 'https\?://[a-z]' <(grep -o '<script src=[^>]*>\|<link [^>]*href=[^>]*>' 1ubi_report.html) &&
  fail "the report loads something from the network"

# No network: every host resolves to nothing and every connection goes to a closed port.
chrome=(chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run
        --disable-background-networking --disable-component-update --disable-sync
        --user-data-dir="$work/profile" --proxy-server=127.0.0.1:9
        --host-resolver-rules="MAP * ~NOTFOUND" --virtual-time-budget=10000
        --enable-logging=stderr --v=0 --window-size=1100,1400)
timeout 120 "${chrome[@]}" --dump-dom "file://$work/1ubi_report.html" > dom.html 2> console.txt || true
status=$(grep -o '<p id="status"[^<]*' dom.html | sed 's/.*>//')
# The sites table: a comment line with the run's parameters, the header, a line per site.
sites=$(($(grep -vc '^#' 1ubi_sites.tsv) - 1))
[[ "$status" == "view ready: 683 protein atoms, 0 ligand atoms, $sites sites" ]] ||
  fail "status line: '$status'"
if grep -E 'CONSOLE.*(Uncaught|Error)|:ERROR:CONSOLE' console.txt; then fail "console errors"; fi

timeout 120 "${chrome[@]}" --screenshot="$work/shot.png" "file://$work/1ubi_report.html" \
  2> /dev/null > /dev/null || true
[ -f shot.png ] || fail "no screenshot"
[ -n "$keep" ] && cp shot.png "$keep"
# The view area (rows 110 to 650 of the page) must hold a molecule: many coloured pixels.
coloured=$(python3 - shot.png <<'PY'
import struct, sys, zlib
data = open(sys.argv[1], 'rb').read()
pos, chunks, width, height = 8, b'', 0, 0
while pos < len(data):
    length, kind = struct.unpack('>I4s', data[pos:pos + 8])
    body = data[pos + 8:pos + 8 + length]
    if kind == b'IHDR':
        width, height, depth, colour = struct.unpack('>IIBB', body[:10])
        channels = {2: 3, 6: 4}[colour]
    elif kind == b'IDAT':
        chunks += body
    pos += 12 + length
raw, stride = zlib.decompress(chunks), width * channels
rows, previous, i = [], bytearray(stride), 0
for _ in range(height):
    kind, line = raw[i], bytearray(raw[i + 1:i + 1 + stride]); i += 1 + stride
    for x in range(stride):
        a = line[x - channels] if x >= channels else 0
        b, c = previous[x], previous[x - channels] if x >= channels else 0
        if kind == 1: line[x] = (line[x] + a) & 255
        elif kind == 2: line[x] = (line[x] + b) & 255
        elif kind == 3: line[x] = (line[x] + (a + b) // 2) & 255
        elif kind == 4:
            p = a + b - c; pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
    rows.append(line); previous = line
count = 0
for y in range(110, min(650, height)):
    line = rows[y]
    for x in range(0, stride, channels):
        r, g, b = line[x], line[x + 1], line[x + 2]
        if max(r, g, b) - min(r, g, b) > 40: count += 1
print(count)
PY
)
[ "$coloured" -gt 5000 ] || fail "the 3D view looks blank ($coloured coloured pixels)"

# A kinase with its two ligands: every ligand atom of the file (HETATM records but waters, first
# alternate location) drawn as sticks.
surfdpa-prep scan "$kinase" --out kinase > /dev/null 2>&1 || fail "the kinase scan failed"
timeout 120 "${chrome[@]}" --dump-dom "file://$work/kinase/5dpv_report.html" > kinase.html \
  2> /dev/null || true
ligand_atoms=$(zcat "$kinase" | awk '/^HETATM/ && substr($0, 17, 1) ~ /[ A]/ && substr($0, 18, 3) != "HOH"' |
               wc -l)
status=$(grep -o '<p id="status"[^<]*' kinase.html | sed 's/.*>//')
[[ "$status" == "view ready: "*" protein atoms, $ligand_atoms ligand atoms, "*" sites" ]] ||
  fail "kinase status line: '$status' (the file has $ligand_atoms ligand atoms)"
echo "1 passed, 0 failed"
