"""The summary of a set of scans: a table with one line per structure and an index page that
links every report. Usage: summary.py TABLE INDEX STATUS_FILE...  (each results/NAME/status.tsv)
"""
import html
import sys
from pathlib import Path

COLUMNS = ["name", "beads", "probe_points", "status", "message", "cpu_seconds",
           "best_site_score", "best_site_residues"]


def main(table, index, status_files):
    rows = [Path(f).read_text().rstrip("\n").split("\t") for f in status_files]
    Path(table).write_text("\t".join(COLUMNS) + "\n" + "".join("\t".join(r) + "\n" for r in rows))
    root = Path(index).parent
    lines = []
    for status_file, row in zip(status_files, rows):
        name = row[0]
        report = Path(status_file).parent / f"{name}_report.html"
        cells = [html.escape(cell) for cell in row]
        if report.exists():
            cells[0] = f'<a href="{html.escape(str(report.relative_to(root)))}">{cells[0]}</a>'
        good = row[3] == "0"
        lines.append(f'<tr class="{"ok" if good else "failed"}">' +
                     "".join(f"<td>{c}</td>" for c in cells) + "</tr>")
    failed = sum(1 for r in rows if r[3] != "0")
    Path(index).write_text(f"""<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>surfdpa scans</title>
<style>
body {{ font-family: sans-serif; margin: 2em; }}
table {{ border-collapse: collapse; }}
td, th {{ border: 1px solid #ccc; padding: 0.3em 0.6em; text-align: left; vertical-align: top; }}
tr.failed td {{ background: #fde8e8; }}
</style></head><body>
<h1>surfdpa scans</h1>
<p>{len(rows)} structures, {len(rows) - failed} scanned, {failed} not (see the message).
The best site is the top-ranked one of each structure's report.</p>
<table>
<tr>{"".join(f"<th>{c}</th>" for c in COLUMNS)}</tr>
{chr(10).join(lines)}
</table>
</body></html>
""")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2], sys.argv[3:])
