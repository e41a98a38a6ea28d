#!/usr/bin/env bash
# Whole-process wall time and peak memory (GNU time) of `surfdpa-prep cacrd` on files that once
# took time or memory out of proportion to their size: mmCIF atom tables of 10^5 and 10^6
# waters in one chain, 10 MB of blank lines (alone and after a header), 10 MB of short junk
# lines and of short LINK records, and gzip files of 200 MB of blank lines.
# Usage: prep_files.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
[ -x /usr/bin/time ] || { echo "prep_files.sh: GNU time (/usr/bin/time, package time) is needed" >&2; exit 1; }
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
cd "$work"

"$build/bench/prep_bench" --waters 100000 > waters_1e5.cif
"$build/bench/prep_bench" --waters 1000000 > waters_1e6.cif
newlines() { head -c "$1" /dev/zero | tr '\0' '\n'; }
newlines 10000000 > newlines_10MB.pdb
{ echo "HEADER    BLANK LINES"; newlines 10000000; } > header_newlines_10MB.pdb
{ yes x || true; } | head -c 10000000 > junk_lines_10MB.pdb
{ yes LINK || true; } | head -c 10000000 > short_links_10MB.pdb
newlines 200000000 | gzip > newlines_200MB.pdb.gz
{ echo "HEADER    BLANK LINES"; newlines 200000000; } | gzip > header_newlines_200MB.pdb.gz

printf "| file | bytes | wall (s) | peak RSS (MB) | outcome |\n|---|---|---|---|---|\n"
for file in waters_1e5.cif waters_1e6.cif newlines_10MB.pdb header_newlines_10MB.pdb \
            junk_lines_10MB.pdb short_links_10MB.pdb newlines_200MB.pdb.gz header_newlines_200MB.pdb.gz; do
  /usr/bin/time -v "$build/surfdpa-prep" cacrd "$file" -o /dev/null 2> time.log || true
  wall=$(sed -n 's/.*Elapsed (wall clock) time.*: //p' time.log | awk -F: '{s = 0; for (i = 1; i <= NF; ++i) s = 60 * s + $i; print s}')
  rss=$(sed -n 's/.*Maximum resident set size (kbytes): //p' time.log)
  outcome=$(grep -m1 '^surfdpa-prep: ' time.log | cut -c15-100 || true)
  printf "| %s | %s | %.2f | %.0f | %s |\n" "$file" "$(stat -c %s "$file")" "$wall" "$(echo "$rss / 1024" | bc -l)" "${outcome:-read}"
done
